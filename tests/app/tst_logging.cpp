/*
 * Checks that each logging category of the program carries its documented name and, by default,
 * passes warnings and critical messages but not debug or info ones. Each data row holds a pointer
 * to a category function and the expected name.
 */
#include "catalogue/CatalogueLogging.h"
#include "checks/ChecksLogging.h"
#include "core/AppLogging.h"
#include "sync/SyncLogging.h"

#include <QtTest>

using CategoryFunction = const QLoggingCategory &(*)();
// Registers the function-pointer type so it can be a QtTest data column.
Q_DECLARE_METATYPE(CategoryFunction)

// The categories are documented by name for QT_LOGGING_RULES, and stay quiet
// below warnings unless asked.
class TestLogging : public QObject
{
    Q_OBJECT

private slots:
    void categories_data()
    {
        QTest::addColumn<CategoryFunction>("category");
        QTest::addColumn<QString>("name");
        QTest::newRow("app") << CategoryFunction(&lcApp) << "fablemoor.app";
        QTest::newRow("bridge") << CategoryFunction(&lcBridge) << "fablemoor.bridge";
        QTest::newRow("checks") << CategoryFunction(&lcChecks) << "fablemoor.checks";
        QTest::newRow("catalogue") << CategoryFunction(&lcCatalogue) << "fablemoor.catalogue";
        QTest::newRow("sync") << CategoryFunction(&lcSync) << "fablemoor.sync";
    }

    void categories()
    {
        QFETCH(CategoryFunction, category);
        QFETCH(QString, name);
        // Rules from the environment would change which levels are enabled, so the default levels
        // cannot be checked then.
        if (qEnvironmentVariableIsSet("QT_LOGGING_RULES") ||
            qEnvironmentVariableIsSet("QT_LOGGING_CONF"))
            QSKIP("logging rules set in the environment");
        const QLoggingCategory &c = category();
        QCOMPARE(QString::fromLatin1(c.categoryName()), name);
        // With no rules set, debug and info stay off while warnings and criticals stay on.
        QVERIFY(!c.isDebugEnabled());
        QVERIFY(!c.isInfoEnabled());
        QVERIFY(c.isWarningEnabled());
        QVERIFY(c.isCriticalEnabled());
    }
};

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"

/*
 * Tests a UserSettings store reached only through a controller's signals, once connectController
 * has joined the two. Each settings row lists writes as "op name value" steps separated by
 * semicolons; settings() replays them as signal emissions, then reads one key through
 * getUserSetting and hasSetting. The other tests cover user data read by a text index, two
 * controllers sharing one store, and two stores that share nothing.
 */
#include "app/UserSettings.h"
#include "core/WindowController.h"

#include <QtTest>

// A controller as the store sees it: the six mirror signals, inherited as
// every controller's are.
using Client = WindowController;

class TestUserSettings : public QObject
{
    Q_OBJECT
private slots:
    void settings_data()
    {
        // Each row: a list of writes, then a key to read and what it reads as.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<bool>("has");

        // Never written: the read gives an invalid QVariant and hasSetting is false.
        QTest::newRow("never written") << ""
                                       << "device_path" << QVariant() << false;
        QTest::newRow("string") << "set device_path /media/box"
                                << "device_path" << QVariant(QStringLiteral("/media/box")) << true;
        // After a reset, the read gives a string-typed empty value rather than an invalid one, yet
        // hasSetting is false.
        QTest::newRow("reset") << "set language el;reset language"
                               << "language" << QVariant(QString()) << false;
        // Zero still counts as set, both as the string "0" and as the number 0.
        QTest::newRow("string zero") << "set device_found 0"
                                     << "device_found" << QVariant(QStringLiteral("0")) << true;
        QTest::newRow("number zero") << "int available_space 0"
                                     << "available_space" << QVariant(qint64(0)) << true;
        // The list reads back unchanged, but hasSetting is false for it.
        QTest::newRow("list has no string form")
            << "list stuff"
            << "stuff" << QVariant(QVariantList{1, 2}) << false;
        // Splitting "set device_path " on spaces gives a third part that is empty, so the value
        // written is "".
        QTest::newRow("empty string is not a setting")
            << "set device_path "
            << "device_path" << QVariant(QString()) << false;
        QTest::newRow("case sensitive") << "set Language el"
                                        << "language" << QVariant() << false;
        QTest::newRow("invalid removes") << "set language el;invalid language"
                                         << "language" << QVariant() << false;
        // The rows expect the one-element rewrite to replace only x_0 and to leave x_1 ("b") from
        // the earlier three-element write.
        QTest::newRow("list data shorter rewrite")
            << "data x a,b,c;data x d"
            << "x_1" << QVariant(QStringLiteral("b")) << true;
        QTest::newRow("list data first element") << "data x a,b,c;data x d"
                                                 << "x_0" << QVariant(QStringLiteral("d")) << true;
        // Eleven elements reach index 10, read back as "y_10".
        QTest::newRow("list data ten elements") << "data y 0,1,2,3,4,5,6,7,8,9,10"
                                                << "y_10" << QVariant(QStringLiteral("10")) << true;
    }

    void settings()
    {
        QFETCH(QString, steps);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        QFETCH(bool, has);

        UserSettings store;
        Client client;
        store.connectController(&client);

        // SkipEmptyParts turns the empty steps of "never written" into no writes at all.
        for (const QString &step : steps.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList parts = step.split(QLatin1Char(' '));
            // value() gives "" for a missing part, so "reset language" has an empty value that
            // reset ignores.
            const QString op = parts.value(0), name = parts.value(1), value = parts.value(2);
            if (op == QLatin1String("set"))
                emit client.saveUserSetting(name, value);
            else if (op == QLatin1String("int"))
                emit client.saveUserSetting(name, QVariant(value.toLongLong()));
            else if (op == QLatin1String("list"))
                emit client.saveUserSetting(name, QVariantList{1, 2});
            else if (op == QLatin1String("invalid"))
                emit client.saveUserSetting(name, QVariant());
            else if (op == QLatin1String("reset"))
                emit client.reset(name);
            else if (op == QLatin1String("data")) {
                QList<QVariant> list;
                // Elements stay strings, so "0".."10" read back as QString values.
                for (const QString &v : value.split(QLatin1Char(',')))
                    list << v;
                emit client.saveUserData(name, list);
            }
        }

        // A signal that returns a value gives back what the store's connected slot returned, since
        // both objects live on the test thread.
        const QVariant got = emit client.getUserSetting(key);
        QCOMPARE(got, expected);
        QCOMPARE(bool(emit client.hasSetting(key)), has);
    }

    void userDataIndexIsText()
    {
        UserSettings store;
        Client client;
        store.connectController(&client);
        emit client.saveUserData(QStringLiteral("x"), {QStringLiteral("a"), QStringLiteral("b")});
        // The index is passed as text: "1" finds "b".
        QCOMPARE((emit client.getUserData(QStringLiteral("x"), QStringLiteral("1"))).toString(),
                 QStringLiteral("b"));
        // "01" is not "1", so the index is matched as text, not parsed as a number.
        QVERIFY(!(emit client.getUserData(QStringLiteral("x"), QStringLiteral("01"))).isValid());
    }

    void controllersShareOneStore()
    {
        // What one controller writes, another reads: the box path written
        // by detection is what planning reads.
        UserSettings store;
        Client finder, actions;
        store.connectController(&finder);
        // Both controllers are connected to the same store.
        store.connectController(&actions);
        emit finder.saveUserSetting(QStringLiteral("device_path"), QStringLiteral("/media/box"));
        QCOMPARE((emit actions.getUserSetting(QStringLiteral("device_path"))).toString(),
                 QStringLiteral("/media/box"));
        emit actions.reset(QStringLiteral("device_path"));
        // A reset sent through one controller is seen through the other.
        QVERIFY(!(emit finder.hasSetting(QStringLiteral("device_path"))));
    }

    void storesNothingOutsideTheProcess()
    {
        UserSettings store;
        // Calls the store directly, with no controller in between.
        store.saveUserSetting(QStringLiteral("language"), QStringLiteral("el"));
        UserSettings other;
        // A second store starts empty, so the first one's write was kept only in that instance.
        QVERIFY(!other.getUserSetting(QStringLiteral("language")).isValid());
    }
};

QTEST_GUILESS_MAIN(TestUserSettings)
#include "tst_usersettings.moc"

// What assistive technology can do in the window and what it reads beyond
// the names: a screen reader's "press" and "toggle", the progress bars'
// values, and pictures left out of the tree.

#include "tests/ui/AccessibilityFixture.h"

#include <QAccessibleActionInterface>
#include <QtTest>

// Every test here starts an English window, plays its steps, then reads or acts on the
// accessibility tree through AccessibilityFixture.
class TestAccessibleActions : public QObject, AccessibilityFixture
{
    Q_OBJECT

private slots:
    // The fixture is stopped after every row, so the next start() begins fresh.
    void cleanup() { stop(); }

    // What a screen reader's "press" (and a tile's "toggle") does: the same
    // as a click.
    void actions_data()
    {
        // Each row gives the steps to play, the target node by role and name, the action to
        // perform, and the exact calls expected in the harness log afterwards.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("calls");
        // pressAction and toggleAction are Qt's standard action names; actions() checks that the
        // target lists the requested one.
        const QString press = QAccessibleActionInterface::pressAction();
        const int button = QAccessible::Button;
        QTest::newRow("English") << QStringList{} << button << "English" << press
                                 << QStringList{"translator.translate(en)"};
        QTest::newRow("select all") << QStringList{} << button << "Select all" << press
                                    << QStringList{"characterModel.filterAllElements()"};
        QTest::newRow("synchronise") << QStringList{} << button << "Synchronize all" << press
                                     << QStringList{"userActions.verifySelected()"};
        // A tile answers "press" as well as "toggle"; the number in each expected call is compared
        // as written.
        QTest::newRow("press a tile") << QStringList{} << int(QAccessible::CheckBox) << "Owl"
                                      << press << QStringList{"characterModel.filterItem(115)"};
        QTest::newRow("toggle a tile") << QStringList{} << int(QAccessible::CheckBox) << "Bear"
                                       << QAccessibleActionInterface::toggleAction()
                                       << QStringList{"characterModel.filterItem(108)"};
        QTest::newRow("close the progress") << QStringList{"syncStart"} << button << "Close"
                                            << press << QStringList{"userActions.interruptSync()"};
        QTest::newRow("try again") << QStringList{"internetError"} << button << "Try again" << press
                                   << QStringList{"internetCheck.testInternet()"};
        QTest::newRow("try again after files not copied")
            << QStringList{"not-copied"} << button << "Try again" << press
            << QStringList{"userActions.verifySelected()"};
        QTest::newRow("eject on the side panel")
            << QStringList{"ejectable"} << button << "Eject the box" << press
            << QStringList{"boxEjector.eject()"};
        QTest::newRow("eject on the success screen")
            << QStringList{"ejectable", "success"} << button << "Eject the box" << press
            << QStringList{"boxEjector.eject()"};
        QTest::newRow("check device")
            << QStringList{"connectDeviceFeedback"} << button << "Check device" << press
            << QStringList{"usbDeviceFinder.findBox()"};
    }

    void actions()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, action);
        QFETCH(QStringList, calls);
        start(QStringLiteral("en"));
        act(steps);
        // The log is cleared after the steps, so only the calls made by doAction are compared.
        // They must match in order, with nothing extra.
        h->log().clear();
        QAccessibleInterface *target = find(QAccessible::Role(role), name);
        QVERIFY2(target, qPrintable(name));
        QAccessibleActionInterface *actions = target->actionInterface();
        QVERIFY(actions);
        // When the action is missing, the failure message lists the actions the control does
        // offer.
        QVERIFY2(actions->actionNames().contains(action),
                 qPrintable(actions->actionNames().join(", ")));
        actions->doAction(action);
        QCOMPARE(h->log().calls(), calls);
    }

    // The bars report their share in percent: in the description, and as a
    // value from 0 to 100 where Qt gives progress bars a value interface.
    void progressBars()
    {
        start(QStringLiteral("en"));
        act({"syncStart"});
        // callRoot calls the root's functions with float arguments: the overall bar gets 42.5 and
        // the current-file bar gets 100.
        QVERIFY(h->callRoot("updateProgressBar", {QVariant(42.5f)}));
        QVERIFY(h->callRoot("updateSingleFileProgressBar", {QVariant(100.0f)}));
        // QMap keeps its keys sorted, so the name check does not depend on the order of the tree.
        // An extra bar or a renamed one changes the key list and fails the check.
        QMap<QString, Node> bars;
        for (const Node &n : tree())
            if (n.role == QAccessible::ProgressBar)
                bars.insert(n.name, n);
        QCOMPARE(bars.keys(), (QStringList{"All files", "Current file"}));
        // The description rounds to a whole percent, so 42.5 is expected as "43%", while the
        // value, where one exists, keeps 42.5.
        QCOMPARE(bars.value("All files").description, QStringLiteral("43%"));
        QCOMPARE(bars.value("Current file").description, QStringLiteral("100%"));
        // The value is checked only when the node has one, as a list of current, minimum and
        // maximum: 42.5, 0 and 100 for the overall bar.
        if (bars.value("All files").value.isValid()) {
            QCOMPARE(bars.value("All files").value, QVariant(QVariantList{42.5, 0.0, 100.0}));
            QCOMPARE(bars.value("Current file").value, QVariant(QVariantList{100.0, 0.0, 100.0}));
        }
    }

    // Pictures are decoration: nothing in the tree is a picture, and every
    // control a person can act on has a name.
    void picturesAreLeftOutAndControlsNamed_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("home") << QStringList{};
        QTest::newRow("progress") << QStringList{"syncStart"};
        QTest::newRow("success") << QStringList{"success"};
        QTest::newRow("error") << QStringList{"error"};
        QTest::newRow("files not copied") << QStringList{"not-copied"};
        QTest::newRow("internet error") << QStringList{"internetError"};
        QTest::newRow("connect") << QStringList{"connectDeviceFeedback"};
        QTest::newRow("loading") << QStringList{"showLoader"};
    }

    void picturesAreLeftOutAndControlsNamed()
    {
        QFETCH(QStringList, steps);
        start(QStringLiteral("en"));
        act(steps);
        const QVector<Node> nodes = tree();
        // Every node on each screen is checked, and a picture or animation role anywhere fails the
        // row with the whole tree printed.
        for (const Node &n : nodes) {
            QVERIFY2(n.role != QAccessible::Graphic && n.role != QAccessible::Animation,
                     qPrintable(describe(nodes)));
            // Only buttons, checkboxes, editable text and progress bars must have a name; nodes
            // with other roles may have none here.
            if (n.role == QAccessible::Button || n.role == QAccessible::CheckBox ||
                n.role == QAccessible::EditableText || n.role == QAccessible::ProgressBar)
                QVERIFY2(!n.name.isEmpty(), qPrintable(describe(nodes)));
        }
    }
};

QTEST_MAIN(TestAccessibleActions)
#include "tst_accessibleactions.moc"

/*
 * Brings the loaded main window into the state a screenshot needs, one named step at a time,
 * through the harness. play() sets root properties directly, calls root functions with the variant
 * arguments the bridge would send, or sends pointer and key events, using texts chosen by the
 * language. m_home is set only by the "home" step, so the steps that use it ("code", "hover",
 * "hover-tile-<n>", "remove-confirm") must come after it in the script. A step that cannot be
 * played fails the running test through the QTest macros.
 */
#include "tests/ui/ScreenScript.h"

#include "sync/SyncSummary.h"
#include "tests/ui/MainWindowHarness.h"

#include <QMetaEnum>
#include <QQuickItem>
#include <QtTest>

ScreenScript::ScreenScript(MainWindowHarness &h, const QString &language, const QSize &window)
    : m_h(h), m_language(language), m_window(window)
{ }

QVariantMap ScreenScript::longestDetail() const
{
    // "el" picks the Greek texts; any other language gets the English ones.
    const bool el = m_language == "el";
    return {{"name", el ? QString::fromUtf8("Καπετάν Βάτος") : QStringLiteral("Captain Bramble")},
            {"file", 1203},
            {"files", 2048},
            {"bytesDone", 1204.5e6},
            {"bytesTotal", 2834.2e6}};
}

void ScreenScript::play(const QString &step)
{
    // Sizes are in bytes: 1.23e9 free and 3.5e8 missing.
    if (step == "box") {
        m_h.root()->setProperty("boxFreeSpace", 1.23e9);
        m_h.root()->setProperty("boxMissingSpace", 3.5e8);
    } else if (step == "ejectable") {
        m_h.root()->setProperty("boxEjectable", true);
    } else if (step.startsWith("eject:")) {
        // Everything after the six characters of "eject:" becomes ejectState, so "eject:<state>"
        // sets <state>.
        m_h.root()->setProperty("ejectState", step.mid(6));
    } else if (step == "box-fits") {
        m_h.root()->setProperty("boxFreeSpace", 1.23e9);
        // Zero missing space with a selection size set gives the case where the selection fits on
        // the box.
        m_h.root()->setProperty("boxMissingSpace", 0.0);
        m_h.root()->setProperty("boxSelectionSpace", 3.5e8);
    } else if (step == "box-large") {
        m_h.root()->setProperty("boxFreeSpace", 987.6e6);
        m_h.root()->setProperty("boxMissingSpace", 12.34e9);
    } else if (step == "inventory") {
        m_h.publishBoxInventory();
    } else if (step == "home") {
        m_home = m_h.showHomepage();
        // QVERIFY returns from play() if the home page could not be shown, which leaves m_home
        // null for later steps.
        QVERIFY(m_home);
    } else if (step == "code") {
        m_h.click(m_home->property("textInput").value<QQuickItem *>());
        // The QByteArray length leaves out the terminator, so exactly the seven characters are
        // typed.
        for (char c : QByteArray("SNOW-42"))
            QTest::keyClick(m_h.window(), c);
    } else if (step == "hover") {
        m_h.hover(MainWindowHarness::centreOf(m_home->property("selectAll").value<QQuickItem *>()));
    } else if (step == "hover-retry") {
        m_h.hover(MainWindowHarness::centreOf(
            m_h.byId("internetErrorFeedback")->property("retryButton").value<QQuickItem *>()));
    } else if (step == "hover-retry-error") {
        m_h.hover(MainWindowHarness::centreOf(
            m_h.byId("negativeFeedback")->property("retryButton").value<QQuickItem *>()));
    } else if (step == "copied") {
        // The summary line is built by SyncSummary in the formats of the script's language and
        // passed as the single argument.
        m_h.callRoot("showSuccessDetail",
                     {SyncSummary::copied(12, 1200, qint64(4500.7e6), 3900000,
                                          SyncSummary::localeOf(m_language))});
    } else if (step == "not-copied") {
        const bool el = m_language == "el";
        // The run is stopped and the error screen shown before its detail is filled in.
        m_h.callRoot("syncStop");
        m_h.callRoot("error",
                     {QStringLiteral("An error has occurred"),
                      QCoreApplication::translate(
                          "main", "%n file(s) could not be copied to the box. Please try again.",
                          nullptr, 1024)});
        const QVector<SyncSummary::Group> groups = el
            ? QVector<SyncSummary::Group>{{QString::fromUtf8("Η σκαντζόχοιρος Χέιζελ"), 1000},
                                          {QString::fromUtf8("Η κουκουβάγια Λούνα"), 12},
                                          {QString::fromUtf8("Ο βοσκός των σύννεφων"), 3},
                                          {QString::fromUtf8("Η Μαρίνα των κυμάτων"), 2},
                                          {QString::fromUtf8("Ο καθηγητής Τοκ"), 1}}
            : QVector<SyncSummary::Group>{{"Pip and the Lighthouse", 1000},
                                          {"Hazel the Hedgehog", 12},
                                          {"The Cloud Shepherd", 3},
                                          {"Marina of the Waves", 2},
                                          {"Professor Tock", 1}};
        m_h.callRoot(
            "showErrorDetail",
            {QVariantMap{
                {"line", SyncSummary::notCopied(groups, 6, SyncSummary::localeOf(m_language))},
                {"retry", true}}});
    } else if (step == "interrupted-line") {
        m_h.callRoot(
            "showErrorDetail",
            {QVariantMap{
                {"line", SyncSummary::interrupted(1200, 1500, SyncSummary::localeOf(m_language))},
                {"retry", false}}});
    } else if (step.startsWith("hover-tile-")) {
        // The grid is found by its objectName anywhere below the home page.
        QQuickItem *grid = m_home->findChild<QQuickItem *>("charactersGrid");
        QQuickItem *tile = nullptr;
        // itemAtIndex gives null for a delegate that has not been created, which QVERIFY then
        // reports; "hover-tile-3" yields section "3" and index 3.
        QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, tile),
                                  Q_ARG(int, step.section('-', 2).toInt()));
        QVERIFY(tile);
        m_h.hover(MainWindowHarness::centreOf(tile) - QPoint(10, 0));
        QTest::qWait(1000); // the tooltip's delay
    } else if (step == "remove-confirm") {
        QQuickItem *grid = m_home->findChild<QQuickItem *>("charactersGrid");
        QQuickItem *tile = nullptr;
        QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, tile),
                                  Q_ARG(int, 0));
        QVERIFY(tile);
        // Fox's two small files, as a new user tried it.
        StandInBoxInventory &inventory = m_h.publishBoxInventory();
        inventory.planFiles = 2;
        inventory.planBytes = 786e3;
        QVERIFY(QMetaObject::invokeMethod(tile, "askRemoval"));
    } else if (step == "scroll") {
        // The flickable sits two parents above stackView.
        QObject *flickable = m_h.itemById("stackView")->parentItem()->parentItem();
        // Scrolls to the far corner of the 1024 by 768 content; a window of 800 by 600 gives
        // contentX 224 and contentY 168.
        flickable->setProperty("contentX", 1024 - m_window.width());
        flickable->setProperty("contentY", 768 - m_window.height());
    } else if (step.startsWith("key:")) {
        const QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
        // "key:Escape" looks up "Key_Escape" in the Qt::Key enum; an unknown name gives -1 and
        // fails the step.
        const int key = keys.keyToValue(("Key_" + step.mid(4)).toLatin1().constData());
        QVERIFY2(key != -1, qPrintable(step));
        QTest::keyClick(m_h.window(), Qt::Key(key));
        QTest::qWait(50); // a menu opens and closes through the event loop
    } else if (step == "downloading") {
        m_h.callRoot("setSyncText", {QStringLiteral("Downloading files...")});
        // The progress values are sent as floats wrapped in variants.
        m_h.callRoot("updateProgressBar", {QVariant(42.5f)});
        m_h.callRoot("updateSingleFileProgressBar", {QVariant(71.0f)});
        // The longest line: hours left.
        QVariantMap detail = longestDetail();
        detail.insert("timeLeft",
                      m_language == "el" ? QString::fromUtf8("περίπου 1 ώρ. 10 λεπ.")
                                         : QStringLiteral("about 1 h 10 min"));
        m_h.callRoot("showDownloadDetail", {detail});
    } else if (step == "retrying") {
        // The longest reason.
        QVariantMap detail = longestDetail();
        // An empty timeLeft with retryIn and a reason gives the waiting-to-retry form of the
        // detail.
        detail.insert("timeLeft", QString());
        detail.insert("retryIn", 30);
        detail.insert("retryReason", QStringLiteral("service"));
        m_h.callRoot("showDownloadDetail", {detail});
    } else if (step == "success") {
        m_h.callRoot("syncStop");
        m_h.callRoot("success",
                     {QStringLiteral("Synchronization complete"),
                      QStringLiteral("All files has been downloaded to the device. Disconnect the "
                                     "box from the computer and Enjoy your listening!")});
    } else if (step == "success-nothing") {
        m_h.callRoot("success",
                     {QStringLiteral("Synchronization complete"),
                      QStringLiteral("No more operations required")});
    } else if (step == "error") {
        m_h.callRoot("error",
                     {QStringLiteral("Error"), QStringLiteral("Synchronization interrupted")});
    } else if (step == "error-code") {
        m_h.callRoot(
            "error",
            {QStringLiteral("An error has occurred"), QStringLiteral("Please verify custom code")});
    } else if (step == "error-too-large") {
        m_h.callRoot("error",
                     {QStringLiteral("An error has occurred"),
                      QStringLiteral("The story service sent more data than expected. Please "
                                     "try again later.")});
    } else {
        // Any other step is called as a root function without arguments; false means the root has
        // no such function.
        QVERIFY2(m_h.callRoot(step.toUtf8().constData()), qPrintable(step));
    }
}

// What assistive technology reads from the window: each control's role,
// name, description and states, from the root window down, in English and
// in Greek.

#include "tests/ui/AccessibilityFixture.h"

#include <QtTest>

namespace {

// "@context:text" stands for the installed catalogue's translation of the
// text in that context, for texts too long to repeat here.
QString fromCatalogue(const QString &text)
{
    // Plain texts come back unchanged; only a leading '@' marks a catalogue lookup.
    if (!text.startsWith('@'))
        return text;
    // Only the first colon splits the context from the source text, so the source text may itself
    // contain colons. For example, "@main:Error" translates "Error" in context "main", and
    // "@InternetErrorForm.ui:The application…" uses context "InternetErrorForm.ui".
    const int colon = text.indexOf(':');
    // QCoreApplication::translate returns the source text itself when no installed translator has
    // an entry for it. So without a Greek catalogue, these Greek rows expect the English text.
    const QString translated = QCoreApplication::translate(
        text.mid(1, colon - 1).toUtf8().constData(), text.mid(colon + 1).toUtf8().constData());
    return translated;
}

} // namespace

// Each row uses AccessibilityFixture's start() with a language, act() with steps, and tree() for
// the flattened nodes. describe() prints the nodes when a check fails.
class TestAccessibility : public QObject, AccessibilityFixture
{
    Q_OBJECT

private slots:
    // Qt runs cleanup after every data row, so each row's start() begins from a stopped fixture.
    void cleanup() { stop(); }

    // Each row gives a language, the steps to play, and one accessible node that must appear
    // exactly once, matched by role and name. The row also states that node's description and
    // whether it is checkable and checked.
    void controls_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        // -1: not checkable; 0, 1: checkable, unchecked or checked.
        QTest::addColumn<int>("checked");

        // The roles are kept as ints because the role column is declared int; controls() turns
        // them back into QAccessible::Role.
        const int button = QAccessible::Button;
        const int checkBox = QAccessible::CheckBox;
        const int text = QAccessible::EditableText;
        const int dialog = QAccessible::Dialog;
        const int alert = QAccessible::AlertMessage;
        // An empty step list means the window as it starts. The empty `none` string means the
        // node's description must be empty.
        const QStringList home;
        const QString none;

        // Each language gets one set of expected texts. The field code_ holds the code field's
        // name, because code already holds the language code.
        struct Language
        {
            QString code, english, greek, selectAll, synchronise, code_, codeHelp, all, some,
                nothing, close, progressTitle, verifying, complete, nothingToDo, error, interrupted,
                internetTitle, internetText, retry, connectTitle, connectText, check, boxConnected,
                free, needed, fits, removeItem, removeTitle, removeMessage, remove, cancel, eject,
                ejectBusy, ejectDone, ejectUnavailable;
        };
        const Language en = {
            "en",
            "English",
            "Greek",
            "Select all",
            "Synchronize all",
            "Insert code",
            "The code you need to insert is your friend (the recorder) Vad. Areri code. The code "
            "is located under his Vad.Areri figurine. Ask him for the code, insert it here and "
            "download it to your Fablemoor Box!",
            "All of this character's stories are on the box",
            "Some of this character's stories are on the box",
            "None of this character's stories are on the box",
            "Close",
            "Synchronize in progress",
            "Verifying local files",
            "Synchronization complete",
            "No more operations required",
            "Error",
            "Synchronization interrupted",
            "Internet connection error",
            "The application requires internet connection to download stories. Please check your "
            "internet connection and retry.",
            "Try again",
            "Connect your Fablemoor box",
            "The application requires internet connection to download stories. Please check your "
            "internet connection and connect.",
            "Check device",
            "Fablemoor box connected",
            "1.2\u00a0GB free",
            "Needs 350\u00a0MB more room on the box",
            "Selection 350\u00a0MB · fits\n880\u00a0MB left",
            "Remove from the box",
            "Remove Fox's stories from the box?",
            "3 files, 5\u00a0MB of room freed on the box",
            "Remove",
            "Cancel",
            "Eject the box",
            "Another program is using the box. Close it, then try again.",
            "You can unplug the box now",
            "Your stories are saved. You can unplug the box."};
        // The English button keeps the name "English" in both languages, while the Greek button's
        // name changes. Greek sizes use a decimal comma ("1,2"). Texts starting with "@" are not
        // written out here; fromCatalogue looks them up at run time.
        const Language el = {
            "el",
            "English",
            "Ελληνικά",
            "Επιλογή όλων",
            "Λήψη όλων",
            "Εισαγωγή κωδικού",
            "Ο κωδικός είναι του φίλου σου, του αφηγητή Βαντ. Αρέρι, και βρίσκεται κάτω από τη "
            "φιγούρα του. Ζήτα του τον κωδικό, γράψ' τον εδώ και κατέβασε τις ιστορίες στο κουτί "
            "Fablemoor!",
            "Όλες οι ιστορίες αυτού του χαρακτήρα είναι στο κουτί",
            "Μερικές ιστορίες αυτού του χαρακτήρα είναι στο κουτί",
            "Καμία ιστορία αυτού του χαρακτήρα δεν είναι στο κουτί",
            "Κλείσιμο",
            "@SynchronizeForm.ui:Synchronize in progress",
            "@main:Verifying local files",
            "@main:Synchronization complete",
            "@main:No more operations required",
            "@main:Error",
            "@main:Synchronization interrupted",
            "@InternetErrorForm.ui:Internet connection error",
            "@InternetErrorForm.ui:The application requires internet connection to download "
            "stories. Please check your internet connection and retry.",
            "Επανάληψη",
            "@ConnectDeviceForm.ui:Connect your Fablemoor box",
            "@ConnectDeviceForm.ui:The application requires internet connection to download "
            "stories. Please check your internet connection and connect.",
            "Έλεγχος συσκευής",
            "Κουτί Fablemoor συνδεδεμένο",
            "1,2\u00a0GB ελεύθερα",
            "Χρειάζονται ακόμη 350\u00a0MB στο κουτί",
            "Επιλογή 350\u00a0MB · χωράει\nμένουν 880\u00a0MB",
            "Αφαίρεση από το κουτί",
            "Να αφαιρεθούν οι ιστορίες του χαρακτήρα Fox από το κουτί;",
            "3 αρχεία· ελευθερώνονται 5\u00a0MB",
            "Αφαίρεση",
            "Άκυρο",
            "Εξαγωγή του κουτιού",
            "Ένα άλλο πρόγραμμα χρησιμοποιεί το κουτί. Κλείσ' το και δοκίμασε ξανά.",
            "Μπορείς τώρα να αποσυνδέσεις το κουτί",
            "Οι ιστορίες σου αποθηκεύτηκαν. Μπορείς να αποσυνδέσεις το κουτί."};

        // Both languages get the same rows, with names prefixed "en: " or "el: ", for example "el:
        // select all".
        for (const Language &l : {en, el}) {
            const QByteArray c = l.code.toUtf8();
            QTest::newRow(c + ": English") << l.code << home << button << l.english << none << -1;
            QTest::newRow(c + ": Greek") << l.code << home << button << l.greek << none << -1;
            QTest::newRow(c + ": select all")
                << l.code << home << button << l.selectAll << none << -1;
            QTest::newRow(c + ": synchronise")
                << l.code << home << button << l.synchronise << none << -1;
            QTest::newRow(c + ": code field")
                << l.code << home << text << l.code_ << l.codeHelp << -1;
            // The tile names stay Fox, Bear, Owl and Rabbit in both languages; only the
            // descriptions, which follow the box state, are translated. Rabbit has an empty
            // description. Bear starts checked (1) and the others unchecked (0).
            QTest::newRow(c + ": tile, all on the box")
                << l.code << home << checkBox << "Fox" << l.all << 0;
            QTest::newRow(c + ": tile, selected, some on the box")
                << l.code << home << checkBox << "Bear" << l.some << 1;
            QTest::newRow(c + ": tile, none on the box")
                << l.code << home << checkBox << "Owl" << l.nothing << 0;
            QTest::newRow(c + ": tile, box not known")
                << l.code << home << checkBox << "Rabbit" << none << 0;
            // As these rows expect, Space alone flips Fox from 0 to 1. With Right first, Space
            // reaches Bear instead and flips it from 1 to 0.
            QTest::newRow(c + ": tile checked after Space")
                << l.code << QStringList{"Space"} << checkBox << "Fox" << l.all << 1;
            QTest::newRow(c + ": tile unchecked after Right, Space")
                << l.code << QStringList{"Right", "Space"} << checkBox << "Bear" << l.some << 0;
            QTest::newRow(c + ": side label")
                << l.code << home << int(QAccessible::StaticText) << l.boxConnected << none << -1;
            QTest::newRow(c + ": free space")
                << l.code << QStringList{"box"} << int(QAccessible::StaticText) << l.free << none
                << -1;
            QTest::newRow(c + ": room needed")
                << l.code << QStringList{"box"} << int(QAccessible::StaticText) << l.needed << none
                << -1;
            const int staticText = int(QAccessible::StaticText);
            QTest::newRow(c + ": eject on the side panel")
                << l.code << QStringList{"ejectable"} << button << l.eject << none << -1;
            QTest::newRow(c + ": eject on the success screen")
                << l.code << QStringList{"ejectable", "success"} << button << l.eject << none << -1;
            QTest::newRow(c + ": eject, the box busy")
                << l.code << QStringList{"ejectable", "eject:busy"} << staticText << l.ejectBusy
                << none << -1;
            QTest::newRow(c + ": eject, no service")
                << l.code << QStringList{"ejectable", "eject:unavailable"} << staticText
                << l.ejectUnavailable << none << -1;
            // The step "eject:done" followed by "connectDeviceFeedback" expects the done message
            // as static text on the connect screen.
            QTest::newRow(c + ": ejected, the connect screen")
                << l.code << QStringList{"eject:done", "connectDeviceFeedback"} << staticText
                << l.ejectDone << none << -1;
            QTest::newRow(c + ": the selection fits")
                << l.code << QStringList{"fits"} << int(QAccessible::StaticText) << l.fits << none
                << -1;
            QTest::newRow(c + ": progress") << l.code << QStringList{"syncStart"} << dialog
                                            << l.progressTitle << l.verifying << -1;
            QTest::newRow(c + ": progress, close")
                << l.code << QStringList{"syncStart"} << button << l.close << none << -1;
            QTest::newRow(c + ": success")
                << l.code << QStringList{"success"} << dialog << l.complete << l.nothingToDo << -1;
            QTest::newRow(c + ": error")
                << l.code << QStringList{"error"} << alert << l.error << l.interrupted << -1;
            QTest::newRow(c + ": error, close")
                << l.code << QStringList{"error"} << button << l.close << none << -1;
            QTest::newRow(c + ": files not copied, try again")
                << l.code << QStringList{"not-copied"} << button << l.retry << none << -1;
            // The list of characters whose files were not copied is the same literal in both
            // languages.
            QTest::newRow(c + ": files not copied, whose")
                << l.code << QStringList{"not-copied"} << int(QAccessible::StaticText)
                << "Owl (2), Fox (1)" << none << -1;
            QTest::newRow(c + ": files not copied, close")
                << l.code << QStringList{"not-copied"} << button << l.close << none << -1;
            QTest::newRow(c + ": internet error") << l.code << QStringList{"internetError"} << alert
                                                  << l.internetTitle << l.internetText << -1;
            QTest::newRow(c + ": internet error, try again")
                << l.code << QStringList{"internetError"} << button << l.retry << none << -1;
            QTest::newRow(c + ": connect the box")
                << l.code << QStringList{"connectDeviceFeedback"} << dialog << l.connectTitle
                << l.connectText << -1;
            QTest::newRow(c + ": connect the box, check device")
                << l.code << QStringList{"connectDeviceFeedback"} << button << l.check << none
                << -1;
            // The removal of a character's stories, opened from the
            // keyboard on a tile with all its stories on the box.
            QTest::newRow(c + ": tile menu, remove")
                << l.code << QStringList{"Menu"} << int(QAccessible::MenuItem) << l.removeItem
                << none << -1;
            // The "Delete" step opens the confirmation directly. Its four rows check the dialog
            // itself and each of its three buttons separately.
            QTest::newRow(c + ": removal confirmation") << l.code << QStringList{"Delete"} << dialog
                                                        << l.removeTitle << l.removeMessage << -1;
            QTest::newRow(c + ": removal confirmation, remove")
                << l.code << QStringList{"Delete"} << button << l.remove << none << -1;
            QTest::newRow(c + ": removal confirmation, cancel")
                << l.code << QStringList{"Delete"} << button << l.cancel << none << -1;
            QTest::newRow(c + ": removal confirmation, close")
                << l.code << QStringList{"Delete"} << button << l.close << none << -1;
        }
    }

    void controls()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, steps);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(int, checked);

        start(language);
        act(steps);
        // Names and descriptions are resolved here, after start() and act(), and not in
        // controls_data. That way the "@" lookups see the translators that are installed at this
        // moment.
        name = fromCatalogue(name);
        description = fromCatalogue(description);

        // The tree is read once, after all steps, so only the final state of the window is
        // checked.
        const QVector<Node> nodes = tree();
        int found = 0;
        // Nodes with another role or name are skipped. Each match must carry the expected
        // description, and a row with -1 fails if a matching node is checkable. Checked is
        // compared only for rows with 0 or 1.
        for (const Node &n : nodes) {
            if (n.role != QAccessible::Role(role) || n.name != name)
                continue;
            ++found;
            QCOMPARE(n.description, description);
            QCOMPARE(bool(n.state.checkable), checked >= 0);
            if (checked >= 0)
                QCOMPARE(bool(n.state.checked), checked == 1);
        }
        // Exactly one match is required. Zero means the control is missing or its name differs;
        // two means the same role and name appear twice. The failure message lists the whole tree
        // through describe().
        QVERIFY2(found == 1,
                 qPrintable(QStringLiteral("%1 found %2 times in:\n%3")
                                .arg(name)
                                .arg(found)
                                .arg(describe(nodes))));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"

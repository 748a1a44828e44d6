/*
 * Builds the real main window over four fixed character rows, with the Greek catalogue installed
 * when asked, and reads it back the way assistive technology does. start() must run before tree(),
 * find() or act(), since they all go through the harness h it creates; stop() destroys the harness
 * and removes the catalogue. tree() and find() walk accessible children depth first from the
 * window, both skipping an invisible node together with everything beneath it. describe() turns
 * tree() output into comparable text, and act() scripts keys, root properties and root calls by
 * name.
 */
#include "tests/ui/AccessibilityFixture.h"

#include "tests/support/GreekCatalogue.h"

#include <QAccessibleValueInterface>
#include <QtTest>

namespace {

// Ids 101, 108, 115 and 122; start() waits for the grid to show rows().size() tiles, so adding a
// row here changes that count too.
QVector<StandInCharacterModel::Row> rows()
{
    return {{101, QString(), false, QStringLiteral("all"), QStringLiteral("Fox")},
            {108, QString(), true, QStringLiteral("some"), QStringLiteral("Bear")},
            {115, QString(), false, QStringLiteral("none"), QStringLiteral("Owl")},
            {122, QString(), false, QString(), QStringLiteral("Rabbit")}};
}

} // namespace

QString AccessibilityFixture::describe(const QVector<Node> &nodes)
{
    QStringList lines;
    // Role printed in hex, value left out; a checked node with role 43, name Fox and no
    // description gives: 2b "Fox" "" checked.
    for (const Node &n : nodes)
        lines.append(QStringLiteral("%1 \"%2\" \"%3\"%4")
                         .arg(int(n.role), 0, 16)
                         .arg(n.name, n.description,
                              n.state.checked ? QStringLiteral(" checked") : QString()));
    return lines.join('\n');
}

void AccessibilityFixture::start(const QString &language)
{
    if (language == "el") {
        // The translator is installed before the window is built and retranslated; a failing
        // QVERIFY returns from start() at once, before the harness exists.
        QVERIFY2(GreekCatalogue::load(&m_greek), qPrintable(GreekCatalogue::path()));
        QCoreApplication::installTranslator(&m_greek);
    }
    h = std::make_unique<MainWindowHarness>();
    h->model().setRows(rows());
    QVERIFY(h->load());
    h->publishBoxInventory();
    h->engine().retranslate();
    // As the language switch leaves it.
    h->root()->setProperty("selectedLanguage", language);
    QVERIFY(h->showHomepage());
    QObject *grid = h->currentPage()->findChild<QObject *>("charactersGrid");
    // Polls until the grid reports one item per row, or fails on timeout.
    QTRY_COMPARE(grid->property("count").toInt(), rows().size());
}

void AccessibilityFixture::stop()
{
    // Window first, then the catalogue; removing a translator never installed, as in English runs,
    // just returns false.
    h.reset();
    QCoreApplication::removeTranslator(&m_greek);
}

void AccessibilityFixture::collect(QAccessibleInterface *iface, QVector<Node> *nodes, int depth)
{
    // The depth bound of 64 caps the recursion; an invisible node is dropped along with all its
    // children.
    if (!iface || !iface->isValid() || depth > 64)
        return;
    const QAccessible::State state = iface->state();
    if (state.invisible)
        return;
    QVariant value;
    if (QAccessibleValueInterface *v = iface->valueInterface())
        value = QVariantList{v->currentValue(), v->minimumValue(), v->maximumValue()};
    nodes->append({iface->role(), iface->text(QAccessible::Name),
                   iface->text(QAccessible::Description), state, value});
    for (int i = 0; i < iface->childCount(); ++i)
        collect(iface->child(i), nodes, depth + 1);
}

QVector<AccessibilityFixture::Node> AccessibilityFixture::tree() const
{
    QVector<Node> nodes;
    collect(QAccessible::queryAccessibleInterface(h->window()), &nodes, 0);
    return nodes;
}

QAccessibleInterface *AccessibilityFixture::find(QAccessible::Role role, const QString &name,
                                                 QAccessibleInterface *from) const
{
    if (!from)
        from = QAccessible::queryAccessibleInterface(h->window());
    // Unlike collect() there is no depth bound; the first match in depth-first order wins, and
    // description and state other than visibility are ignored.
    if (!from || !from->isValid() || from->state().invisible)
        return nullptr;
    if (from->role() == role && from->text(QAccessible::Name) == name)
        return from;
    for (int i = 0; i < from->childCount(); ++i)
        if (QAccessibleInterface *found = find(role, name, from->child(i)))
            return found;
    return nullptr;
}

void AccessibilityFixture::act(const QStringList &steps)
{
    for (const QString &step : steps) {
        if (step == "Space" || step == "Right") {
            QTest::keyClick(h->window(), step == "Space" ? Qt::Key_Space : Qt::Key_Right);
        } else if (step == "Menu" || step == "Delete") {
            QTest::keyClick(h->window(), step == "Menu" ? Qt::Key_Menu : Qt::Key_Delete);
            // Gives the menu or dialog time to open before the next step; the other keys need no
            // wait.
            QTest::qWait(100); // the menu or the confirmation opens
        } else if (step == "error") {
            QVERIFY(h->callRoot(
                "error", {QStringLiteral("Error"), QStringLiteral("Synchronization interrupted")}));
        } else if (step == "not-copied") {
            // Files of a run did not reach the box: whose, and "Try again".
            QVERIFY(h->callRoot("error",
                                {QStringLiteral("An error has occurred"),
                                 QStringLiteral("Synchronization interrupted")}));
            QVERIFY(h->callRoot(
                "showErrorDetail",
                {QVariantMap{{"line", QStringLiteral("Owl (2), Fox (1)")}, {"retry", true}}}));
        } else if (step == "box") {
            // 1.23e9 free with 3.5e8 missing, so the selection does not fit; "fits" below sets
            // missing to zero and the selection to 3.5e8.
            h->root()->setProperty("boxFreeSpace", 1.23e9);
            h->root()->setProperty("boxMissingSpace", 3.5e8);
        } else if (step == "ejectable") {
            h->root()->setProperty("boxEjectable", true);
        } else if (step.startsWith("eject:")) {
            // mid(6) drops the "eject:" prefix, so "eject:busy" sets ejectState to "busy".
            h->root()->setProperty("ejectState", step.mid(6));
        } else if (step == "fits") {
            h->root()->setProperty("boxFreeSpace", 1.23e9);
            h->root()->setProperty("boxMissingSpace", 0.0);
            h->root()->setProperty("boxSelectionSpace", 3.5e8);
        } else if (step == "success") {
            QVERIFY(h->callRoot("success",
                                {QStringLiteral("Synchronization complete"),
                                 QStringLiteral("No more operations required")}));
        } else {
            // Any other step is the name of a root function called with no arguments; the failure
            // message names the step.
            QVERIFY2(h->callRoot(step.toUtf8().constData()), qPrintable(step));
        }
    }
}

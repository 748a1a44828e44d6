/*
 * Drives the home page from the keyboard on top of the home-page fixture, and needs start() to
 * have run first because every helper goes through the harness h. The row helpers shape what the
 * grid shows. control() and focusedName() turn exported names into items and report which of them
 * holds the active focus. press() turns written key names into key clicks on the window.
 * withBadges() loads labelled rows into the running window, waits for the grid to draw them and
 * then empties the call log.
 */
#include "tests/ui/KeyboardFixture.h"

#include <QHash>
#include <QtTest>

QVector<StandInCharacterModel::Row> KeyboardFixture::sixTiles()
{
    // Emptying every picture leaves each tile with no image to load, so focus and keys are all
    // that differ between tiles.
    QVector<StandInCharacterModel::Row> rows = sixRows();
    for (StandInCharacterModel::Row &row : rows)
        row.characterImage.clear();
    return rows;
}

QQuickItem *KeyboardFixture::ringIn(QQuickItem *item)
{
    // Only direct children are searched, matched by class-name prefix so that QML-generated names
    // with a suffix still match; the first match wins, and the result is null if there is none.
    for (QQuickItem *child : item->childItems())
        if (QByteArray(child->metaObject()->className()).startsWith("FocusRing"))
            return child;
    return nullptr;
}

QQuickItem *KeyboardFixture::control(const QString &name) const
{
    // "negativeFeedback.retryButton" finds the object with id negativeFeedback in main.qml, then
    // reads its retryButton property as an item; any part after the second dot is ignored.
    if (name.contains('.')) {
        const QStringList parts = name.split('.');
        return h->byId(parts.at(0))
            ->property(parts.at(1).toUtf8().constData())
            .value<QQuickItem *>();
    }
    return exported(name.toUtf8().constData());
}

QString KeyboardFixture::focusedName() const
{
    // The names are checked in this order and the first with active focus is returned, so
    // control() must find every one of them.
    const QStringList names = {"english", "greek", "grid", "selectAll", "textInput", "synchronize"};
    for (const QString &name : names)
        if (control(name)->hasActiveFocus())
            return name;
    return QStringLiteral("elsewhere");
}

void KeyboardFixture::press(const QStringList &keys)
{
    static const QHash<QString, Qt::Key> named = {
        {"Left", Qt::Key_Left},     {"Right", Qt::Key_Right},   {"Up", Qt::Key_Up},
        {"Down", Qt::Key_Down},     {"Home", Qt::Key_Home},     {"End", Qt::Key_End},
        {"Space", Qt::Key_Space},   {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter},
        {"Escape", Qt::Key_Escape}, {"Tab", Qt::Key_Tab},       {"Shift+Tab", Qt::Key_Backtab},
        {"Ctrl+A", Qt::Key_A},      {"Menu", Qt::Key_Menu},     {"Shift+F10", Qt::Key_F10},
        {"Delete", Qt::Key_Delete},
    };
    for (const QString &name : keys) {
        if (!named.contains(name)) {
            // A name outside the table is typed as its first character only, so "x" clicks the key
            // x.
            QTest::keyClick(h->window(), name.at(0).toLatin1());
            continue;
        }
        // The prefix picks the modifier: "Ctrl+A" clicks Key_A with Control, "Shift+F10" clicks
        // Key_F10 with Shift, and "Shift+Tab" sends Key_Backtab with Shift.
        const Qt::KeyboardModifiers modifiers = name.startsWith("Ctrl")
            ? Qt::ControlModifier
            : (name.startsWith("Shift") ? Qt::ShiftModifier : Qt::NoModifier);
        QTest::keyClick(h->window(), named.value(name), modifiers);
    }
}

QVector<StandInCharacterModel::Row> KeyboardFixture::withBadges()
{
    QVector<StandInCharacterModel::Row> rows = sixTiles();
    rows[0].boxState = "all";
    rows[0].title = "Fox";
    rows[1].boxState = "none";
    rows[2].boxState = "some";
    rows[2].title = "Owl";
    h->model().setRows(rows);
    // The QTest macros return from their function on failure, which only a void function allows,
    // so they run inside this lambda rather than in a function that returns rows.
    [&] {
        QTRY_COMPARE(grid()->property("count").toInt(), 6);
        // A non-empty boxStateText shows that the tile has bound its row's box state, not just
        // that the tile exists.
        QTRY_VERIFY(tile(0) && tile(0)->property("boxStateText").toString() != "");
        QCOMPARE(focusedName(), QStringLiteral("grid"));
    }();
    // Clearing the log here leaves a test with only the calls its own keys cause.
    h->log().clear();
    return rows;
}

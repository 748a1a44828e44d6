/*
 * Exercises the Character list model through its public calls while a QAbstractItemModelTester
 * watches each instance for broken model contracts. Rows are appended with addItem and dropped
 * with clearItems, and each row's fields are read back through named roles numbered from 257. Box
 * states are keyed by characterId and survive clearItems. The filtered flag is toggled by row id
 * and reported by filteredItemsIds as characterIds in row order. Table-driven cases write rows and
 * operations as short strings that the test slots parse.
 */
#include "catalogue/Character.h"

#include <QAbstractItemModelTester>
#include <QtTest>

namespace {

// Builds a row whose characterUniqueId is characterId + 1000 and whose title is "T" followed by
// the id, so item(3, 30) gives unique id 1030 and title "T3"; joker is false, order 0, and the
// other text fields are empty.
CharacterItem item(int id, int characterId, bool filtered = false)
{
    return CharacterItem(id, characterId, characterId + 1000, false, 0,
                         QStringLiteral("T%1").arg(id), QString(), QString(), QString(), filtered);
}

// Reads FilteredRole of every row into one character each, '1' for filtered, so three rows with
// only the middle one selected read "010"; an empty model gives an empty string.
QString filteredState(Character &model)
{
    QString out;
    for (int i = 0; i < model.rowCount(); ++i)
        out += model.data(model.index(i, 0), Character::FilteredRole).toBool() ? '1' : '0';
    return out;
}

} // namespace

class TestCharacter : public QObject
{
    Q_OBJECT
private slots:
    void roles_data();
    void roles();
    void insertAndReset();
    void boxStates();
    void selection_data();
    void selection();
    void itemAt_data();
    void itemAt();
};

// Each row pairs a role number with the name roleNames() must give it and the value that the
// single row filled in roles() must return. The boxState row expects an empty QString rather than
// an invalid variant, since no states have been set.
void TestCharacter::roles_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("257 id") << 257 << QByteArray("id") << QVariant(7);
    QTest::newRow("258 characterId") << 258 << QByteArray("characterId") << QVariant(70);
    QTest::newRow("259 characterUniqueId")
        << 259 << QByteArray("characterUniqueId") << QVariant(700);
    QTest::newRow("260 joker") << 260 << QByteArray("joker") << QVariant(true);
    QTest::newRow("261 order") << 261 << QByteArray("order") << QVariant(-3);
    QTest::newRow("262 title") << 262 << QByteArray("title") << QVariant(QStringLiteral("Αλεπού"));
    QTest::newRow("263 description")
        << 263 << QByteArray("description") << QVariant(QStringLiteral("desc"));
    QTest::newRow("264 characterImage")
        << 264 << QByteArray("characterImage") << QVariant(QStringLiteral("https://x/c.png"));
    QTest::newRow("265 gridImage")
        << 265 << QByteArray("gridImage") << QVariant(QStringLiteral("https://x/g.png"));
    QTest::newRow("266 filtered") << 266 << QByteArray("filtered") << QVariant(true);
    QTest::newRow("267 boxState, not known")
        << 267 << QByteArray("boxState") << QVariant(QString());
    // Unnamed roles answer nothing.
    QTest::newRow("256 user role") << 256 << QByteArray() << QVariant();
    QTest::newRow("268 past the last") << 268 << QByteArray() << QVariant();
    QTest::newRow("display role") << int(Qt::DisplayRole) << QByteArray() << QVariant();
}

void TestCharacter::roles()
{
    QFETCH(int, role);
    QFETCH(QByteArray, name);
    QFETCH(QVariant, expected);

    Character model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Every field gets a distinct value, so a role answering from the wrong field shows up as a
    // mismatch.
    model.addItem(CharacterItem(7, 70, 700, true, -3, QStringLiteral("Αλεπού"),
                                QStringLiteral("desc"), QStringLiteral("https://x/c.png"),
                                QStringLiteral("https://x/g.png"), true));

    QCOMPARE(model.roleNames().value(role), name);
    const QVariant value = model.data(model.index(0, 0), role);
    // Types are compared first, so a value of another type that merely converts to the expected
    // one does not pass.
    QCOMPARE(value.userType(), expected.userType());
    QCOMPARE(value, expected);
    // Outside the rows nothing is answered.
    QVERIFY(!model.data(model.index(1, 0), role).isValid());
    QVERIFY(!model.data(QModelIndex(), role).isValid());

    // A view sees a name for a role only where the row answers it: a name
    // added without its value (or Qt's own names kept beside ours) would
    // reach the tiles as undefined.
    const QHash<int, QByteArray> names = model.roleNames();
    for (auto it = names.begin(); it != names.end(); ++it)
        QVERIFY2(model.data(model.index(0, 0), it.key()).isValid(), it.value().constData());
}

void TestCharacter::insertAndReset()
{
    Character model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // Rows keep the order in which they were added, whatever "order" says.
    model.addItem(CharacterItem(1, 10, 0, false, 9, QStringLiteral("a"), {}, {}, {}));
    model.addItem(CharacterItem(2, 20, 0, false, 1, QStringLiteral("b"), {}, {}, {}));
    QCOMPARE(inserted.count(), 2);
    // Each addItem announces exactly one row appended at the end: an invalid parent, and first and
    // last both equal to the new row number.
    for (int n = 0; n < 2; ++n) {
        QVERIFY(!inserted.at(n).at(0).value<QModelIndex>().isValid());
        QCOMPARE(inserted.at(n).at(1).toInt(), n);
        QCOMPARE(inserted.at(n).at(2).toInt(), n);
    }
    QCOMPARE(model.data(model.index(0, 0), Character::TitleRole).toString(), QStringLiteral("a"));
    QCOMPARE(model.data(model.index(1, 0), Character::TitleRole).toString(), QStringLiteral("b"));

    // The model keeps its own copy.
    CharacterItem given = item(3, 30);
    model.addItem(given);
    given.title = QStringLiteral("changed");
    QCOMPARE(model.itemAt(2).title, QStringLiteral("T3"));

    model.clearItems();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 0);
    // Still three: clearing is announced by one reset, not by row signals.
    QCOMPARE(inserted.count(), 3);

    // Rows have no children.
    model.addItem(item(4, 40));
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
}

void TestCharacter::boxStates()
{
    Character model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Two rows share characterId 20; states go by characterId, not by row.
    model.addItem(item(1, 10));
    model.addItem(item(2, 20));
    model.addItem(item(3, 20));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const auto states = [&model] {
        QStringList out;
        for (int i = 0; i < model.rowCount(); ++i)
            out << model.data(model.index(i, 0), Character::BoxStateRole).toString();
        return out;
    };
    // Collects the top row of each dataChanged since the last call, adding -1 whenever the roles
    // named are not exactly BoxStateRole, then empties the spy so the next check sees only new
    // signals.
    const auto notified = [&changed] {
        QList<int> rows;
        for (const QList<QVariant> &args : qAsConst(changed)) {
            rows << args.at(0).value<QModelIndex>().row();
            if (args.at(2).value<QVector<int>>() != QVector<int>{Character::BoxStateRole})
                rows << -1;
        }
        changed.clear();
        return rows;
    };

    // Character 10 is row 0 and character 20 is rows 1 and 2; 99 matches no row and is ignored, so
    // three rows change and each gets its own signal.
    model.setBoxStates({{10, "all"}, {20, "some"}, {99, "none"}});
    QCOMPARE(states(), (QStringList{"all", "some", "some"}));
    QCOMPARE(notified(), (QList<int>{0, 1, 2}));

    // Only rows whose state changes are announced.
    model.setBoxStates({{10, "all"}, {20, "none"}});
    QCOMPARE(states(), (QStringList{"all", "none", "none"}));
    // Row 0 keeps "all" and is not announced; rows 1 and 2 move from "some" to "none".
    QCOMPARE(notified(), (QList<int>{1, 2}));

    // A refilled grid keeps the states of its characters.
    model.clearItems();
    model.addItem(item(4, 20));
    QCOMPARE(states(), QStringList{"none"});

    // No states: every row back to "not known".
    changed.clear();
    model.setBoxStates({});
    QCOMPARE(states(), QStringList{""});
    QCOMPARE(notified(), QList<int>{0});
}

void TestCharacter::selection_data()
{
    // Rows given as "id:characterId[*]" (* = selected); operations separated
    // by ';': "toggle N", "all", "none", "reset", "emit".
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("operations");
    QTest::addColumn<QString>("expectedState");
    // Each notification is written as "top-bottom" row numbers. The ids are what filteredItemsIds
    // returns after all the operations.
    QTest::addColumn<QStringList>("expectedNotifications");
    QTest::addColumn<QList<int>>("expectedIds");

    QTest::newRow("toggle one row") << "1:10 2:20 3:30"
                                    << "toggle 2"
                                    << "010" << QStringList{"1-1"} << QList<int>{20};
    QTest::newRow("toggle twice returns") << "1:10 2:20"
                                          << "toggle 2;toggle 2"
                                          << "00" << QStringList{"1-1", "1-1"} << QList<int>{};
    QTest::newRow("toggle deselects") << "1:10* 2:20*"
                                      << "toggle 1"
                                      << "01" << QStringList{"0-0"} << QList<int>{20};
    // Toggling goes by id, not characterId: rows 0 and 2 share id 5, so both flip, each with its
    // own signal, leaving characterIds 10 and 30 selected.
    QTest::newRow("same id toggles every row")
        << "5:10 6:20 5:30"
        << "toggle 5"
        << "101" << QStringList{"0-0", "2-2"} << QList<int>{10, 30};
    QTest::newRow("unknown id") << "1:10 2:20"
                                << "toggle 99"
                                << "00" << QStringList{} << QList<int>{};
    // Row 0 is already selected and is still announced.
    QTest::newRow("select all notifies every row")
        << "1:10* 2:20 3:30"
        << "all"
        << "111" << QStringList{"0-0", "1-1", "2-2"} << QList<int>{10, 20, 30};
    QTest::newRow("reset selects all too")
        << "1:10 2:20*"
        << "reset"
        << "11" << QStringList{"0-0", "1-1"} << QList<int>{10, 20};
    QTest::newRow("unselect all is silent") << "1:10* 2:20*"
                                            << "none"
                                            << "00" << QStringList{} << QList<int>{};
    // Unselecting emits nothing; emitDataChanged then sends one signal spanning rows 0 to 2.
    QTest::newRow("emit after unselect covers all rows")
        << "1:10* 2:20* 3:30"
        << "none;emit"
        << "000" << QStringList{"0-2"} << QList<int>{};
    // Toggle 7 flips row 2 and then toggle 9 flips row 0. The signals come in operation order, but
    // the ids follow row order: 40 from row 0, then 30 from row 2.
    QTest::newRow("ids are characterIds in row order")
        << "9:40 3:10 7:30"
        << "toggle 7;toggle 9"
        << "101" << QStringList{"2-2", "0-0"} << QList<int>{40, 30};
    // With no rows every operation is silent, and toggle 1 matches nothing.
    QTest::newRow("empty model") << ""
                                 << "all;reset;toggle 1;none;emit"
                                 << "" << QStringList{} << QList<int>{};
}

void TestCharacter::selection()
{
    QFETCH(QString, rows);
    QFETCH(QString, operations);
    QFETCH(QString, expectedState);
    QFETCH(QStringList, expectedNotifications);
    QFETCH(QList<int>, expectedIds);

    Character model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Each space-separated token is "id:characterId", and a trailing '*' marks the row as filtered
    // from the start; an empty rows string adds nothing.
    for (const QString &row : rows.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const bool selected = row.endsWith(QLatin1Char('*'));
        const QStringList parts = QString(row).remove(QLatin1Char('*')).split(QLatin1Char(':'));
        model.addItem(item(parts.at(0).toInt(), parts.at(1).toInt(), selected));
    }

    // The spy is attached after the rows are added, so only the operations' signals are counted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    for (const QString &op : operations.split(QLatin1Char(';'))) {
        // For "toggle N", the text after the seven characters of "toggle " is passed to filterItem
        // as the id. Any unrecognised operation fails the case instead of being skipped.
        if (op.startsWith(QLatin1String("toggle ")))
            model.filterItem(op.mid(7).toInt());
        else if (op == QLatin1String("all"))
            model.filterAllElements();
        else if (op == QLatin1String("none"))
            model.unfilterAllElements();
        else if (op == QLatin1String("reset"))
            model.resetFilters();
        else if (op == QLatin1String("emit"))
            model.emitDataChanged();
        else
            QFAIL(qPrintable(op));
    }

    QStringList notifications;
    for (const QList<QVariant> &args : changed) {
        const auto top = args.at(0).value<QModelIndex>();
        const auto bottom = args.at(1).value<QModelIndex>();
        QCOMPARE(top.column(), 0);
        QCOMPARE(bottom.column(), 0);
        // Selection signals name no roles, unlike box-state signals, which name BoxStateRole
        // alone.
        QVERIFY(args.at(2).value<QVector<int>>().isEmpty());
        notifications << QStringLiteral("%1-%2").arg(top.row()).arg(bottom.row());
    }
    QCOMPARE(notifications, expectedNotifications);
    QCOMPARE(filteredState(model), expectedState);
    QCOMPARE(model.filteredItemsIds(), expectedIds);
}

// Row 0 holds id 11 and row 1 id 12. Any row outside 0..1, including a negative one and the
// largest int, expects id 0, the mark of a default item.
void TestCharacter::itemAt_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("expectedId");

    QTest::newRow("first") << 0 << 11;
    QTest::newRow("last") << 1 << 12;
    QTest::newRow("one past the end") << 2 << 0;
    QTest::newRow("negative") << -1 << 0;
    QTest::newRow("huge") << std::numeric_limits<int>::max() << 0;
}

void TestCharacter::itemAt()
{
    QFETCH(int, row);
    QFETCH(int, expectedId);

    Character model;
    model.addItem(item(11, 110, true));
    model.addItem(item(12, 120));

    const CharacterItem got = model.itemAt(row);
    QCOMPARE(got.id, expectedId);
    if (expectedId == 0) {
        // An empty item: every field at its default.
        QCOMPARE(got.characterId, 0);
        QVERIFY(got.title.isEmpty());
        QVERIFY(!got.filtered);
    } else {
        // Both rows were built with a characterId ten times their id (11 gives 110, 12 gives 120).
        QCOMPARE(got.characterId, expectedId * 10);
    }
}

QTEST_GUILESS_MAIN(TestCharacter)
#include "tst_character.moc"

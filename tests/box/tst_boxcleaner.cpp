// Removing a character's stories from a real FAT box: only its own files that
// are on the box as announced go, shared and foreign files stay, folders it
// emptied go up to the character's folder, and a read-only or pulled box
// keeps what it holds.

#include "box/BoxCleaner.h"
#include "tests/box/InventoryRig.h"
#include "tests/box/RemovalFaults.h"
#include "tests/support/StandIn.h"
#include "tests/support/TestBox.h"
#include "tests/support/TestFiles.h"

#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>

class TestBoxCleaner : public QObject
{
    Q_OBJECT

    StandIn m_service;
    TestBox m_box;
    QList<int> m_ids; // the first two characters of the catalogue
    std::unique_ptr<InventoryRig> m_rig;

    QString onBox(const QJsonValue &record) const
    {
        return record.toObject().value("characterDir").toString() + ".SMP";
    }

    QString state(int row) const { return m_rig->states().at(row); }

private slots:
    void initTestCase()
    {
        const QString failed = InventoryRig::prepare(m_service, m_box, 2, &m_ids);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QCOMPARE(m_box.fileSystem(), TestBox::Fat);
        m_rig = std::make_unique<InventoryRig>(m_service, m_box.rootPath(), m_ids);
    }

    void init()
    {
        QVERIFY(m_service.setFaults({}));
        QVERIFY(TestFiles::empty(m_box.rootPath()));
        m_rig->window.clear();
    }

    void remove_data()
    {
        // What happens between the check and the removal, and what the
        // first character's files become: "gone" or "kept" for each of its
        // files in list order.
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("message"); // the error shown, empty for none
        QTest::addColumn<QString>("expected"); // "gone", "first kept", "last kept", "all kept"
        QTest::addColumn<bool>("folderGone");

        QTest::newRow("all its files, then its folder") << QStringList() << ""
                                                        << ""
                                                        << "gone" << true;
        QTest::newRow("a file the other character lists too is kept")
            << QStringList{"case-twins"} << ""
            << ""
            << "first kept" << false;
        QTest::newRow("foreign files are kept, and their folder") << QStringList() << "foreign"
                                                                  << ""
                                                                  << "gone" << false;
        QTest::newRow("a file changed since the check is kept") << QStringList() << "spoil"
                                                                << ""
                                                                << "last kept" << false;
        QTest::newRow("a read-only box keeps everything")
            << QStringList() << "read-only"
            << "The box is read-only: %1 file(s) could not be removed. Nothing was changed."
            << "all kept" << false;
        QTest::newRow("a box pulled halfway keeps the rest")
            << QStringList() << "pull"
            << "The box was removed or replaced during the synchronization. Connect it and try "
               "again."
            << "first gone" << false;
        // The box the check found is the one the removal may change: another
        // one at the same folder keeps everything, even the same files.
        QTest::newRow("a box swapped between the check and the removal keeps everything")
            << QStringList() << "swap"
            << "The box was removed or replaced during the synchronization. Connect it and try "
               "again."
            << "all kept" << false;
    }

    void remove()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, meanwhile);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        QFETCH(bool, folderGone);

        const int id = m_ids.at(0);
        const QJsonArray records = m_service.audioOf(id);
        QVERIFY(m_rig->put(id, "all"));
        QVERIFY(m_rig->put(m_ids.at(1), "all"));
        QVERIFY(m_service.setFaults(faults));
        QVERIFY(m_rig->check());
        QCOMPARE(state(0), QStringLiteral("all"));
        const QString folder = QFileInfo(m_box.rootPath() + '/' + onBox(records.at(0))).path();

        // The plan as the confirmation shows it.
        const QVariantMap plan = m_rig->inventory.removalPlan(id);
        const int planned = plan.value("files").toInt();
        QCOMPARE(planned, records.size() - (expected == "first kept" ? 1 : 0));
        qint64 bytes = 0;
        for (int i = expected == "first kept" ? 1 : 0; i < records.size(); ++i)
            bytes += records.at(i).toObject().value("fileSize").toInt();
        QCOMPARE(plan.value("bytes").toDouble(), double(bytes));

        // Both outlive the removal that the hook runs in.
        std::atomic_bool pulled{false};
        std::atomic_int seen{0};
        if (meanwhile == "foreign") {
            QVERIFY(TestFiles::put(folder + "/notes.txt", "mine"));
            QVERIFY(TestFiles::put(folder + "/S999.SMP", "another story"));
        } else if (meanwhile == "spoil") {
            QVERIFY(m_rig->put(id, "one spoilt"));
        } else if (meanwhile == "read-only") {
            QVERIFY(m_box.setReadOnly(true));
        } else if (meanwhile == "swap") {
            QVERIFY(m_box.swap());
            QVERIFY(m_rig->put(id, "all"));
            QVERIFY(m_rig->put(m_ids.at(1), "all"));
        } else if (meanwhile == "pull") {
            m_rig->inventory.setRemovalHook([&](const QString &) {
                if (++seen == 2)
                    pulled = m_box.pull();
            });
        }
        const qint64 freeBefore = m_rig->store.getUserSetting("available_space").toLongLong();

        QSignalSpy finished(&m_rig->inventory, &BoxInventory::removalFinished);
        QVERIFY(m_rig->inventory.removeCharacter(id));
        QVERIFY(m_rig->inventory.isRemoving());
        // One at a time.
        QVERIFY(!m_rig->inventory.removeCharacter(id));
        QVERIFY(finished.wait(60000));
        m_rig->inventory.setRemovalHook({});
        QCOMPARE(finished.last().at(0).toInt(), id);
        QCOMPARE(finished.last().at(1).toBool(), message.isEmpty());

        const QList<BridgeRecorder::Call> errors = m_rig->window.callsNamed("error");
        if (message.isEmpty()) {
            QCOMPARE(errors.size(), 0);
        } else {
            QCOMPARE(errors.size(), 1);
            QCOMPARE(errors.at(0).args.value(1).toString(), message.arg(records.size()));
        }
        if (meanwhile == "read-only")
            QVERIFY(m_box.setReadOnly(false));
        if (meanwhile == "pull") {
            QVERIFY(pulled);
            QVERIFY(m_box.remount());
        }

        // The first character's files, the other's all there, nothing
        // outside the plan touched.
        for (int i = 0; i < records.size(); ++i) {
            const bool gone = expected == "gone" || (expected == "first kept" && i > 0) ||
                (expected == "last kept" && i < records.size() - 1) ||
                (expected == "first gone" && i == 0);
            QVERIFY2(QFileInfo::exists(m_box.rootPath() + '/' + onBox(records.at(i))) != gone,
                     qPrintable(onBox(records.at(i))));
        }
        for (const QJsonValue &record : m_service.audioOf(m_ids.at(1)))
            QVERIFY(QFileInfo::exists(m_box.rootPath() + '/' + onBox(record)));
        QCOMPARE(QFileInfo::exists(folder), !folderGone);
        QVERIFY(QFileInfo::exists(QFileInfo(folder).path())); // never above its folder
        if (meanwhile == "foreign") {
            QCOMPARE(TestFiles::readAll(folder + "/notes.txt"), QByteArray("mine"));
            QCOMPARE(TestFiles::readAll(folder + "/S999.SMP"), QByteArray("another story"));
        }

        if (message.isEmpty()) {
            // The badge and the free space follow.
            QTRY_COMPARE_WITH_TIMEOUT(
                state(0),
                // A kept file of the wrong bytes is not there either.
                expected == "first kept" ? QStringLiteral("some") : QStringLiteral("none"), 30000);
            QVERIFY(m_rig->store.getUserSetting("available_space").toLongLong() > freeBefore);
            QVERIFY(m_rig->window.callsNamed("boxFreeSpace").size() > 0);
        }
    }

    // A removal and a run never overlap: neither starts while the other runs.
    void removalAndRunNeverOverlap()
    {
        const int id = m_ids.at(0);
        QVERIFY(m_rig->put(id, "all"));
        QVERIFY(m_rig->check());
        QCOMPARE(state(0), QStringLiteral("all"));

        m_rig->inventory.syncStarted();
        QCOMPARE(m_rig->inventory.removalPlan(id).value("files").toInt(), 0);
        QVERIFY(!m_rig->inventory.removeCharacter(id));
        QVERIFY(!m_rig->inventory.isRemoving());
        m_rig->inventory.syncEnded();
        QSignalSpy checked(&m_rig->inventory, &BoxInventory::checked);
        QVERIFY(checked.wait(60000));

        // The program marks the box busy while a removal runs.
        QSignalSpy runs(&m_rig->actions, &UserActions::syncStarted);
        m_rig->actions.setBoxBusy(true);
        m_rig->actions.verifySelected();
        QCOMPARE(runs.count(), 0);
        m_rig->actions.setBoxBusy(false);
        QVERIFY(QFileInfo::exists(m_box.rootPath() + '/' + onBox(m_service.audioOf(id).at(0))));
    }

    // A file the system refuses to remove (here: immutable on an ext4 box)
    // is counted; the others go, the folder that still holds it stays.
    void aFileThatCannotBeRemovedIsCounted()
    {
        TestBox box;
        QVERIFY2(box.create(QStringLiteral("OTHER-BOX"), 16, TestBox::Ext4),
                 qPrintable(box.errorString()));
        BoxCleaner::Plan plan;
        plan.root = box.rootPath();
        plan.box = BoxIdentity::of(plan.root);
        plan.characterFolder = "C";
        for (const char *name : {"C/a.SMP", "C/b.SMP", "C/c.SMP"}) {
            const QByteArray bytes = QByteArray(name).repeated(100);
            QVERIFY(TestFiles::put(plan.root + '/' + name, bytes));
            BoxInventory::File file;
            file.path = plan.root + '/' + name;
            file.fileSize = bytes.size();
            file.audioMd5 = TestFiles::md5(bytes);
            file.onBox = true;
            plan.files.append(file);
        }
        QProcess chattr;
        chattr.start("chattr", {"+i", plan.root + "/C/b.SMP"});
        QVERIFY(chattr.waitForFinished() && chattr.exitCode() == 0);

        const BoxCleaner::Result result = BoxCleaner::remove(plan);
        chattr.start("chattr", {"-i", plan.root + "/C/b.SMP"});
        QVERIFY(chattr.waitForFinished() && chattr.exitCode() == 0);
        QCOMPARE(int(result.outcome), int(BoxCleaner::SomeFailed));
        QCOMPARE(result.removed, 2);
        QCOMPARE(result.failed, 1);
        QCOMPARE(TestFiles::filesBelow(plan.root).filter(".SMP"), QStringList{"C/b.SMP"});
    }

    // What must stay, whatever the check found: each row adds one file to
    // the character's list on a temporary folder, a fault that the last look
    // before each file goes (or the plan's names) must catch. That file stays,
    // while the character's ordinary files go.
    void keepsWhatIsNotItsFile_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("a link whose target outside has the matching digest") << "link";
        QTest::newRow("a linked folder") << "linked folder";
        QTest::newRow("root/../out/x.SMP") << "dot-dot";
        QTest::newRow("a folder named like a story file") << "folder";
        QTest::newRow("a long file of another size, the same window") << "longer";
        QTest::newRow("a long file of its size, other bytes outside the window") << "changed";
        QTest::newRow("Greek names that differ only in case") << "greek";
        QTest::newRow("outside its own folder, the custom character's list unknown")
            << "outside folder";
    }

    void keepsWhatIsNotItsFile()
    {
        QFETCH(QString, fault);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        RemovalFaults laid;
        QVERIFY2(laid.lay(fault, tmp.path()), qPrintable(fault));
        const QString &own = laid.own;
        const QString &kept = laid.kept;

        const BoxRemoval::Files lists{{1, laid.files}, {2, laid.other}};
        BoxCleaner::Plan plan =
            BoxRemoval::plan(1, laid.root, lists, {{1, laid.files}}, {}, laid.customKnown);
        plan.box = BoxIdentity::of(laid.root);
        QVERIFY(plan.box.isValid());
        const BoxCleaner::Result result = BoxCleaner::remove(plan);
        QVERIFY2(QFileInfo::exists(kept), qPrintable(kept));
        QCOMPARE(TestFiles::readAll(kept), laid.keptBytes);
        QVERIFY(!QFileInfo::exists(own + "/S001.SMP"));
        QVERIFY(!QFileInfo::exists(own + "/S002.SMP"));
        QCOMPARE(result.removed, 2);
        QCOMPARE(result.failed, 0);
    }

    // The folder of a character from its files' paths.
    void commonFolder_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("folder");
        QTest::newRow("one folder")
            << QStringList{"/b/STORIES/C01/S1.SMP", "/b/STORIES/C01/S2.SMP"} << "STORIES/C01";
        QTest::newRow("nested") << QStringList{"/b/S/C/x/1.SMP", "/b/S/C/y/2.SMP"} << "S/C";
        QTest::newRow("case differs") << QStringList{"/b/S/c1/1.SMP", "/b/s/C1/2.SMP"} << "S/c1";
        QTest::newRow("only the root in common") << QStringList{"/b/A/1.SMP", "/b/B/2.SMP"} << "";
        QTest::newRow("at the root") << QStringList{"/b/1.SMP"} << "";
        QTest::newRow("none") << QStringList{} << "";
    }

    void commonFolder()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, folder);
        QCOMPARE(BoxCleaner::commonFolder("/b", paths), folder);
    }
};

QTEST_GUILESS_MAIN(TestBoxCleaner)
#include "tst_boxcleaner.moc"

// A removal of a character's stories on a real FAT box, as the program's
// wiring runs it: the writer's leftovers in the character's folder go with
// the stories, and the program's end stops a removal before its next file
// instead of leaving its thread running.

#include "app/AppWiring.h"
#include "app/TlsSetup.h"
#include "sync/WriteFileThread.h"
#include "tests/support/BridgeRecorder.h"
#include "tests/support/StandIn.h"
#include "tests/support/TestBox.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestWiring.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

class TestRemovalStops : public QObject
{
    Q_OBJECT

    StandIn m_service;
    TestBox m_box;
    int m_id = 0;

    QString onBox(const QJsonValue &record) const
    {
        return m_box.rootPath() + '/' + record.toObject().value("characterDir").toString() + ".SMP";
    }

    // The character's files as served, and the wiring that found them on
    // the box.
    std::unique_ptr<AppWiring> checkedWiring(BridgeRecorder *window)
    {
        for (const QJsonValue &r : m_service.audioOf(m_id)) {
            const QString dir = r.toObject().value("characterDir").toString();
            if (!TestFiles::put(onBox(r), TestFiles::readAll(m_service.audioFile(dir))))
                return nullptr;
        }
        auto wiring = std::make_unique<AppWiring>(TestWiring::options(window, m_service.baseUrl()));
        wiring->characterModel.addItem(
            CharacterItem(1, m_id, 0, false, 0, QString(), QString(), QString(), QString(), false));
        QSignalSpy checked(&wiring->boxInventory, &BoxInventory::checked);
        wiring->usbDeviceFinder.findBox();
        if (!checked.wait(60000) || !checked.last().at(0).toBool())
            return nullptr;
        return wiring;
    }

private slots:
    void initTestCase()
    {
        TlsSetup::addExtraCaCertificates(StandIn::trustedCaPem());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
        QVERIFY2(m_box.create(), qPrintable(m_box.errorString()));
        m_id = m_service.characterIds().at(0);
    }

    void init() { QVERIFY(TestFiles::empty(m_box.rootPath())); }

    void aRemovalTakesTheLeftoversOfItsCharacter()
    {
        BridgeRecorder window;
        std::unique_ptr<AppWiring> wiring = checkedWiring(&window);
        QVERIFY(wiring);
        // What a program ended in the middle of a write left beside a story.
        const QString first = onBox(m_service.audioOf(m_id).at(0));
        const QString leftover = first + WriteFileThread::tempSuffix;
        QVERIFY(TestFiles::put(leftover, "half a story"));
        const QString folder = QFileInfo(first).path();

        QSignalSpy finished(&wiring->boxInventory, &BoxInventory::removalFinished);
        QVERIFY(wiring->boxInventory.removeCharacter(m_id));
        QVERIFY(finished.wait(60000));
        QVERIFY(finished.last().at(1).toBool());
        QVERIFY(!QFileInfo::exists(leftover));
        // Nothing else held the folder.
        QVERIFY(!QFileInfo::exists(folder));
    }

    void theProgramsEndStopsARemoval()
    {
        BridgeRecorder window;
        std::unique_ptr<AppWiring> wiring = checkedWiring(&window);
        QVERIFY(wiring);
        const int files = m_service.audioOf(m_id).size();
        QVERIFY(files >= 3);
        // A slow box: each file takes a while.
        std::atomic_int seen{0};
        wiring->boxInventory.setRemovalHook([&](const QString &) {
            ++seen;
            QThread::msleep(300);
        });
        QVERIFY(wiring->boxInventory.removeCharacter(m_id));
        QTRY_VERIFY(seen > 0);

        // What main() does once the event loop has ended.
        QVERIFY(wiring->waitForThreads());
        const int atEnd = seen;
        QTest::qWait(1000);
        // Nothing ran on after the end: no file looked at since.
        QCOMPARE(int(seen), atEnd);
        QVERIFY(atEnd < files);
        wiring->boxInventory.setRemovalHook({});
    }
};

QTEST_GUILESS_MAIN(TestRemovalStops)
#include "tst_removalstops.moc"

// A verification pass reads each file through the descriptor it opened to
// hint the system ahead of the check: every file is judged as when opened on
// its own, however many there are, and nothing in a file's place holds the
// pass.

#include "sync/VerifyQueue.h"
#include "tests/support/TestFiles.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>

namespace {

QByteArray pattern(int size, int salt)
{
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        out[i] = char((i * 131 + salt) & 0xff);
    return out;
}

} // namespace

class TestHintedReads : public QObject
{
    Q_OBJECT
private slots:
    void eachFileJudgedOnItsOwn_data()
    {
        // Each character of layout is one file of the plan, in order:
        // "=" on the box as announced, "x" different, "-" missing, "p" a
        // FIFO (nothing ever writes into it), "L" long and as announced (its
        // window decides), "l" long with its window changed.
        QTest::addColumn<QString>("layout");
        QTest::newRow("a few") << "=x-=";
        QTest::newRow("long files") << "L=lL";
        QTest::newRow("more than are hinted at once") << QString("=x-L").repeated(12);
        QTest::newRow("a FIFO in a file's place") << "=p=x";
        QTest::newRow("a FIFO among many") << QString("==x-").repeated(6) + "p=";
    }

    void eachFileJudgedOnItsOwn()
    {
        QFETCH(QString, layout);
        QTemporaryDir dir;
        VerifyQueue queue;
        for (int i = 0; i < layout.size(); ++i) {
            const QChar kind = layout.at(i);
            const bool isLong = kind == 'L' || kind == 'l';
            const QByteArray announced = pattern(isLong ? 0x70000 : 3000 + i, i);
            const QString path = dir.filePath(QString("S%1.SMP").arg(i));
            QByteArray onBox = announced;
            if (kind == 'x')
                onBox[100] = char(onBox.at(100) ^ 1);
            if (kind == 'l')
                onBox[0x50000] = char(onBox.at(0x50000) ^ 1);
            if (kind == 'p')
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            else if (kind != '-')
                QVERIFY(TestFiles::put(path, onBox));
            queue.append(AudioFileItem(path, announced.size(), i, QString("u%1").arg(i),
                                       TestFiles::md5(announced),
                                       TestFiles::md5(announced.mid(0x40000, 0x20000))));
        }

        QThread *pass = QThread::create([&queue] { queue.verify(); });
        pass->start();
        const bool ended = pass->wait(20000);
        if (!ended)
            qFatal("the verification pass is still waiting");
        delete pass;

        const QVector<AudioFileItem> items = queue.items();
        for (int i = 0; i < layout.size(); ++i) {
            const bool same = layout.at(i) == '=' || layout.at(i) == 'L';
            QVERIFY2(items.at(i).needsDownload == !same, qPrintable(QString::number(i)));
        }
        QCOMPARE(queue.hasChanges(), layout.contains(QRegularExpression("[^=L]")));
    }
};

QTEST_GUILESS_MAIN(TestHintedReads)
#include "tst_hintedreads.moc"

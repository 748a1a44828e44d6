// The digests that decide what is fetched and what is kept are MD5 as the
// service computes it, whichever implementation the build uses.

#include "box/FileDigest.h"
#include "box/Md5.h"
#include "tests/support/TestFiles.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

namespace {

QByteArray pattern(int size, int salt)
{
    // Qt::Uninitialized skips zero-filling because the loop writes every byte. The i >> 9 term
    // adds one for each 512-byte stretch, so those stretches differ. With salt 3, byte 0 is 3,
    // byte 256 is also 3, and byte 512 is 4.
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        out[i] = char((i * 131 + salt + (i >> 9)) & 0xff);
    return out;
}

QByteArray qtMd5(const QByteArray &bytes)
{
    // Qt's own MD5 is the reference that Md5 and FileDigest must match byte for byte.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

} // namespace

class TestMd5 : public QObject
{
    Q_OBJECT
private slots:
    void knownVectors_data()
    {
        // RFC 1321, appendix A.5.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("empty") << QByteArray() << QByteArray("d41d8cd98f00b204e9800998ecf8427e");
        QTest::newRow("a") << QByteArray("a") << QByteArray("0cc175b9c0f1b6a831c399e269772661");
        QTest::newRow("abc") << QByteArray("abc") << QByteArray("900150983cd24fb0d6963f7d28e17f72");
        QTest::newRow("message digest")
            << QByteArray("message digest") << QByteArray("f96b697d7cb7938d525a2f31aaf161d0");
        QTest::newRow("alphabet") << QByteArray("abcdefghijklmnopqrstuvwxyz")
                                  << QByteArray("c3fcd3d76192e4007dfb496cca67e13b");
        QTest::newRow("letters and digits")
            << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
            << QByteArray("d174ab98d277d9f5a5611c2c9f419d9f");
        QTest::newRow("eighty digits") << QByteArray("1234567890").repeated(8)
                                       << QByteArray("57edf4a22be3c955ac49da2e2107b67a");
    }

    void knownVectors()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, digest);
        // The one-shot hash is compared as lowercase hex, the form the vectors are written in.
        QCOMPARE(Md5::hash(input).toHex(), digest);
        // Byte by byte, and asked twice.
        Md5 md5;
        // Feeding one byte at a time makes every 64-byte block build up across calls. The empty
        // row adds nothing, so result() must then give the digest of no data.
        for (char c : input)
            md5.addData(&c, 1);
        QCOMPARE(md5.result().toHex(), digest);
        // Asking a second time checks that result() does not pad or finish the state twice.
        QCOMPARE(md5.result().toHex(), digest);
    }

    void sameAsQtInAnyPieces_data()
    {
        // Sizes around MD5's 64-byte blocks and its padding, and large ones;
        // fed whole and in uneven pieces.
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("piece");
        // Byte-sized pieces on the 3 MiB input would be slow, so sizes above 100000 run only whole
        // or with pieces larger than 64. 3 << 20 gets pieces 0 and 4099; every smaller size gets
        // all five.
        for (int size : {55, 56, 63, 64, 65, 119, 120, 128, 100000, 3 << 20})
            for (int piece : {0, 1, 7, 64, 4099})
                if (piece == 0 || size <= 100000 || piece > 64)
                    QTest::addRow("%d bytes, pieces of %d", size, piece) << size << piece;
    }

    void sameAsQtInAnyPieces()
    {
        QFETCH(int, size);
        QFETCH(int, piece);
        // Using the size as the salt gives each size its own content.
        const QByteArray data = pattern(size, size);
        Md5 md5;
        if (piece == 0) {
            md5.addData(data);
        } else {
            // The last piece is whatever remains: 55 bytes in pieces of 7 go as seven 7s and then
            // one 6.
            for (int at = 0; at < size; at += piece)
                md5.addData(data.constData() + at, qMin(piece, size - at));
        }
        QCOMPARE(md5.result().toHex(), qtMd5(data).toHex());
    }

    void filesOnTheBox_data()
    {
        // Around the fast digest's window [0x40000, 0x60000).
        QTest::addColumn<int>("size");
        for (int size :
             {0, 1, 0x40000 - 1, 0x40000, 0x40001, 0x60000 - 1, 0x60000, 0x60001, 5000000})
            QTest::addRow("%d bytes", size) << size;
    }

    void filesOnTheBox()
    {
        QFETCH(int, size);
        QTemporaryDir dir;
        const QString path = dir.filePath("S.SMP");
        const QByteArray data = pattern(size, 3);
        QVERIFY(TestFiles::put(path, data));

        // Starting at -1 makes the next check fail unless full() writes the number of bytes it
        // read.
        qint64 seen = -1;
        QCOMPARE(FileDigest::full(path, &seen).toHex(), qtMd5(data).toHex());
        QCOMPARE(seen, qint64(size));
        // QByteArray::mid clips to the data. A file ending inside the window compares against only
        // its bytes there, and one not reaching fastOffset compares against the digest of nothing.
        const QByteArray window =
            data.mid(FileDigest::fastOffset, FileDigest::fastThreshold - FileDigest::fastOffset);
        QCOMPARE(FileDigest::fast(path).toHex(), qtMd5(window).toHex());

        // A removal's check that is stopped reads no further and matches
        // nothing; one not stopped reads it all.
        std::atomic_bool stop{false};
        // A stop flag that is given but still false must not change the result: the whole file is
        // read.
        QCOMPARE(FileDigest::full(path, nullptr, &stop).toHex(), qtMd5(data).toHex());
        stop = true;
        // With the flag already set before the call, full() returns an empty digest.
        QVERIFY(FileDigest::full(path, nullptr, &stop).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMd5)
#include "tst_md5.moc"

// The embedded pictures and fonts: every file the documents name, at its
// pixel size, and fonts that can write both languages.

#include <QFile>
#include <QImageReader>
#include <QRawFont>
#include <QtTest>

class TestAssets : public QObject
{
    Q_OBJECT
private slots:
    // Each row names a picture under :/images, the exact pixel size it must have, and whether it
    // must be fully opaque. Only the background is marked opaque, so every other picture needs at
    // least one fully transparent pixel.
    void pictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("opaque");
        QTest::newRow("background") << "background.png" << QSize(1024, 768) << true;
        QTest::newRow("product logo") << "logo-fablemoor.png" << QSize(318, 318) << false;
        QTest::newRow("maker logo") << "logo-tarnwick.png" << QSize(136, 48) << false;
        QTest::newRow("good") << "good.png" << QSize(138, 138) << false;
        QTest::newRow("bad") << "bad.png" << QSize(138, 138) << false;
        QTest::newRow("connect") << "connect.png" << QSize(563, 149) << false;
        QTest::newRow("close") << "close.png" << QSize(22, 22) << false;
        QTest::newRow("check") << "check.png" << QSize(11, 11) << false;
        QTest::newRow("all on the box") << "on-box-all.png" << QSize(20, 20) << false;
        QTest::newRow("some on the box") << "on-box-some.png" << QSize(20, 20) << false;
        QTest::newRow("none on the box") << "on-box-none.png" << QSize(20, 20) << false;
        QTest::newRow("synchronise icon") << "synchronizes.png" << QSize(28, 28) << false;
        QTest::newRow("side picture") << "device-and-computer.png" << QSize(151, 156) << false;
        QTest::newRow("custom title") << "vad-areri.png" << QSize(151, 44) << false;
        QTest::newRow("custom title, Greek") << "vad-areri-el.png" << QSize(151, 44) << false;
        QTest::newRow("grid title") << "my-stories.png" << QSize(250, 44) << false;
        QTest::newRow("grid title, Greek") << "my-stories-el.png" << QSize(250, 44) << false;
        QTest::newRow("initial custom character") << "loading.png" << QSize(90, 90) << false;
    }

    void pictures()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(bool, opaque);
        QImageReader reader(":/images/" + name);
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage image = reader.read();
        // If the read fails, the reader's error text becomes the failure message.
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.size(), size);
        // Something is drawn, and pictures laid over other things let them
        // show through around the drawing.
        int transparent = 0;
        // Sums every pixel's alpha, 0 to 255, over the whole picture.
        qint64 ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const int a = qAlpha(image.pixel(x, y));
                transparent += a == 0;
                ink += a;
            }
        // ink / 255 is the number of fully opaque pixels' worth of drawing, and it must exceed one
        // row's width. For the 22 by 22 close picture, the alpha must sum to at least 23 × 255 =
        // 5865, so a blank picture fails.
        QVERIFY(ink / 255 > image.width());
        // A picture marked opaque must have no pixel with alpha 0, and any other picture must have
        // at least one.
        QCOMPARE(transparent == 0, opaque);
    }

    void loadingAnimationLoops()
    {
        QImageReader reader(":/images/loading.gif");
        QCOMPARE(reader.format(), QByteArray("gif"));
        QVERIFY(reader.supportsAnimation());
        QVERIFY(reader.imageCount() >= 8);
        // In Qt a loop count of -1 means the animation repeats forever.
        QCOMPARE(reader.loopCount(), -1);
        QVector<QImage> frames;
        // Each read moves on to the next frame. Every frame must be 138 by 138 and have a positive
        // delay, so none is shown for zero time.
        while (reader.canRead()) {
            frames.append(reader.read());
            QCOMPARE(frames.last().size(), QSize(138, 138));
            QVERIFY(reader.nextImageDelay() > 0);
        }
        QCOMPARE(frames.size(), reader.imageCount());
        // Comparing the first frame with the one halfway through checks that the frames really
        // change.
        QVERIFY(frames.first() != frames.at(frames.size() / 2));
        // Transparent around the ring, so it sits on any background.
        QCOMPARE(qAlpha(frames.first().pixel(2, 2)), 0);
    }

    void fonts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("licence");
        // Each row pairs an embedded font with the licence file that must sit in the source tree's
        // fonts folder. The two Roboto-licensed fonts share one file.
        QTest::newRow("script") << "OrvaFontScriptPro.ttf"
                                << "OrvaFontScriptPro.LICENSE.txt";
        QTest::newRow("condensed semibold") << "OrvaFontCondPro-Semibold.ttf"
                                            << "Roboto.LICENSE.txt";
        QTest::newRow("regular") << "OrvaFontPro-Regular.ttf"
                                 << "Roboto.LICENSE.txt";
    }

    void fonts()
    {
        QFETCH(QString, file);
        QFETCH(QString, licence);
        QFile embedded(":/fonts/" + file);
        QVERIFY(embedded.open(QIODevice::ReadOnly));
        const QRawFont font(embedded.readAll(), 24);
        QVERIFY(font.isValid());
        // Every letter of both alphabets, with the Greek accents, and the
        // punctuation of the interface's texts.
        const QString needed =
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.,!?()-'"
                           "ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩαβγδεζηθικλμνξοπρστυφχψωςάέήίόύώΆΈΉΊΌΎΏϊϋΐΰ");
        // Missing characters are collected before the check, so the failure message lists every
        // gap at once rather than only the first.
        QString missing;
        for (const QChar c : needed)
            if (!font.supportsCharacter(c))
                missing += c;
        QVERIFY2(missing.isEmpty(), qPrintable(file + " lacks " + missing));

        // The licence file is checked only when this variable names the source directory. With it
        // unset, only the character check applies.
        const QString sourceDir = qEnvironmentVariable("FABLEMOOR_SOURCE_DIR");
        if (!sourceDir.isEmpty())
            QVERIFY2(QFile::exists(sourceDir + "/fonts/" + licence), qPrintable(licence));
    }
};

QTEST_MAIN(TestAssets)
#include "tst_assets.moc"

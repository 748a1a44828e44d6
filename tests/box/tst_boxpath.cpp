/*
 * Table-driven checks of BoxPath, each data slot feeding rows to the test slot of the same name.
 * filePath joins a box root and a relative folder path with ".SMP", or gives an empty string when
 * it refuses, and isSafeLocation must agree with it. temporaryName and temporaryPath give a
 * part-file name that ends in a suffix and fits the name limits in both UTF-16 units and UTF-8
 * bytes. isInside says whether a path lies strictly below a root.
 */
#include "box/BoxPath.h"

#include <QtTest>

class TestBoxPath : public QObject
{
    Q_OBJECT
private slots:
    // Each row is a root, a folder path relative to it, and the full path filePath should build
    // from them.
    void filePath_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("expected"); // empty: refused

        // Accepted, built by plain concatenation.
        QTest::newRow("drive root keeps its doubled separator") << "E:/"
                                                                << "A/B"
                                                                << "E://A/B.SMP";
        QTest::newRow("mount point") << "/media/box"
                                     << "STORIES/C01/S001"
                                     << "/media/box/STORIES/C01/S001.SMP";
        QTest::newRow("single segment") << "/media/box"
                                        << "S"
                                        << "/media/box/S.SMP";
        QTest::newRow("dots and blanks inside names") << "/media/box"
                                                      << "A b.c/d e"
                                                      << "/media/box/A b.c/d e.SMP";
        QTest::newRow("non-ASCII letters") << "/media/box" << QString::fromUtf8("Ιστορίες/Α")
                                           << QString::fromUtf8("/media/box/Ιστορίες/Α.SMP");
        QTest::newRow("device name as part of a longer name") << "/media/box"
                                                              << "CONSOLE/COM10"
                                                              << "/media/box/CONSOLE/COM10.SMP";

        // Names as long as FAT holds them, and one unit longer.
        const QString segment255(255, QLatin1Char('f'));
        // With ".SMP" this makes exactly 255 units, so one more 'n' gives 256 and is refused.
        const QString name251(251, QLatin1Char('n'));
        QTest::newRow("folder of 255 units") << "/media/box" << segment255 + "/A"
                                             << "/media/box/" + segment255 + "/A.SMP";
        QTest::newRow("file name of 255 units with its extension")
            << "/media/box"
            << "A/" + name251 << "/media/box/A/" + name251 + ".SMP";
        // 245 plus the four units of ".SMP" is 249, well inside the limit.
        QTest::newRow("a 245-character segment")
            << "/media/box" << QString(245, 'x') << "/media/box/" + QString(245, 'x') + ".SMP";
        QTest::newRow("refuses a folder of 256 units") << "/media/box" << segment255 + "f/A"
                                                       << "";
        QTest::newRow("refuses a 256-character segment") << "/media/box" << QString(256, 'x') << "";
        QTest::newRow("refuses a file name of 256 units with its extension") << "/media/box"
                                                                             << "A/" + name251 + "n"
                                                                             << "";

        // Refused.
        const QStringList refused = {
            "",    "/x",  "\\x",   "C:/x",   "C:x",      "../x",     "A/../../x", "A/..", "..",
            ".",   "./A", "A//B",  "A/",     "A\\B",     "A:B",      "A<B",       "A>B",  "A\"B",
            "A|B", "A?B", "A*B",   "A\tB",   "A\nB",     "A\x1f",    "A. /B",     "A./B", "A /B",
            "B.",  "CON", "A/nul", "Com1/B", "LPT9.txt", "aux .x/B",
        };
        // Row tags are percent-encoded so that separators and control characters in the refused
        // paths still give printable, distinct names.
        for (const QString &dir : refused)
            QTest::newRow(qPrintable("refuses " + dir.toUtf8().toPercentEncoding()))
                << "/media/box" << dir << "";
        // The length is passed explicitly so the embedded NUL stays in the string.
        QTest::newRow("refuses NUL") << "/media/box" << QString::fromUtf16(u"A\u0000B", 3) << "";
        // The two no-box rows have a valid folder path, so only the root makes filePath refuse
        // them.
        QTest::newRow("no box: no root") << ""
                                         << "A/B"
                                         << "";
        QTest::newRow("no box: relative root") << "box"
                                               << "A/B"
                                               << "";
    }

    void filePath()
    {
        QFETCH(QString, root);
        QFETCH(QString, dir);
        QFETCH(QString, expected);
        // In the follow-up check, the no-box rows expect isSafeLocation true despite the empty
        // path: root "box" with "A/B" builds nothing, yet "A/B" is a safe location.
        QCOMPARE(BoxPath::filePath(root, dir), expected);
        // Only the extension makes that safe location's file name too long.
        if (dir.section('/', -1) != QString(252, 'n'))
            QCOMPARE(BoxPath::isSafeLocation(dir),
                     !expected.isEmpty() || root.isEmpty() || root == "box");
    }

    void temporaryName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shortened");

        QTest::newRow("short") << "S001.SMP" << false;
        // The suffix in the test is 15 units, so 240 + 15 = 255 fits exactly and 241 gives 256.
        QTest::newRow("fits with the suffix, exactly") << QString(240, 'a') << false;
        QTest::newRow("one unit too long with the suffix") << QString(241, 'a') << true;
        // 245 + 4 + 15 = 264 units, past 255, so it must be shortened.
        QTest::newRow("a 245-character segment") << QString(245, 'x') + ".SMP" << true;
        // 251 + 4 = 255 units already, so any suffix forces shortening.
        QTest::newRow("255 units") << QString(251, 'n') + ".SMP" << true;
        // 120 two-byte letters fit in 255 units but not in 255 bytes with the suffix.
        QTest::newRow("Greek, too long in bytes") << QString(120, QChar(0x3b1)) + ".SMP" << true;
        // A pair of surrogates at the place where the name is cut.
        QString pairs;
        // The string grows by whole repeats until it reaches at least 250 units.
        while (pairs.size() < 250)
            pairs += QString::fromUtf8("ð»");
        QTest::newRow("surrogate pairs") << pairs + ".SMP" << true;
    }

    void temporaryName()
    {
        QFETCH(QString, name);
        QFETCH(bool, shortened);
        const QString suffix = QStringLiteral(".fablemoor-part");
        const QString temp = BoxPath::temporaryName(name, suffix);

        // It fits wherever the name fits, ends in the suffix, and stays in
        // the folder.
        QVERIFY(temp.endsWith(suffix));
        // The unit limit and the byte limit are checked separately, since a name of two-byte
        // letters can pass the first and fail the second, e.g. 124 units but 244 bytes before the
        // suffix.
        QVERIFY2(temp.size() <= BoxPath::maxNameLength, qPrintable(QString::number(temp.size())));
        QVERIFY(temp.toUtf8().size() <= 255);
        QVERIFY(!temp.contains('/'));
        // An unshortened name must be exactly the name followed by the suffix.
        QCOMPARE(temp == name + suffix, !shortened);
        // Whole characters only: it survives a trip through UTF-8.
        QCOMPARE(QString::fromUtf8(temp.toUtf8()), temp);
        // temporaryPath applies the same naming to the last component only and keeps the folder
        // part unchanged.
        QCOMPARE(BoxPath::temporaryPath("/media/box/A/" + name, suffix), "/media/box/A/" + temp);
        // Names alike up to the cut get temporary names of their own.
        if (shortened) {
            // A unit near the end is changed, so two long names that share a prefix must still map
            // to different temporary names; cutting both to the same length alone would not tell
            // them apart.
            QString other = name;
            other[other.size() - 5] = QLatin1Char('z');
            QVERIFY(BoxPath::temporaryName(other, suffix) != temp);
        }
    }

    // Rows cover separators at the root's end, the root itself, and ".." steps.
    // "/media/box/A/../../etc/x" resolves to "/media/etc/x", which is outside.
    void isInside_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inside");

        QTest::newRow("below") << "/media/box"
                               << "/media/box/A.SMP" << true;
        // The doubled separator that filePath builds for a drive root must still count as inside.
        QTest::newRow("doubled separator") << "E:/"
                                           << "E://A/B.SMP" << true;
        QTest::newRow("root with trailing slash") << "/media/box/"
                                                  << "/media/box/A" << true;
        QTest::newRow("the root itself") << "/media/box"
                                         << "/media/box" << false;
        // "/media/boxer" starts with the string "/media/box", so a correct result needs the match
        // to end at a separator.
        QTest::newRow("sibling with the same prefix") << "/media/box"
                                                      << "/media/boxer/A" << false;
        QTest::newRow("climbing out") << "/media/box"
                                      << "/media/box/A/../../etc/x" << false;
        QTest::newRow("elsewhere") << "/media/box"
                                   << "/etc/passwd" << false;
    }

    void isInside()
    {
        QFETCH(QString, root);
        QFETCH(QString, path);
        QFETCH(bool, inside);
        QCOMPARE(BoxPath::isInside(root, path), inside);
    }
};

// Runs every slot in declaration order, each data slot before its test, without a GUI application.
QTEST_GUILESS_MAIN(TestBoxPath)
#include "tst_boxpath.moc"

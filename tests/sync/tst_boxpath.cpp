/*
 * Data-driven Qt tests of BoxPath. filePath joins a box root and a relative directory into a
 * ".SMP" file path, or gives an empty string when it refuses either part. isSafeLocation is
 * checked against the same rows and must agree with filePath except where only the root caused the
 * refusal. isInside is checked to accept only paths strictly below a root after ".." segments are
 * resolved.
 */
#include "sync/BoxPath.h"

#include <QtTest>

class TestBoxPath : public QObject
{
    Q_OBJECT
private slots:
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
        // Reserved device names are refused in any letter case, as a later segment and with an
        // extension ("Com1/B", "LPT9.txt" below), but COM10 and CONSOLE are longer names and pass.
        QTest::newRow("device name as part of a longer name") << "/media/box"
                                                              << "CONSOLE/COM10"
                                                              << "/media/box/CONSOLE/COM10.SMP";

        // Refused.
        const QStringList refused = {
            "",    "/x",  "\\x",   "C:/x",   "C:x",      "../x",     "A/../../x", "A/..", "..",
            ".",   "./A", "A//B",  "A/",     "A\\B",     "A:B",      "A<B",       "A>B",  "A\"B",
            "A|B", "A?B", "A*B",   "A\tB",   "A\nB",     "A\x1f",    "A. /B",     "A./B", "A /B",
            "B.",  "CON", "A/nul", "Com1/B", "LPT9.txt", "aux .x/B",
        };
        // Each row is named by the entry's percent-encoded UTF-8, so the empty entry, blanks and
        // control characters still give distinct printable names. The root is a valid mount point,
        // so only the directory can cause the refusal.
        for (const QString &dir : refused)
            QTest::newRow(qPrintable("refuses " + dir.toUtf8().toPercentEncoding()))
                << "/media/box" << dir << "";
        // Built with an explicit length of three because a plain char literal would end at the
        // embedded NUL when converted to QString.
        QTest::newRow("refuses NUL") << "/media/box" << QString::fromUtf16(u"A\u0000B", 3) << "";
        // In these two rows the directory is valid and the refusal comes from the root alone,
        // either empty or relative.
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
        QCOMPARE(BoxPath::filePath(root, dir), expected);
        // isSafeLocation sees only the directory, so it must be true wherever filePath accepted,
        // and also for the two root-only refusals. For example, "no box: relative root" expects an
        // empty path but root "box", so it expects true.
        QCOMPARE(BoxPath::isSafeLocation(dir),
                 !expected.isEmpty() || root.isEmpty() || root == "box");
    }

    void isInside_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inside");

        QTest::newRow("below") << "/media/box"
                               << "/media/box/A.SMP" << true;
        // A path in the form filePath builds for a drive root must still count as inside that
        // root.
        QTest::newRow("doubled separator") << "E:/"
                                           << "E://A/B.SMP" << true;
        QTest::newRow("root with trailing slash") << "/media/box/"
                                                  << "/media/box/A" << true;
        // Inside means strictly below, so the root itself is outside.
        QTest::newRow("the root itself") << "/media/box"
                                         << "/media/box" << false;
        // A shared string prefix is not enough: "/media/boxer" begins with "/media/box" but is a
        // sibling.
        QTest::newRow("sibling with the same prefix") << "/media/box"
                                                      << "/media/boxer/A" << false;
        // The path is judged after resolving "..", which here gives "/media/etc/x".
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

QTEST_GUILESS_MAIN(TestBoxPath)
#include "tst_boxpath.moc"

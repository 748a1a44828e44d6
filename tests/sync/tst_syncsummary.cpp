// The line under a synchronisation's closing message, in English and Greek.
#include "sync/SyncSummary.h"
#include "tests/support/GreekCatalogue.h"

#include <QTranslator>
#include <QtTest>

using Groups = QVector<SyncSummary::Group>;
// Registers the vector of groups as a metatype so QTest::addColumn and QFETCH can carry it as one
// cell of a row.
Q_DECLARE_METATYPE(Groups)

class tst_SyncSummary : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void copied_data();
    void copied();
    void notCopied_data();
    void notCopied();
    void interrupted_data();
    void interrupted();

private:
    // Installs the Greek catalogue for "el", none for "en".
    void useLanguage(const QString &language);
    // One translator, loaded in initTestCase and installed or removed per row; QCoreApplication
    // keeps only its address while it is installed, so it must live as long as the test object.
    QTranslator m_greek;
};

void tst_SyncSummary::initTestCase()
{
    // A failed load stops the whole test with the catalogue path as the message, rather than
    // letting each Greek row fail on untranslated English text.
    QVERIFY2(GreekCatalogue::load(&m_greek), qPrintable(GreekCatalogue::path()));
}

void tst_SyncSummary::useLanguage(const QString &language)
{
    // Removed first so that an English row following a Greek one sees no catalogue; removing a
    // translator that is not installed just returns false.
    QCoreApplication::removeTranslator(&m_greek);
    if (language == "el")
        QCoreApplication::installTranslator(&m_greek);
}

void tst_SyncSummary::copied_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("characters");
    QTest::addColumn<int>("files");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("line");

    // Bytes are shown as decimal megabytes, 450e6 as 450 MB, and 72000 ms is split as 72 s, giving
    // 1 min 12 s.
    QTest::newRow("en") << "en" << 3 << 11 << qint64(450e6) << qint64(72000)
                        << QString::fromUtf8(
                               "3 characters · 11 files · 450 MB copied in 1 min 12 s");
    // 2.5e6 bytes is under 10 MB, so one decimal is kept; 4400 ms rounds to 4 s.
    QTest::newRow("en: one of each, small, seconds")
        << "en" << 1 << 1 << qint64(2.5e6) << qint64(4400)
        << QString::fromUtf8("1 character · 1 file · 2.5 MB copied in 4 s");
    // Files the service announced as empty, and a run shorter than a second.
    QTest::newRow("en: no bytes, no time")
        << "en" << 1 << 2 << qint64(0) << qint64(0)
        << QString::fromUtf8("1 character · 2 files · 0 MB copied in 1 s");
    // A file of no known character: the characters are left out.
    QTest::newRow("en: characters not known")
        << "en" << -1 << 11 << qint64(450e6) << qint64(120000)
        << QString::fromUtf8("11 files · 450 MB copied in 2 min");
    // Counts are grouped by the English locale; once hours appear, seconds are dropped: 3900000 ms
    // is 3900 s, giving 1 h 5 min.
    QTest::newRow("en: thousands, hours")
        << "en" << 12 << 1200 << qint64(4500e6) << qint64(3900000)
        << QString::fromUtf8("12 characters · 1,200 files · 4,500 MB copied in 1 h 5 min");
    // 9.96e6 bytes is under 10 MB, so it keeps one decimal and rounds to 10.0; 3600400 ms rounds
    // to 3600 s, and the zero minute part is left out.
    QTest::newRow("en: whole hour, seconds rounded")
        << "en" << 2 << 40 << qint64(9.96e6) << qint64(3600400)
        << QString::fromUtf8("2 characters · 40 files · 10.0 MB copied in 1 h");
    // Rounding comes before the split: 59600 ms becomes 60 s and reads as 1 min, not 59 or 60 s,
    // while 10e6 bytes, not under 10 MB, has no decimal.
    QTest::newRow("en: 59.6 s is a minute")
        << "en" << 2 << 3 << qint64(10e6) << qint64(59600)
        << QString::fromUtf8("2 characters · 3 files · 10 MB copied in 1 min");
    // Greek rows repeat the English numbers; only the words, the abbreviations and the separators
    // change, with a comma for decimals and a dot for thousands.
    QTest::newRow("el") << "el" << 3 << 11 << qint64(450e6) << qint64(72000)
                        << QString::fromUtf8(
                               "3 χαρακτήρες · 11 αρχεία · 450 MB αντιγράφηκαν σε 1 λεπ. 12 δευτ.");
    QTest::newRow("el: one of each, small, seconds")
        << "el" << 1 << 1 << qint64(2.5e6) << qint64(4400)
        << QString::fromUtf8("1 χαρακτήρας · 1 αρχείο · 2,5 MB αντιγράφηκαν σε 4 δευτ.");
    QTest::newRow("el: characters not known, whole minutes")
        << "el" << -1 << 2 << qint64(0) << qint64(180000)
        << QString::fromUtf8("2 αρχεία · 0 MB αντιγράφηκαν σε 3 λεπ.");
    QTest::newRow("el: thousands, hours")
        << "el" << 12 << 1200 << qint64(4500e6) << qint64(3900000)
        << QString::fromUtf8(
               "12 χαρακτήρες · 1.200 αρχεία · 4.500 MB αντιγράφηκαν σε 1 ώρ. 5 λεπ.");
    // 1e6 bytes is under 10 MB, so it reads 1,0 with the Greek decimal comma; 7200000 ms is
    // exactly 2 h.
    QTest::newRow("el: whole hours")
        << "el" << 2 << 2 << qint64(1e6) << qint64(7200000)
        << QString::fromUtf8("2 χαρακτήρες · 2 αρχεία · 1,0 MB αντιγράφηκαν σε 2 ώρ.");
}

void tst_SyncSummary::copied()
{
    QFETCH(QString, language);
    QFETCH(int, characters);
    QFETCH(int, files);
    QFETCH(qint64, bytes);
    QFETCH(qint64, ms);
    QFETCH(QString, line);
    // Words come through the installed translator and separators from the locale argument; each
    // row needs both set from its language column, as the Greek 1.200 and 2,5 show.
    useLanguage(language);
    QCOMPARE(SyncSummary::copied(characters, files, bytes, ms, SyncSummary::localeOf(language)),
             line);
}

void tst_SyncSummary::notCopied_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<Groups>("groups");
    QTest::addColumn<int>("others");
    QTest::addColumn<QString>("line");

    // Groups are ordered by file count, largest first, whatever order they arrive in.
    QTest::newRow("most files first")
        << "en" << Groups{{"Fox", 1}, {"Owl", 2}} << 0 << "Owl (2), Fox (1)";
    // Groups with equal counts stay in their given order, so the sort is stable.
    QTest::newRow("equals keep their order")
        << "en" << Groups{{"Fox", 1}, {"Owl", 1}, {"Bear", 1}} << 0 << "Fox (1), Owl (1), Bear (1)";
    QTest::newRow("one character") << "en" << Groups{{"Owl", 1}} << 0 << "Owl (1)";
    QTest::newRow("one unknown file") << "en" << Groups{{"Owl", 2}} << 1 << "Owl (2), 1 other file";
    QTest::newRow("el: unknown files") << "el" << Groups{{QString::fromUtf8("Κουκουβάγια"), 2}} << 3
                                       << QString::fromUtf8("Κουκουβάγια (2), 3 ακόμη αρχεία");
    QTest::newRow("el: one unknown file")
        << "el" << Groups{{"Owl", 2}} << 1 << QString::fromUtf8("Owl (2), 1 ακόμη αρχείο");
    // No file tied to a character: nothing worth a line.
    QTest::newRow("only unknown files") << "en" << Groups{} << 3 << "";
    QTest::newRow("nothing") << "en" << Groups{} << 0 << "";
    // Past four names the rest are counted with the unknown files.
    QTest::newRow("many characters")
        << "en" << Groups{{"A", 1}, {"B", 3}, {"C", 1}, {"D", 2}, {"E", 1}, {"F", 2}} << 1
        << "B (3), D (2), F (2), A (1), 3 other files";
    // In the row above, the four largest groups, B, D, F and A, are named; C and E, one file each,
    // join the one unknown file to make 3.
    QTest::newRow("el: thousands") << "el" << Groups{{"Owl", 1200}} << 0 << "Owl (1.200)";
    // Both the counts in parentheses and the trailing count get the locale's thousands separator.
    QTest::newRow("en: thousands")
        << "en" << Groups{{"Owl", 1200}} << 1500 << "Owl (1,200), 1,500 other files";
    // A group without a title or a file says nothing.
    QTest::newRow("empty groups dropped")
        << "en" << Groups{{"", 2}, {"Owl", 0}, {"Fox", 1}} << 0 << "Fox (1)";
}

void tst_SyncSummary::notCopied()
{
    QFETCH(QString, language);
    QFETCH(Groups, groups);
    QFETCH(int, others);
    QFETCH(QString, line);
    useLanguage(language);
    QCOMPARE(SyncSummary::notCopied(groups, others, SyncSummary::localeOf(language)), line);
}

void tst_SyncSummary::interrupted_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("copied");
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("line");

    // The verb follows the number copied, not the total: 5 "were", 1 "was".
    QTest::newRow("en") << "en" << 5 << 11
                        << "5 of 11 files were copied; the rest will be copied next time";
    QTest::newRow("en: one copied")
        << "en" << 1 << 11 << "1 of 11 files was copied; the rest will be copied next time";
    // No file copied, and a single file not copied, each get their own sentence with no mention of
    // "the rest".
    QTest::newRow("en: none copied")
        << "en" << 0 << 11 << "None of the 11 files were copied; they will be copied next time";
    QTest::newRow("en: the only file not copied")
        << "en" << 0 << 1 << "The file was not copied; it will be copied next time";
    QTest::newRow("en: thousands")
        << "en" << 1200 << 1500
        << "1,200 of 1,500 files were copied; the rest will be copied next time";
    // Nothing to say of a run with every file copied, or none to copy.
    QTest::newRow("all copied") << "en" << 11 << 11 << "";
    QTest::newRow("no files") << "en" << 0 << 0 << "";
    QTest::newRow("el") << "el" << 5 << 11
                        << QString::fromUtf8("Αντιγράφηκαν 5 από 11 αρχεία, τα υπόλοιπα θα "
                                             "αντιγραφούν την επόμενη φορά");
    // The Greek verb is singular for one copied file, even out of 1500.
    QTest::newRow("el: one copied")
        << "el" << 1 << 1500
        << QString::fromUtf8(
               "Αντιγράφηκε 1 από 1.500 αρχεία, τα υπόλοιπα θα αντιγραφούν την επόμενη φορά");
    QTest::newRow("el: none copied")
        << "el" << 0 << 11
        << QString::fromUtf8(
               "Κανένα από τα 11 αρχεία δεν αντιγράφηκε, θα αντιγραφούν την επόμενη φορά");
    QTest::newRow("el: the only file not copied")
        << "el" << 0 << 1
        << QString::fromUtf8("Το αρχείο δεν αντιγράφηκε, θα αντιγραφεί την επόμενη φορά");
}

void tst_SyncSummary::interrupted()
{
    QFETCH(QString, language);
    QFETCH(int, copied);
    QFETCH(int, files);
    QFETCH(QString, line);
    useLanguage(language);
    QCOMPARE(SyncSummary::interrupted(copied, files, SyncSummary::localeOf(language)), line);
}

QTEST_GUILESS_MAIN(tst_SyncSummary)
#include "tst_syncsummary.moc"

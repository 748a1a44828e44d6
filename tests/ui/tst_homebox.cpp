// What the home page shows of the box: the badge of each tile, the removal
// of a character's stories and the room texts.

#include "tests/ui/HomePageFixture.h"

#include <QtTest>

class TestHomeBox : public QObject, HomePageFixture
{
    Q_OBJECT

private slots:
    void cleanup() { stop(); }

    void boxBadgeFollowsTheRow_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("not known") << "";
        QTest::newRow("all") << "all";
        QTest::newRow("some") << "some";
        QTest::newRow("none") << "none";
    }

    void boxBadgeFollowsTheRow()
    {
        QFETCH(QString, state);
        QVector<StandInCharacterModel::Row> rows = sixRows();
        rows[1].boxState = state;
        rows[1].filtered = true;
        start(rows);
        QQuickItem *badge = inTile(tile(1), "boxBadge");
        QCOMPARE(badge->isVisible(), !state.isEmpty());
        if (!state.isEmpty()) {
            QCOMPARE(shownSource(badge), QUrl("qrc:/images/on-box-" + state + ".png"));
            QTRY_COMPARE(badge->property("status").toInt(), 1 /* Ready */);
            QCOMPARE(badge->mapRectToScene(QRectF(0, 0, badge->width(), badge->height())),
                     QRectF(237 + 153 + 102, 263 + 8, 20, 20));
        }
        // Readable without a legend: a tooltip in words, shown on hover.
        QObject *tip = tile(1)->findChild<QObject *>("boxBadgeToolTip");
        QVERIFY(tip);
        const QMap<QString, QString> words{
            {"all", "All of this character's stories are on the box"},
            {"some", "Some of this character's stories are on the box"},
            {"none", "None of this character's stories are on the box"}};
        QCOMPARE(tip->property("text").toString(), words.value(state));
        QVERIFY(!tip->property("visible").toBool());
        tip->setProperty("hovered", true);
        QTRY_COMPARE(tip->property("visible").toBool(), !state.isEmpty());
        tip->setProperty("hovered", false);
        // The selection marker is left as it is.
        QVERIFY(inTile(tile(1), "rectangle2")->isVisible());
        QVERIFY(!inTile(tile(0), "boxBadge")->isVisible());
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }

    // The removal confirmation: the name, the count and the room it frees;
    // Escape, the close button and "Cancel" each leave it without removing.
    void removalConfirmationCancels_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("close button") << "removeClose";
        QTest::newRow("Cancel") << "removeCancel";
    }

    void removalConfirmationCancels()
    {
        QFETCH(QString, how);
        start(sixRows());
        QObject *confirm = tile(0)->findChild<QObject *>("removeFromBox");
        QVERIFY(confirm);
        confirm->setProperty("characterName", "Fox");
        confirm->setProperty("files", 4);
        confirm->setProperty("bytes", 12.7e6);
        QVERIFY(QMetaObject::invokeMethod(confirm, "open"));
        QTRY_VERIFY(confirm->property("opened").toBool());
        QQuickItem *panel = confirm->findChild<QQuickItem *>("removeFromBoxPanel");
        QVERIFY(panel);
        QCOMPARE(panel->property("messageText").toString(),
                 "Fox: 4 file(s), 12" + QString(QChar(0xa0)) + "MB of room freed on the box");
        if (how == "Escape") {
            QTest::keyClick(h->window(), Qt::Key_Escape);
        } else {
            QQuickItem *button = confirm->findChild<QQuickItem *>(how);
            QVERIFY(button);
            h->click(button);
        }
        QTRY_VERIFY(!confirm->property("visible").toBool());
        QVERIFY(!confirm->property("removing").toBool());
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }

    void roomTexts_data()
    {
        // Bytes free and missing as the native side sets them; the texts in
        // the language's number format (the Greek catalogue is not loaded
        // here, so the words stay English). Empty: the text is hidden.
        QTest::addColumn<QString>("language");
        QTest::addColumn<double>("free");
        QTest::addColumn<double>("missing");
        QTest::addColumn<QString>("freeText");
        QTest::addColumn<QString>("missingText");
        const QString nbsp = QStringLiteral("\u00a0");
        QTest::newRow("no box") << "en" << -1.0 << 0.0 << ""
                                << "";
        QTest::newRow("English") << "en" << 1.23e9 << 3.5e8 << "1.2" + nbsp + "GB free"
                                 << "Needs 350" + nbsp + "MB more room on the box";
        QTest::newRow("Greek number format")
            << "el" << 1.23e9 << 12.34e9 << "1,2" + nbsp + "GB free"
            << "Needs 12,4" + nbsp + "GB more room on the box";
        QTest::newRow("free rounds down, missing up")
            << "en" << 1.29e9 << 1.21e9 << "1.2" + nbsp + "GB free"
            << "Needs 1.3" + nbsp + "GB more room on the box";
        QTest::newRow("just below a gigabyte")
            << "en" << 999.9e6 << 999.5e6 << "999" + nbsp + "MB free"
            << "Needs 1.0" + nbsp + "GB more room on the box";
        QTest::newRow("one byte short, an empty box")
            << "en" << 0.0 << 1.0 << "0" + nbsp + "MB free"
            << "Needs 1" + nbsp + "MB more room on the box";
        QTest::newRow("it fits") << "el" << 5e8 << 0.0 << "500" + nbsp + "MB free"
                                 << "";
    }

    void roomTexts()
    {
        QFETCH(QString, language);
        QFETCH(double, free);
        QFETCH(double, missing);
        QFETCH(QString, freeText);
        QFETCH(QString, missingText);
        start({});
        h->root()->setProperty("selectedLanguage", language);
        h->root()->setProperty("boxFreeSpace", free);
        h->root()->setProperty("boxMissingSpace", missing);
        QQuickItem *freeItem = formItem("side_free_space");
        QQuickItem *missingItem = formItem("side_room_needed");
        QCOMPARE(freeItem->isVisible(), !freeText.isEmpty());
        QCOMPARE(missingItem->isVisible(), !missingText.isEmpty());
        if (!freeText.isEmpty())
            QCOMPARE(freeItem->property("text").toString(), freeText);
        if (!missingText.isEmpty())
            QCOMPARE(missingItem->property("text").toString(), missingText);
        // Each text on a chip of its own, legible: at least 4.5:1.
        const QList<QPair<QQuickItem *, QQuickItem *>> chips{
            {freeItem, formItem("side_free_space_chip")},
            {missingItem, formItem("side_room_needed_chip")}};
        for (const auto &chip : chips) {
            QCOMPARE(chip.second->isVisible(), chip.first->isVisible());
            const double ratio = contrast(chip.first->property("color").value<QColor>(),
                                          chip.second->property("color").value<QColor>());
            QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
            QVERIFY(chip.second
                        ->mapRectToScene(QRectF(0, 0, chip.second->width(), chip.second->height()))
                        .contains(chip.first->mapRectToScene(
                            QRectF(0, 0, chip.first->width(), chip.first->height()))));
        }
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }
};

QTEST_MAIN(TestHomeBox)
#include "tst_homebox.moc"

// The buttons and pictures around the home page's grid: what they call,
// where they sit, their hover highlight, the language labels and the title
// pictures.

#include "tests/ui/HomePageFixture.h"

#include <QtTest>

class TestHomeButtons : public QObject, HomePageFixture
{
    Q_OBJECT

private slots:
    void cleanup() { stop(); }

    void buttonsCallTheNativeSide_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("calls");
        for (int rows : {0, 6}) {
            const QByteArray suffix = rows ? " (six rows)" : " (empty grid)";
            QTest::newRow("select all" + suffix)
                << rows << "selectAll" << QStringList{"characterModel.filterAllElements()"};
            QTest::newRow("synchronise" + suffix)
                << rows << "synchronize" << QStringList{"userActions.verifySelected()"};
        }
        QTest::newRow("English") << 6 << "english" << QStringList{"translator.translate(en)"};
        QTest::newRow("Greek") << 6 << "greek" << QStringList{"translator.translate(el)"};
    }

    void buttonsCallTheNativeSide()
    {
        QFETCH(int, rows);
        QFETCH(QString, button);
        QFETCH(QStringList, calls);
        start(sixRows().mid(0, rows));
        h->click(exported(button.toUtf8().constData()));
        QCOMPARE(h->log().calls(), calls);
    }

    void buttonsSitWhereTheCanvasSays_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QRectF>("box");
        QTest::newRow("select all") << "selectAll" << QRectF(849, 411, 130, 41);
        QTest::newRow("synchronise") << "synchronize" << QRectF(815, 528, 164, 130);
        QTest::newRow("English") << "english" << QRectF(855, 6, 70, 40);
        QTest::newRow("Greek") << "greek" << QRectF(927, 6, 70, 40);
        QTest::newRow("code field") << "textInput" << QRectF(389 + 30, 600, 195, 58);
    }

    void buttonsSitWhereTheCanvasSays()
    {
        QFETCH(QString, button);
        QFETCH(QRectF, box);
        start({});
        QQuickItem *item = exported(button.toUtf8().constData());
        QCOMPARE(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())), box);
    }

    void hoverHighlights_data()
    {
        // The button is an id of the home form, or of the second tile when
        // inTile is set; the expression is evaluated in the same document.
        QTest::addColumn<bool>("inTile");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("hovered");
        QTest::newRow("tile") << true << "button"
                              << "characterBackground.color + ''"
                              << "#ffffff"
                              << "#f5f5f5";
        QTest::newRow("select all") << false << "selectAll"
                                    << "rectangle5.color + ''"
                                    << "#ffffff"
                                    << "#f5f5f5";
        QTest::newRow("English") << false << "english"
                                 << "rectangle6.visible + ''"
                                 << "false"
                                 << "true";
        QTest::newRow("Greek") << false << "greek"
                               << "rectangle7.visible + ''"
                               << "false"
                               << "true";
    }

    void hoverHighlights()
    {
        QFETCH(bool, inTile);
        QFETCH(QString, button);
        QFETCH(QString, expression);
        QFETCH(QString, normal);
        QFETCH(QString, hovered);
        start(sixRows());
        QObject *scope =
            inTile ? tile(1)->property("button").value<QObject *>() : exported("english");
        QQuickItem *target = MainWindowHarness::itemIn(scope, button);
        QVERIFY(target);
        const QPoint away(600, 700);
        h->hover(away);
        QCOMPARE(MainWindowHarness::evaluateIn(scope, expression).toString(), normal);
        h->hover(MainWindowHarness::centreOf(target));
        QTRY_COMPARE(MainWindowHarness::evaluateIn(scope, expression).toString(), hovered);
        h->hover(away);
        QTRY_COMPARE(MainWindowHarness::evaluateIn(scope, expression).toString(), normal);
    }

    void languageLabelsFollowTheAppliedLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QColor>("english");
        QTest::addColumn<QColor>("greek");
        const QColor dark("#0f5281"), white("#ffffff");
        QTest::newRow("en") << "en" << dark << white;
        QTest::newRow("el") << "el" << white << dark;
        QTest::newRow("unknown code") << "fr" << white << white;
    }

    void languageLabelsFollowTheAppliedLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QColor, english);
        QFETCH(QColor, greek);
        start({});
        // A click alone changes nothing: only the applied language counts.
        h->root()->setProperty("selectedLanguage", language == "el" ? "en" : "el");
        h->click(exported(language == "el" ? "greek" : "english"));
        h->root()->setProperty("selectedLanguage", language);
        QCOMPARE(formItem("english_text")->property("color").value<QColor>(), english);
        QCOMPARE(formItem("greek_text")->property("color").value<QColor>(), greek);
    }

    void titlePicturesFollowTheRootProperties()
    {
        start({});
        QCOMPARE(shownSource(formItem("santaTitleImage")), QUrl("qrc:/images/vad-areri.png"));
        QCOMPARE(shownSource(formItem("myStoriesImage")), QUrl("qrc:/images/my-stories.png"));
        h->root()->setProperty("santaTitle", "images/vad-areri-el.png");
        h->root()->setProperty("myStoriesTitle", "images/my-stories-el.png");
        QCOMPARE(shownSource(formItem("santaTitleImage")), QUrl("qrc:/images/vad-areri-el.png"));
        QCOMPARE(shownSource(formItem("myStoriesImage")), QUrl("qrc:/images/my-stories-el.png"));
        QTRY_COMPARE(formItem("myStoriesImage")->property("status").toInt(), 1 /* Ready */);
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }
};

QTEST_MAIN(TestHomeButtons)
#include "tst_homebuttons.moc"

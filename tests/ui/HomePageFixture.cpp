/*
 * Loads the main window on its home page over a chosen character model and lets tests reach the
 * page's items: exported properties, QML ids inside its forms, and grid tiles by index. start()
 * must come first, since every lookup goes through home and the harness h it sets; stop() clears
 * both. Static helpers build sample rows and compute colour contrast.
 */
#include "tests/ui/HomePageFixture.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtTest>
#include <cmath>

QString HomePageFixture::sampleImage(const QString &name)
{
    return QUrl::fromLocalFile(QFINDTESTDATA("data/characters/" + name + ".png")).toString();
}

QVector<StandInCharacterModel::Row> HomePageFixture::sixRows()
{
    const QStringList names = {"fox", "bear", "owl", "rabbit", "penguin", "cat"};
    QVector<StandInCharacterModel::Row> rows;
    for (int i = 0; i < names.size(); ++i)
        rows.append({101 + i * 7, sampleImage(names.at(i)), false});
    return rows;
}

QUrl HomePageFixture::shownSource(QObject *image)
{
    // Resolves a relative source against the image's own QML context, giving the URL actually
    // loaded.
    return qmlContext(image)->resolvedUrl(image->property("source").toUrl());
}

double HomePageFixture::contrast(const QColor &a, const QColor &b)
{
    auto luminance = [](const QColor &c) {
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
            0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Relative luminance and contrast ratio as defined by WCAG; black on white gives (1 + 0.05) /
    // (0 + 0.05) = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QQuickItem *HomePageFixture::exported(const char *name) const
{
    return home->property(name).value<QQuickItem *>();
}

QQuickItem *HomePageFixture::formItem(const QString &id) const
{
    // The form and its sub-forms, each reached through an item it creates.
    for (const char *member : {"grid", "sideFreeSpace", "english"}) {
        // The typeof guard yields null instead of a reference error when the id is not in that
        // item's scope, so the loop moves on to the next form.
        const QString expression = QStringLiteral("typeof %1 === 'undefined' ? null : %1").arg(id);
        if (QQuickItem *item = MainWindowHarness::itemIn(exported(member), expression))
            return item;
    }
    return nullptr;
}

QQuickItem *HomePageFixture::grid() const
{
    return home->findChild<QQuickItem *>("charactersGrid");
}

QQuickItem *HomePageFixture::tile(int index) const
{
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(grid(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item),
                              Q_ARG(int, index));
    return item;
}

QQuickItem *HomePageFixture::inTile(QQuickItem *tile, const QString &id)
{
    return MainWindowHarness::itemIn(tile->property("button").value<QObject *>(), id);
}

void HomePageFixture::start(const QVector<StandInCharacterModel::Row> &rows,
                            QQmlNetworkAccessManagerFactory *network)
{
    h = std::make_unique<MainWindowHarness>();
    if (network)
        h->engine().setNetworkAccessManagerFactory(network);
    h->model().setRows(rows);
    QVERIFY(h->load());
    home = h->showHomepage();
    QVERIFY(home);
    QTRY_COMPARE(grid()->property("count").toInt(), rows.size());
    // Entries from loading are dropped, so tests see only what they cause.
    h->log().clear();
}

void HomePageFixture::stop()
{
    // home points into the harness's window, so it is cleared before the harness is destroyed.
    home = nullptr;
    h.reset();
}

#pragma once

#include "tests/ui/MainWindowHarness.h"

#include <QColor>
#include <QQmlNetworkAccessManagerFactory>
#include <QQuickItem>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QVector>

#include <memory>

// The real main window on its home page, with a stand-in character list, for
// the suites of the home page. start() and stop() go in each suite's slots.
class HomePageFixture
{
protected:
    static QString sampleImage(const QString &name);
    static QVector<StandInCharacterModel::Row> sixRows();
    // The picture an image shows. Qt 5 resolves a relative source when it is
    // set, Qt 6 keeps it as written and resolves it against the document when
    // loading; resolving it the same way here gives the one address on both.
    static QUrl shownSource(QObject *image);
    // WCAG contrast ratio of two opaque colours.
    static double contrast(const QColor &a, const QColor &b);

    QQuickItem *exported(const char *name) const;
    // Any item of the home form or of its sub-forms by its id.
    QQuickItem *formItem(const QString &id) const;
    QQuickItem *grid() const;
    QQuickItem *tile(int index) const;
    static QQuickItem *inTile(QQuickItem *tile, const QString &id);

    // Loads the window with these rows and shows the home page; network,
    // when given, makes the engine's network access managers.
    void start(const QVector<StandInCharacterModel::Row> &rows,
               QQmlNetworkAccessManagerFactory *network = nullptr);
    void stop();

    std::unique_ptr<MainWindowHarness> h;
    QQuickItem *home = nullptr;
    QTemporaryDir m_tmp;
    // A sample picture with one byte of its image data changed (its CRC
    // check fails).
    QString m_corrupt = m_tmp.filePath("corrupt.png");
};

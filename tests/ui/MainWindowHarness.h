#pragma once

#include "tests/ui/UiStandIns.h"

#include <QObject>
#include <QPointF>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QVariant>

#include <memory>

// Loads the real main window from the embedded resources the way the
// program does: geometry and version first, then "qrc:/main.qml", then the
// six native objects (here stand-ins that record what the window calls).
// Every message that Qt or QML prints meanwhile is kept for the test.
class MainWindowHarness
{
public:
    struct Geometry
    {
        int width = 1024;
        int height = 768;
        int maxWidth = 1024;
        int maxHeight = 768;
    };

    explicit MainWindowHarness(const Geometry &geometry);
    MainWindowHarness() : MainWindowHarness(Geometry()) { }
    ~MainWindowHarness();

    bool load();

    QQmlApplicationEngine &engine() { return *m_engine; }
    QQuickWindow *window() const { return m_window; }
    QObject *root() const { return m_root; }
    CallLog &log() { return m_log; }
    StandInCharacterModel &model() { return *m_model; }
    // Publishes a stand-in box check; before the home page is shown.
    StandInBoxInventory &publishBoxInventory();

    // An object of main.qml by its id.
    QObject *byId(const QString &id) const;
    QQuickItem *itemById(const QString &id) const { return qobject_cast<QQuickItem *>(byId(id)); }
    // Evaluates an expression in the document that created `member` (an
    // exported item), where that document's ids are in scope.
    static QVariant evaluateIn(QObject *member, const QString &expression);
    static QQuickItem *itemIn(QObject *member, const QString &id);

    // Calls a root function as the bridge does: every argument a variant.
    bool callRoot(const char *function, const QVariantList &arguments = {});

    // Pushes the home page at once instead of waiting for the start timer,
    // and waits until its cross-fade is over.
    QQuickItem *showHomepage();
    QQuickItem *currentPage() const;

    // Scene position of the centre of an item, or of a point inside it.
    static QPoint centreOf(const QQuickItem *item);
    static QPoint pointIn(const QQuickItem *item, qreal x, qreal y);
    void click(const QPoint &scenePos);
    void click(const QQuickItem *item) { click(centreOf(item)); }
    void hover(const QPoint &scenePos);

    QStringList messages() const;
    QStringList warnings() const;

private:
    Geometry m_geometry;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    CallLog m_log;
    std::unique_ptr<StandInInternetCheck> m_internetCheck;
    std::unique_ptr<StandInDeviceFinder> m_deviceFinder;
    std::unique_ptr<StandInTranslator> m_translator;
    std::unique_ptr<StandInCharacterModel> m_model;
    std::unique_ptr<StandInUserActions> m_userActions;
    std::unique_ptr<StandInQueue> m_queue;
    std::unique_ptr<StandInBoxInventory> m_boxInventory;
    std::unique_ptr<StandInBoxEjector> m_boxEjector;
    QObject *m_root = nullptr;
    QQuickWindow *m_window = nullptr;
};

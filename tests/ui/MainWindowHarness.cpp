/*
 * Loads main.qml into a fresh engine and captures every Qt and QML message through a process-wide
 * handler. The constructor installs the handler and the destructor restores the previous one. The
 * captured list, its mutex and the previous handler are globals, so they hold one harness's
 * messages at a time, and each new harness clears them. load() publishes geometry, loads the
 * document and then publishes the recording objects; byId(), evaluateIn() and callRoot() reach
 * into the loaded document, and click() and hover() send pointer events in scene coordinates.
 */
#include "tests/ui/MainWindowHarness.h"

#include "app/AppWiring.h"
#include "app/WindowGeometry.h"

#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QQmlContext>
#include <QQmlExpression>
#include <QtTest>

namespace {

struct Captured
{
    QtMsgType type;
    QString text;
};

// Qt may call a message handler from any thread, so the list is only touched under this lock.
QMutex capturedMutex;
QList<Captured> captured;
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        QMutexLocker lock(&capturedMutex);
        captured.append({type, text});
    }
    // Debug messages are kept for messages() but not passed on; all other types also reach
    // whatever handler was installed before.
    if (previousHandler && type != QtDebugMsg)
        previousHandler(type, context, text);
}

} // namespace

MainWindowHarness::MainWindowHarness(const Geometry &geometry)
    : m_geometry(geometry), m_engine(std::make_unique<QQmlApplicationEngine>())
{
    {
        QMutexLocker lock(&capturedMutex);
        // Dropping messages left by an earlier harness makes messages() and warnings() start empty
        // for each test.
        captured.clear();
    }
    previousHandler = qInstallMessageHandler(captureMessage);
    m_internetCheck = std::make_unique<StandInInternetCheck>(&m_log);
    m_deviceFinder = std::make_unique<StandInDeviceFinder>(&m_log);
    m_translator = std::make_unique<StandInTranslator>(&m_log);
    m_model = std::make_unique<StandInCharacterModel>(&m_log);
    m_userActions = std::make_unique<StandInUserActions>(&m_log);
    m_queue = std::make_unique<StandInQueue>(&m_log);
}

MainWindowHarness::~MainWindowHarness()
{
    // No probe runs for calls recorded while the window is torn down.
    m_log.probe = nullptr;
    // The engine is declared before the recording objects and would otherwise be destroyed after
    // them, while the window could still reach them through its context.
    m_engine.reset();
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
}

bool MainWindowHarness::load()
{
    QQmlContext *context = m_engine->rootContext();
    WindowGeometry geometry;
    // The maximum size becomes the application size and the plain width and height become the
    // initial size, so the default Geometry gives 1024 by 768 for both.
    geometry.applicationWidth = float(m_geometry.maxWidth);
    geometry.applicationHeight = float(m_geometry.maxHeight);
    geometry.initialWidth = float(m_geometry.width);
    geometry.initialHeight = float(m_geometry.height);
    AppWiring::publishGeometry(context, geometry, QStringLiteral("1.2.3"));

    m_engine->load(QUrl(QStringLiteral("qrc:/main.qml")));
    // An empty root list means main.qml failed to load; its errors are then in messages().
    if (m_engine->rootObjects().isEmpty())
        return false;
    m_root = m_engine->rootObjects().constFirst();
    // qobject_cast gives null if the root is not a window, and load() then returns false.
    m_window = qobject_cast<QQuickWindow *>(m_root);

    // Published after the window exists, as the start-up routine does.
    AppWiring::publishObjects(context, m_internetCheck.get(), m_deviceFinder.get(),
                              m_translator.get(), m_model.get(), m_userActions.get(),
                              m_queue.get());
    // The ejector is published on its own, after the six objects.
    m_boxEjector = std::make_unique<StandInBoxEjector>(&m_log);
    context->setContextProperty(QStringLiteral("boxEjector"), m_boxEjector.get());

    // The window must be exposed before clicks and frame waits can work.
    return m_window && QTest::qWaitForWindowExposed(m_window);
}

StandInBoxInventory &MainWindowHarness::publishBoxInventory()
{
    // The inventory is made and published only once; later calls return the same object.
    if (!m_boxInventory) {
        m_boxInventory = std::make_unique<StandInBoxInventory>(&m_log);
        m_engine->rootContext()->setContextProperty(QStringLiteral("boxInventory"),
                                                    m_boxInventory.get());
    }
    return *m_boxInventory;
}

QObject *MainWindowHarness::byId(const QString &id) const
{
    // The id is evaluated as an expression in the root's context, so an unknown id yields an empty
    // variant and a null result.
    QQmlExpression expression(qmlContext(m_root), m_root, id);
    return expression.evaluate().value<QObject *>();
}

QVariant MainWindowHarness::evaluateIn(QObject *member, const QString &expression)
{
    // An object that QML did not create has no context, so nothing can be evaluated for it.
    if (!member || !qmlContext(member))
        return QVariant();
    QQmlExpression e(qmlContext(member), member, expression);
    const QVariant value = e.evaluate();
    // Evaluation errors are printed as warnings, so they also show up in warnings().
    if (e.hasError())
        qWarning("%s", qPrintable(e.error().toString()));
    return value;
}

QQuickItem *MainWindowHarness::itemIn(QObject *member, const QString &id)
{
    return qobject_cast<QQuickItem *>(evaluateIn(member, id).value<QObject *>());
}

bool MainWindowHarness::callRoot(const char *function, const QVariantList &arguments)
{
    // At most two arguments are passed; with three, the call receives only the first two.
    QVariant a[2];
    for (int i = 0; i < arguments.size() && i < 2; ++i)
        a[i] = arguments.at(i);
    switch (arguments.size()) {
    case 0:
        // invokeMethod returns false when the root has no function of that name taking that number
        // of variants.
        return QMetaObject::invokeMethod(m_root, function);
    case 1:
        return QMetaObject::invokeMethod(m_root, function, Q_ARG(QVariant, a[0]));
    default:
        return QMetaObject::invokeMethod(m_root, function, Q_ARG(QVariant, a[0]),
                                         Q_ARG(QVariant, a[1]));
    }
}

QQuickItem *MainWindowHarness::currentPage() const
{
    QObject *stack = byId(QStringLiteral("stackView"));
    return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
}

QQuickItem *MainWindowHarness::showHomepage()
{
    QObject *stack = byId(QStringLiteral("stackView"));
    if (!stack || !callRoot("showHomepage"))
        return nullptr;
    // Wait for the cross-fade to end, then for a frame drawn without it.
    if (!QTest::qWaitFor([stack] { return !stack->property("busy").toBool(); }))
        return nullptr;
    QQuickItem *page = currentPage();
    if (page && m_window) {
        // The spy is made before update() so that a frame swapped at once is not missed; if no
        // frame comes within 2000 ms, the page is still returned.
        QSignalSpy swapped(m_window, &QQuickWindow::frameSwapped);
        m_window->update();
        swapped.wait(2000);
    }
    return page;
}

QPoint MainWindowHarness::centreOf(const QQuickItem *item)
{
    // For an item 200 by 100, the local point (100, 50) is mapped into the scene.
    return pointIn(item, item->width() / 2, item->height() / 2);
}

QPoint MainWindowHarness::pointIn(const QQuickItem *item, qreal x, qreal y)
{
    // toPoint() rounds the mapped position to whole pixels.
    return item->mapToScene(QPointF(x, y)).toPoint();
}

void MainWindowHarness::click(const QPoint &scenePos)
{
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, scenePos);
}

void MainWindowHarness::hover(const QPoint &scenePos)
{
    QTest::mouseMove(m_window, scenePos);
}

QStringList MainWindowHarness::messages() const
{
    QMutexLocker lock(&capturedMutex);
    QStringList texts;
    // Every captured type is listed here, debug included.
    for (const Captured &c : qAsConst(captured))
        texts.append(c.text);
    return texts;
}

QStringList MainWindowHarness::warnings() const
{
    QMutexLocker lock(&capturedMutex);
    QStringList texts;
    // Warnings, critical and fatal messages count; debug and info messages do not.
    for (const Captured &c : qAsConst(captured))
        if (c.type != QtDebugMsg && c.type != QtInfoMsg)
            texts.append(c.text);
    return texts;
}

/*
 * Turns the bridge signals of native controllers into actions on the QML window. connectBridge
 * joins five signals by signature to the same-named slots of a receiver. The call and property
 * slots look up the engine's first root object at call time and invoke a function, or set a
 * property, on it by name. Without an engine or a loaded root, such calls are logged at debug
 * level and dropped. Retranslation needs only the engine.
 */
#include "app/FrontendCall.h"

#include "core/AppLogging.h"
#include "core/CheckedConnect.h"

#include <QMetaObject>
#include <QQmlApplicationEngine>

FrontendCall::FrontendCall(QObject *parent) : QObject(parent) { }

void FrontendCall::setEngine(QQmlApplicationEngine *engine)
{
    m_engine = engine;
}

bool FrontendCall::connectController(QObject *controller, QStringList *failures)
{
    return connectBridge(controller, this, failures);
}

bool FrontendCall::connectBridge(QObject *controller, QObject *receiver, QStringList *failures)
{
    // Uses &= rather than && so that every join is still tried after one fails, and each failure
    // is logged and recorded.
    bool all = checkedConnect(controller, SIGNAL(setProperty(QString, QVariant)), receiver,
                              SLOT(setProperty(QString, QVariant)), failures);
    all &= checkedConnect(controller, SIGNAL(callFunction(QString)), receiver,
                          SLOT(callFunction(QString)), failures);
    all &= checkedConnect(controller, SIGNAL(callFunctionWithParam(QString, QVariant)), receiver,
                          SLOT(callFunctionWithParam(QString, QVariant)), failures);
    all &= checkedConnect(controller,
                          SIGNAL(callFunctionWithTwoParams(QString, QVariant, QVariant)), receiver,
                          SLOT(callFunctionWithTwoParams(QString, QVariant, QVariant)), failures);
    all &= checkedConnect(controller, SIGNAL(updateTranslations()), receiver,
                          SLOT(updateTranslations()), failures);
    return all;
}

// Looked up on every call: the window may not exist (yet, or at all).
QObject *FrontendCall::rootObject() const
{
    if (!m_engine)
        return nullptr;
    const QList<QObject *> roots = m_engine->rootObjects();
    return roots.isEmpty() ? nullptr : roots.first();
}

void FrontendCall::callFunction(QString functionName)
{
    QObject *root = rootObject();
    if (!root) {
        qCDebug(lcBridge) << "no window for" << functionName;
        return;
    }
    // The function name is resolved on the root's meta-object at run time; with AutoConnection the
    // call is direct when the root lives in the caller's thread.
    QMetaObject::invokeMethod(root, functionName.toUtf8().constData(), Qt::AutoConnection);
}

void FrontendCall::callFunctionWithParam(QString functionName, QVariant parameter)
{
    QObject *root = rootObject();
    if (!root) {
        qCDebug(lcBridge) << "no window for" << functionName;
        return;
    }
    QVariant returned;
    // QML functions take and return QVariant, so a QVariant return slot is given for the call to
    // match, though the value is not used.
    QMetaObject::invokeMethod(root, functionName.toUtf8().constData(), Qt::AutoConnection,
                              Q_RETURN_ARG(QVariant, returned), Q_ARG(QVariant, parameter));
}

void FrontendCall::callFunctionWithTwoParams(QString functionName, QVariant firstParameter,
                                             QVariant secondParameter)
{
    QObject *root = rootObject();
    if (!root) {
        qCDebug(lcBridge) << "no window for" << functionName;
        return;
    }
    QVariant returned;
    QMetaObject::invokeMethod(root, functionName.toUtf8().constData(), Qt::AutoConnection,
                              Q_RETURN_ARG(QVariant, returned), Q_ARG(QVariant, firstParameter),
                              Q_ARG(QVariant, secondParameter));
}

void FrontendCall::setProperty(QString name, QVariant value)
{
    QObject *root = rootObject();
    if (!root) {
        qCDebug(lcBridge) << "no window for property" << name;
        return;
    }
    // A name the root does not declare becomes a dynamic property of the root object.
    root->setProperty(name.toUtf8().constData(), value);
}

void FrontendCall::updateTranslations()
{
    // Needs no root object, so it also works before the window has loaded.
    if (m_engine)
        m_engine->retranslate();
}

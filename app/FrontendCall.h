#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class QQmlApplicationEngine;

// The one channel through which native controllers act on the window: each
// bridge signal of a controller becomes a call of a named function of the QML
// root object, the assignment of a named root property, or a retranslation.
class FrontendCall : public QObject
{
    Q_OBJECT
public:
    explicit FrontendCall(QObject *parent = nullptr);

    void setEngine(QQmlApplicationEngine *engine);
    // Joins the five bridge signals of a controller to the slots of this
    // object. False when one does not resolve: it is logged, and added to
    // failures when given.
    bool connectController(QObject *controller, QStringList *failures = nullptr);
    // The same five joins to another receiver with the bridge's slots.
    static bool connectBridge(QObject *controller, QObject *receiver,
                              QStringList *failures = nullptr);

public slots:
    void callFunction(QString functionName);
    void callFunctionWithParam(QString functionName, QVariant parameter);
    void callFunctionWithTwoParams(QString functionName, QVariant firstParameter,
                                   QVariant secondParameter);
    void setProperty(QString name, QVariant value);
    void updateTranslations();

private:
    QObject *rootObject() const;

    QQmlApplicationEngine *m_engine = nullptr;
};

/*
 * Records what a controller sends to the window. attach joins the controller's five bridge signals
 * to same-named slots, and each slot appends a Call to m_calls in arrival order. summary,
 * functionNames and callsNamed read that one list back in different shapes, and clear empties it
 * between steps of a test.
 */
#include "tests/support/BridgeRecorder.h"

BridgeRecorder::BridgeRecorder(QObject *parent) : QObject(parent) { }

void BridgeRecorder::attach(QObject *controller)
{
    // String-based SIGNAL/SLOT connections accept any QObject. A controller without one of these
    // signals just leaves that connection unmade, and Qt warns at run time.
    connect(controller, SIGNAL(setProperty(QString, QVariant)), this,
            SLOT(setProperty(QString, QVariant)));
    connect(controller, SIGNAL(callFunction(QString)), this, SLOT(callFunction(QString)));
    connect(controller, SIGNAL(callFunctionWithParam(QString, QVariant)), this,
            SLOT(callFunctionWithParam(QString, QVariant)));
    connect(controller, SIGNAL(callFunctionWithTwoParams(QString, QVariant, QVariant)), this,
            SLOT(callFunctionWithTwoParams(QString, QVariant, QVariant)));
    connect(controller, SIGNAL(updateTranslations()), this, SLOT(updateTranslations()));
}

QStringList BridgeRecorder::summary() const
{
    QStringList out;
    for (const Call &c : m_calls) {
        // Example: setProperty("title", "Hi") gives "title=Hi". Both function-call kinds give only
        // the bare name, so their arguments do not appear here.
        if (c.kind == QLatin1String("property"))
            out << c.name + QLatin1Char('=') + c.args.value(0).toString();
        else if (c.kind == QLatin1String("retranslate"))
            out << QStringLiteral("retranslate");
        else
            out << c.name;
    }
    return out;
}

QStringList BridgeRecorder::functionNames() const
{
    QStringList out;
    for (const Call &c : m_calls)
        if (c.kind == QLatin1String("call"))
            out << c.name;
    return out;
}

// Matches on name alone, so properties and function calls of the same name both come back, in the
// order they were recorded.
QList<BridgeRecorder::Call> BridgeRecorder::callsNamed(const QString &name) const
{
    QList<Call> out;
    for (const Call &c : m_calls)
        if (c.name == name)
            out << c;
    return out;
}

void BridgeRecorder::setProperty(QString name, QVariant value)
{
    m_calls.append({QStringLiteral("property"), name, {value}});
}

void BridgeRecorder::callFunction(QString functionName)
{
    m_calls.append({QStringLiteral("call"), functionName, {}});
}

void BridgeRecorder::callFunctionWithParam(QString functionName, QVariant parameter)
{
    m_calls.append({QStringLiteral("call"), functionName, {parameter}});
}

void BridgeRecorder::callFunctionWithTwoParams(QString functionName, QVariant firstParameter,
                                               QVariant secondParameter)
{
    m_calls.append({QStringLiteral("call"), functionName, {firstParameter, secondParameter}});
}

void BridgeRecorder::updateTranslations()
{
    m_calls.append({QStringLiteral("retranslate"), QString(), {}});
}

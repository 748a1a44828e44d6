#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

// Stands in for the window: joined to a controller's bridge signals like the
// real bridge, it records every call in order.
class BridgeRecorder : public QObject
{
    Q_OBJECT
public:
    struct Call
    {
        QString kind; // "call", "property" or "retranslate"
        QString name;
        QVariantList args;
    };

    explicit BridgeRecorder(QObject *parent = nullptr);

    void attach(QObject *controller);
    void clear() { m_calls.clear(); }

    const QList<Call> &calls() const { return m_calls; }
    // "name" for function calls, "name=value" for properties, "retranslate".
    QStringList summary() const;
    // Function names only, in order.
    QStringList functionNames() const;
    QList<Call> callsNamed(const QString &name) const;

public slots:
    void setProperty(QString name, QVariant value);
    void callFunction(QString functionName);
    void callFunctionWithParam(QString functionName, QVariant parameter);
    void callFunctionWithTwoParams(QString functionName, QVariant firstParameter,
                                   QVariant secondParameter);
    void updateTranslations();

private:
    QList<Call> m_calls;
};

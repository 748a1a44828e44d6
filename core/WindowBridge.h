#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// The signals through which a native object acts on the window, declared once
// for every object that does: FrontendCall (or a window with the same slots)
// turns each into a call of a named QML function, the assignment of a named
// root property, or a retranslation. Connections name these signals as
// strings, which find them in this base as in the class itself.
//
// Depends on Qt alone, so that checks/, catalogue/ and sync/ may derive from
// it without depending on the rest of app/.
class WindowBridge : public QObject
{
    Q_OBJECT
public:
    explicit WindowBridge(QObject *parent = nullptr);

signals:
    void setProperty(QString name, QVariant value);
    void callFunction(QString functionName);
    void callFunctionWithParam(QString functionName, QVariant parameter);
    void callFunctionWithTwoParams(QString functionName, QVariant firstParameter,
                                   QVariant secondParameter);
    void updateTranslations();
};

#pragma once

#include <QStringList>

class QObject;

// Makes a connection by signature (SIGNAL()/SLOT() text) and fails loudly
// when it does not resolve: the missing row is logged at critical level and,
// when failures is given, added to it as "Sender::signal() -> Receiver::slot()".
// Returns whether the connection was made.
bool checkedConnect(const QObject *sender, const char *signal, const QObject *receiver,
                    const char *method, QStringList *failures = nullptr);

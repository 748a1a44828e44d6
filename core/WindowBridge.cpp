/*
 * Passes the parent to QObject; the bridge adds only signals.
 */
#include "core/WindowBridge.h"

WindowBridge::WindowBridge(QObject *parent) : QObject(parent) { }

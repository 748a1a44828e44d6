/*
 * Only the constructor, which hands the parent to QObject.
 */
#include "app/WindowBridge.h"

WindowBridge::WindowBridge(QObject *parent) : QObject(parent) { }

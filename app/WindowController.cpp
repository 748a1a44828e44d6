/*
 * Only the constructor, which passes the parent on to WindowBridge.
 */
#include "app/WindowController.h"

WindowController::WindowController(QObject *parent) : WindowBridge(parent) { }

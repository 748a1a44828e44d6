/*
 * Passes the parent on to WindowBridge; the controller adds only signals.
 */
#include "core/WindowController.h"

WindowController::WindowController(QObject *parent) : WindowBridge(parent) { }

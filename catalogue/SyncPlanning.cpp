/*
 * Gives the abstract SyncPlanning its constructor, passing the parent to WindowController.
 */
#include "catalogue/SyncPlanning.h"

SyncPlanning::SyncPlanning(QObject *parent) : WindowController(parent) { }

#include <qt/guiresources.h>

#include <QtGlobal>

// Q_INIT_RESOURCE names a function at global scope, so it cannot be used
// inside a namespace; this wrapper is the one place that calls it.
static void InitYeltcoinResources() { Q_INIT_RESOURCE(yeltcoin); }

void RegisterGuiResources() { InitYeltcoinResources(); }

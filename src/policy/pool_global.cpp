/*
 * Defines the shared pool pointer, null until something assigns it.
 */
#include <policy/pool_global.h>

CMemPool* g_mempool = nullptr;

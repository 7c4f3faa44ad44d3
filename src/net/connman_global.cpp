/*
 * Defines the process-wide manager pointer, null from static initialisation until assigned.
 */
#include <net/connman_global.h>

CConnman* g_connman = nullptr;

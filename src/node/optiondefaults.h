// Defaults and limits of the node options that more than one start-up
// unit states: the help text prints them, the checks enforce them.
#ifndef YELT_NODE_OPTIONDEFAULTS_H
#define YELT_NODE_OPTIONDEFAULTS_H

#include <cstdint>

static constexpr int64_t MIN_DB_CACHE_MIB = 4;
static constexpr int64_t MAX_DB_CACHE_MIB = 16384;
static constexpr int64_t DEFAULT_DB_CACHE_MIB = 450;
static constexpr int64_t MIN_PRUNE_TARGET_MIB = 550;
static constexpr int DEFAULT_MAX_PEER_CONNECTIONS = 125;
static constexpr int DEFAULT_CONNECT_TIMEOUT_MS = 5000;
static constexpr int64_t DEFAULT_DESCENDANT_SIZE_KB = 101;

#endif

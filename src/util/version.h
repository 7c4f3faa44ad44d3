// Version numbers that every stream and the peer handshake carry.
#ifndef YELT_UTIL_VERSION_H
#define YELT_UTIL_VERSION_H

// 1000000 * major + 10000 * minor + 100 * revision + build: 0.16.8.0.
static constexpr int CLIENT_VERSION_NUMBER = 160800;

// The peer protocol version, also used by network and hashing streams.
static constexpr int PEER_PROTOCOL_VERSION = 70015;

#endif

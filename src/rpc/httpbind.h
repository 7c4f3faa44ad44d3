// Listening sockets for the HTTP server, made here rather than by libevent so
// that an IPv6 socket is always IPv6-only: "::" and "0.0.0.0" then both bind
// on a dual-stack system, and IPv4 peers never arrive as mapped addresses.
#ifndef YELT_RPC_HTTPBIND_H
#define YELT_RPC_HTTPBIND_H

#include <cstdint>
#include <string>

// A non-blocking, close-on-exec listening TCP socket on host (numeric or a
// name; empty for all addresses) and port (0 picks a free one), whose
// accepted connections send without Nagle's delay (TCP_NODELAY). Returns the
// descriptor, or -1 with the reason in *error.
int BindListeningSocket(const std::string& host, uint16_t port, std::string* error);

// The local port of a bound socket, 0 when unknown.
uint16_t LocalPortOfSocket(int fd);

// Whether text is "-rpcport"'s or "-rpcbind"'s port form out of range: a
// port suffix that is a number outside 1..65535. Returns true and sets
// *badPort to that suffix when so.
bool HasInvalidPortSuffix(const std::string& text, std::string* badPort);

#endif

// Listening sockets for the HTTP server, made here rather than by libevent so
// that an IPv6 socket is always IPv6-only: "::" and "0.0.0.0" then both bind
// on a dual-stack system, and IPv4 peers never arrive as mapped addresses.
#ifndef YELT_RPC_HTTPBIND_H
#define YELT_RPC_HTTPBIND_H

#include <cstdint>
#include <string>

// The connections the kernel completes and holds for an HTTP listener before
// the server takes them. They cost the node no descriptor; while the server
// is full it leaves them waiting there, so a crowd cannot make the node hold
// thousands of descriptors for a moment, and a caller beyond this many has
// its connect retried by its own kernel.
static constexpr int HTTP_LISTEN_BACKLOG = 64;

// A non-blocking, close-on-exec listening TCP socket on host (numeric or a
// name; empty for all addresses) and port (0 picks a free one), with a
// backlog of HTTP_LISTEN_BACKLOG, whose accepted connections send without
// Nagle's delay (TCP_NODELAY). Returns the descriptor, or -1 with the reason
// in *error.
int BindListeningSocket(const std::string& host, uint16_t port, std::string* error);

// The local port of a bound socket, 0 when unknown.
uint16_t LocalPortOfSocket(int fd);

// Whether text is "-rpcport"'s or "-rpcbind"'s port form out of range: a
// port suffix that is a number outside 1..65535. Returns true and sets
// *badPort to that suffix when so.
bool HasInvalidPortSuffix(const std::string& text, std::string* badPort);

#endif

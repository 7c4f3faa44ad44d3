// The connection gate of the HTTP server: every accepted connection passes
// it, and it sees each byte before the library does. What it promises:
// - Shares: the server holds at most MaxHTTPConnections() connections, and
//   those that have not shown credentials that pass have a share of
//   MaxUnauthenticatedHTTPConnections() of them. A newcomer, when that share
//   or the server is full, takes a place by closing the oldest of those that
//   may go; while none may go it is still taken if the server has room (so
//   a burst can hold more than the share), else refused with 503. A peer
//   outside the allow list gets 403 at connect. Either refusal comes before
//   anything is read.
// - What it reads before credentials: a request's head, held back until it
//   is whole; then the handler's body policy decides from the head alone how
//   much body the library may read (none, a small public body within a
//   shared budget, or the full limit).
// - What it holds: one head of a connection and what came with it; reading
//   stops while a request is with its handler, and once bytes of a next
//   request are held while a head waits for the library or a reply is not
//   taken, so pipelined requests wait in the client's socket. Otherwise
//   reading stays on: a plain keep-alive request costs no switching.
// - Whom it closes: a connection whose request is not in whole within
//   -rpcservertimeout; a connection without good credentials when a
//   newcomer needs its place (never one with a request at a worker, never
//   one that showed good credentials); a connection whose body was not to
//   be read, right after its answer: a refused body is never drained, only
//   dropped while the answer goes out.
// Delayed replies (a refused login's pause) wait here too, and go with their
// connection. Everything runs on the loop thread unless marked otherwise.
#ifndef YELT_RPC_HTTPGATE_H
#define YELT_RPC_HTTPGATE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <rpc/httphead.h>
#include <rpc/httpserver.h>

struct bufferevent;
struct event_base;
struct evhttp_request;

// What the gate gave the library of one request: the head's decision, the
// part of the budget of calls without credentials its body took, and whether
// its body was refused for want of that budget.
struct GivenHead {
    std::string uri;
    HTTPHeadDecision decision;
    size_t budget = 0;
    bool refusedBusy = false;
};

// Set by the server before it listens (core thread, the loop not running).
void ResetHTTPGate();
void SetHTTPRequestDeadline(int64_t seconds);
void SetHTTPConnectionCaps(size_t maxConnections, size_t maxUnauthenticated);

// The library's buffered-event callback: each accepted connection gets a
// guarded one, adopted (checked against the allow list and the shares) on
// the next turn of the loop.
bufferevent* MakeGuardedBufferEvent(event_base* base, void*);

// The library made a request of a head: the gate notes it and returns what
// it gave the library of it, if anything.
std::optional<GivenHead> GateRequestIn(evhttp_request* req);
// Answers a request at once with an error page (the server is stopping).
void SendGuardedError(evhttp_request* req, int status);
// Hands a reply to the loop thread, sent delayMillis later. Any thread.
void PostHTTPReply(evhttp_request* req, int status, int64_t delayMillis);
// Every reply waiting out a delay goes now, and later ones go at once.
void SendDelayedHTTPRepliesNow();
// Frees the guards of connections the loop has not adopted yet; the library
// frees the others as it closes their connections.
void FreeUnadoptedHTTPConnections();

// An IPv4 peer on an IPv6 socket shows as "::ffff:a.b.c.d"; the allow list
// and the log want the plain IPv4 form.
std::string NormalisedPeerText(std::string text);

// Provided by the server: the decision of the handler matching the head's
// target, none when no handler has a body policy or bodies are no longer
// admitted. Loop thread.
HTTPHeadDecision DecideHTTPHead(const HTTPRequestHead& head);

#endif

// The connection gate of the HTTP server: every accepted connection passes
// it, and it sees each byte before the library does. What it promises:
// - Shares: the server holds at most MaxHTTPConnections() connections, and
//   those that have not shown credentials that pass have a share of
//   MaxUnauthenticatedHTTPConnections() of them. A newcomer, when that share
//   or the server is full, takes a place by closing the oldest of those that
//   may go; while none may go it is still taken if the server has room (so a
//   burst can hold more than the share). While the server is full and none
//   may go yet, the listeners take no newcomer, who waits in the kernel's
//   backlog (one accepted in a race is refused with 503); while connections
//   that showed good credentials hold every place, newcomers are taken and
//   refused at once with 503 (the server is full), as no place comes while
//   those stay. A peer outside the allow list gets 403 at connect. Every
//   such refusal comes before anything is read.
// - What it reads before credentials: a request's head, held back until it
//   is whole; then the handler's body policy decides from the head alone how
//   much body the library may read (none, a small public body within a
//   shared budget, or the full limit). A chunked body's framing is followed
//   as it comes: a chunk-size line that is not 1 to 16 hex digits gets 400
//   before the library reads it (one well formed but too large gets the
//   library's 413). A body in any other transfer coding gets 501, and one
//   whose length is not one decimal Content-Length alone (a sign, a tab,
//   two that differ, one beside a Transfer-Encoding) 400, both before the
//   head's credentials are checked; so does, with 400, a head with a blank
//   or a tab between a field's name and its colon.
// - Request memory: a body read to the full limit first takes its share of
//   the server's request memory (rpc/memorybudget.h) from its head; a head
//   that finds too little free waits, whole and holding none, with reading
//   off, until memory is given back; at its deadline, or when it may need
//   more than the whole budget, it goes on without its body, marked for the
//   handler to refuse. At shutdown the waiting heads go on without bodies.
//   A chunked body's share grows with each chunk-size line, before the
//   chunk's data reaches the library; a chunk that finds too little free
//   waits the same way, its data held back, and gets 503 at its deadline,
//   at shutdown, or at once when the waiting chunked bodies hold so much
//   that one of them could never go on. While a request waits so, its
//   socket is still watched: a client that closes or resets gives its
//   place (and any share) back at once.
//   The share goes with the request to its handler, and back once the
//   handler is done, however long its reply then waits for the client.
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
// - Calls waiting for the chain: while one waits with its worker (reading
//   off), the same watch as for a head waiting for memory sees its client
//   close or reset, and the wait ends at once; its reply then closes the
//   connection, as does the answer to a wait refused for want of room.
// Delayed replies (a refused login's pause) wait here too, and go with their
// connection, and so do replies sent in pieces: a client that goes ends the
// worker's wait for its next piece. Everything runs on the loop thread unless
// marked otherwise.
#ifndef YELT_RPC_HTTPGATE_H
#define YELT_RPC_HTTPGATE_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <rpc/httphead.h>
#include <rpc/httpserver.h>

struct bufferevent;
struct event_base;
struct evconnlistener;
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

// The listeners the gate pauses and resumes (see HTTP_ACCEPTS_PER_TURN and
// HTTP_ACCEPT_PAUSE_MILLIS); they take connections only while a newcomer
// would find a place. Set by the server once it has bound them (the loop not
// running, or on the loop thread), and set empty before it frees them.
void SetHTTPListeners(const std::vector<evconnlistener*>& listeners);

// Whom the gate closes to make room, among the connections without good
// credentials that may go: the oldest (what the server does), or one at
// random of the older half. For the benchmark that compares the two.
enum class HTTPEvictionChoice { Oldest, AmongOlderHalf };
void TEST_SetHTTPEvictionChoice(HTTPEvictionChoice choice);
// The grace of a new connection (HTTP_NEW_CONNECTION_GRACE_MILLIS); tests
// lengthen it so that every connection they open stays young.
void TEST_SetHTTPNewConnectionGrace(int64_t millis);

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

// A reply sent in pieces: shared by the worker that makes it, which waits for
// each piece to be written before it hands over the next, and the loop
// thread that sends them.
struct HTTPReplyStream {
    explicit HTTPReplyStream(evhttp_request* reqIn) : req(reqIn) {}
    evhttp_request* const req;
    std::mutex mutex;
    std::condition_variable changed;
    bool pieceOut = false; // guarded by mutex: a piece is handed over, not yet all written
    bool gone = false;     // guarded by mutex: the client's connection has ended
};
// Sends the status line and headers (chunked; on HTTP/1.0 the body then
// ends with the connection).
void StartHTTPReplyStream(const std::shared_ptr<HTTPReplyStream>& stream, int status);
// Sends one piece; the stream's pieceOut clears once it is written.
void SendHTTPReplyPiece(const std::shared_ptr<HTTPReplyStream>& stream, const std::string& piece);
// Ends the reply; cut (complete false), the connection closes instead, so
// the client sees it end short.
void EndHTTPReplyStream(const std::shared_ptr<HTTPReplyStream>& stream, bool complete);

// A call waiting for the chain, and the connection it came on: shared by
// its worker and the loop thread, which watches the connection's socket for
// the client going (see HTTPChainWait).
struct HTTPClientWatch {
    std::atomic<bool> gone{false};  // the client closed or reset
    std::atomic<bool> ended{false}; // the wait is over; set before its reply goes
    std::function<void()> wake;     // set before the watch is handed over
};
// Watches the connection of req, whose call is with its worker, until that
// call's reply goes: a client that closes or resets marks the watch gone and
// wakes it, and the reply then closes the connection. Nothing when the
// watch has already ended (its reply may be on its way).
void WatchHTTPClient(evhttp_request* req, const std::shared_ptr<HTTPClientWatch>& watch);
// The reply of req, whose call is with its worker, closes its connection.
void CloseHTTPConnectionAfterReply(evhttp_request* req);

// The requests whose heads wait for request memory now. Any thread.
size_t HTTPRequestsWaitingForMemory();

// An IPv4 peer on an IPv6 socket shows as "::ffff:a.b.c.d"; the allow list
// and the log want the plain IPv4 form.
std::string NormalisedPeerText(std::string text);

// Provided by the server: the decision of the handler matching the head's
// target, none when no handler has a body policy or bodies are no longer
// admitted. Loop thread.
HTTPHeadDecision DecideHTTPHead(const HTTPRequestHead& head);

#endif

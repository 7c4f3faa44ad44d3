// The REST handlers under "/rest/", registered on the HTTP server with -rest.
// Read-only chain, block, transaction, header, mempool and unspent-output
// queries in a binary, hex or JSON form chosen by the path's suffix.
//
// Thread-safety: the handlers run on the HTTP worker threads, several at
// once; each takes cs_main and the pool's lock as it needs them.
#ifndef YELT_RPCNODE_REST_H
#define YELT_RPCNODE_REST_H

#include <string>

/** Registers the REST path handlers; false stops start-up. */
[[nodiscard]] bool StartRESTHandlers();
/** First shutdown phase: nothing further is started. */
void InterruptRESTHandlers();
/** Removes the REST path handlers. */
void StopRESTHandlers();

/** The reply formats, chosen by the path's suffix. */
enum class RESTFormat { Undefined = 0, Binary = 1, Hex = 2, Json = 3 };

/**
 * Splits the suffix off a path remainder: param gets the text before the
 * last '.', and the suffix's format is returned; an unknown suffix leaves the
 * whole remainder in param and gives Undefined.
 */
RESTFormat ParseRESTFormat(std::string& param, const std::string& remainder);

/** ".bin, .hex, .json" */
std::string AvailableRESTFormats();

/** One reply: the status, its Content-Type and its body. */
struct RESTReply {
    int status = 500;
    std::string contentType;
    std::string body;
};

/**
 * Answers one request as the handler registered for its path would: uri is
 * the request URI (path and query) and body the request body. A URI that
 * no REST prefix matches gets 404 with an empty body (the HTTP server's own
 * answer for an unknown path).
 */
RESTReply ServeRESTRequest(const std::string& uri, const std::string& body);

#endif

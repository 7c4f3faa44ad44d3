// A REST request as the handlers read it: the first line is the request URI
// (path and query), the rest the body. No chain is loaded, so every lookup
// misses; the path, suffix, header-count and outpoint parsing and the binary
// and hex unspent-output bodies are what this reaches. Every answer is one
// of the statuses the handlers give, and error texts end in "\r\n".
#include <cstddef>
#include <cstdint>
#include <string>

#include <rpc/server.h>
#include <rpcnode/rest.h>

#include "fuzz_util.h"

int FuzzRestRequest(const uint8_t* data, size_t size)
{
    if (GetRPCWarmupState(nullptr)) EndRPCWarmup();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t newline = text.find('\n');
    const std::string uri = "/rest/" + text.substr(0, newline);
    const std::string body = newline == std::string::npos ? std::string() : text.substr(newline + 1);

    const RESTReply reply = ServeRESTRequest(uri, body);
    FUZZ_CHECK(reply.status == 200 || reply.status == 400 || reply.status == 404);
    if (reply.status != 200 && !reply.contentType.empty()) {
        FUZZ_CHECK(reply.contentType == "text/plain");
        FUZZ_CHECK(reply.body.size() >= 2 && reply.body.compare(reply.body.size() - 2, 2, "\r\n") == 0);
    }
    std::string param;
    (void)ParseRESTFormat(param, uri);
    FUZZ_CHECK(param.size() <= uri.size());
    return 0;
}

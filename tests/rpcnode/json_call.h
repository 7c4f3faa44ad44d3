// Running a command of a test's own table with its parameters written as
// JSON text, the way a client would send them.
#ifndef YELT_TESTS_RPCNODE_JSON_CALL_H
#define YELT_TESTS_RPCNODE_JSON_CALL_H

#include <rpc/protocol.h>
#include <rpc/server.h>

#include <gtest/gtest.h>

#include <string>

#include <univalue.h>

namespace rpcnode_test {

/**
 * Runs method with the parameters json (an array or an object) through
 * table. An error object comes back as the result, with its code and
 * message stored where asked; a success stores code 0.
 */
inline UniValue CallWithJson(const CRPCCommandTable& table, const std::string& method, const std::string& json,
                             int* code = nullptr, std::string* message = nullptr)
{
    UniValue params;
    EXPECT_TRUE(params.read(json)) << json;
    JSONRPCRequest request;
    request.method = method;
    request.params = params;
    try {
        UniValue r = table.Execute(request);
        if (code) *code = 0;
        return r;
    } catch (const UniValue& e) {
        if (code) *code = find_value(e, "code").get_int();
        if (message) *message = find_value(e, "message").get_str();
        return e;
    }
}

} // namespace rpcnode_test

#endif // YELT_TESTS_RPCNODE_JSON_CALL_H

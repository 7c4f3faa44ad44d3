// The "Examples:" lines of every command the node registers: a user copies
// them, so the JSON in them must parse and the address must be the node's.
#include <netdb/netdb_rpc.h>
#include <rpc/client.h>
#include <rpc/server.h>
#include <rpcnode/register.h>
#include <util/chainparamsbase.h>
#include <zmq/zmqrpc.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The words of a command line as a POSIX shell splits them (quotes, no
// expansions), which is how a user's shell hands them to the client.
std::vector<std::string> ShellWords(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    // Tells an empty word from no word: `a ''` gives two words, the second one empty, although
    // `word` holds no characters in either state.
    bool inWord = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '\'') {
            // Nothing is an escape between single quotes, so the next quote ends them. The text is
            // appended to the current word rather than pushed, so `a'b c'd` is the one word `ab
            // cd`.
            const size_t close = line.find('\'', i + 1);
            if (close == std::string::npos) throw std::runtime_error("unclosed single quote");
            word += line.substr(i + 1, close - i - 1);
            // The loop's own increment then steps past the closing quote.
            i = close;
            inWord = true;
        } else if (c == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                // Between double quotes a backslash escapes just these four characters and is
                // otherwise kept: `"\"x\""` gives `"x"`, while `"\n"` stays a backslash and an n.
                const bool escaped = line[i] == '\\' && i + 1 < line.size() &&
                                     std::string("\"\\$`").find(line[i + 1]) != std::string::npos;
                if (escaped) ++i;
                word += line[i];
            }
            // The inner loop stops either on the closing quote or at the end of the line; the
            // second case means the quote was not closed.
            if (i >= line.size()) throw std::runtime_error("unclosed double quote");
            inWord = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            // Outside quotes a backslash takes the next character literally, even a space. As the
            // last character of the line it falls to the branch below and is kept as it is.
            word += line[++i];
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

// Splits on every newline and keeps what follows the last one, so "a\n" gives "a" and an empty
// string, and an empty text gives one empty line. The extra empty lines match neither prefix in
// the test and are passed over.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

TEST(HelpExamples, EveryExampleOfEveryCommandParses)
{
    // Has to come before the address is put together and the help texts are produced: the RPC port
    // is taken from the selected network.
    SelectBaseChainParams(CHAIN_NAME_REGTEST);
    const std::string address = "http://127.0.0.1:" + std::to_string(GetGlobalBaseParams().RpcPort()) + "/";
    // A local table keeps the registrations out of the process-wide one. A command whose group is
    // not registered here is not checked, and an example naming it would fail the lookup.
    CRPCCommandTable table;
    RegisterBlockchainRpcCommands(table);
    RegisterNetworkRpcCommands(table);
    RegisterUtilityRpcCommands(table);
    RegisterMiningRpcCommands(table);
    RegisterRawTransactionRpcCommands(table);
    RegisterNetdbPublicRpcCommands(table);
    RegisterZmqRpcCommands(table);

    size_t curlLines = 0, cliLines = 0;
    for (const std::string& name : table.ListCommandNames()) {
        JSONRPCRequest request;
        request.method = name;
        // With this flag set, a command answers by throwing its help text as a `runtime_error`,
        // which is caught below. If the handler returned normally, `help` would stay empty and
        // there would be no example to check.
        request.helpRequested = true;
        request.params = UniValue(UniValue::VARR);
        std::string help;
        try {
            table.Find(name)->actor(request);
        } catch (const std::runtime_error& e) {
            help = e.what();
        } catch (const UniValue&) {
            continue; // refuses a help request (getinfo, the raw-id helpers): no text to check
        }
        for (const std::string& line : Lines(help)) {
            if (line.rfind("> curl ", 0) == 0) {
                ++curlLines;
                // The request body is what lies between these two marks; after the second one the
                // rest of the line must be the address and nothing more.
                const std::string open = "--data-binary '", close = "' -H 'content-type: text/plain;' ";
                const size_t from = line.find(open), to = line.find(close);
                ASSERT_TRUE(from != std::string::npos && to != std::string::npos && to > from) << name << ": " << line;
                const std::string body = line.substr(from + open.size(), to - from - open.size());
                UniValue call;
                EXPECT_TRUE(call.read(body)) << name << ": the body is not JSON: " << body;
                if (call.isObject()) {
                    // The example may call a command other than the one being documented, so the
                    // name is looked up in the table instead of being compared with `name`.
                    EXPECT_NE(table.Find(find_value(call, "method").getValStr()), nullptr) << line;
                    EXPECT_TRUE(find_value(call, "params").isArray()) << line;
                }
                EXPECT_EQ(line.substr(to + close.size()), address) << name << ": " << line;
            } else if (line.rfind("> yeltcoin-cli ", 0) == 0) {
                ++cliLines;
                std::vector<std::string> words;
                try {
                    // Drops the "> " prompt, leaving the client's name as the first word.
                    words = ShellWords(line.substr(2));
                } catch (const std::exception& e) {
                    ADD_FAILURE() << name << ": " << e.what() << ": " << line;
                    continue;
                }
                ASSERT_GE(words.size(), 2u) << line;
                size_t first = 1;
                bool named = false;
                // Skips the options between the client's name and the command. In `yeltcoin-cli
                // -named echo a=1`, `first` ends at 2 and `named` is true.
                for (; first < words.size() && words[first].rfind("-", 0) == 0; ++first) { // client options
                    named |= words[first] == "-named";
                }
                ASSERT_LT(first, words.size()) << line;
                // A help text may show the steps around its command too.
                const std::string& method = words[first];
                EXPECT_NE(table.Find(method), nullptr) << name << ": " << line;
                const std::vector<std::string> args(words.begin() + first + 1, words.end());
                // The last argument is left out of the comma check. In `cmd "a", "b"` the shell
                // delivers `a,` as the first argument, which is the mistake looked for.
                for (size_t i = 0; i + 1 < args.size(); ++i) {
                    EXPECT_NE(args[i].back(), ',') << name << ": arguments are words, not a list: " << line;
                }
                if (named) {
                    // Runs the client's own conversion of words into JSON values, in the form the
                    // options chose, so an argument the client would refuse fails here.
                    EXPECT_NO_THROW(ConvertRPCNamedParams(method, args)) << name << ": " << line;
                } else {
                    EXPECT_NO_THROW(ConvertRPCParams(method, args)) << name << ": " << line;
                }
            }
        }
    }
    // Every table has examples; an empty count would mean the lines were not found.
    EXPECT_GT(curlLines, 0u);
    EXPECT_GT(cliLines, 0u);
}

} // namespace

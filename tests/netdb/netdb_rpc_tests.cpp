/*
 * Runs the read-only yelt_* commands through a command table against a ten-block test chain. Tests
 * write records straight into the coins tip, and a map in the fixture plays the pool, reached
 * through the pending lookup that SetUp installs and TearDown removes. A request goes from the
 * fixture's helpers into the table and comes back as a JSON reply or a thrown error, which is
 * turned into a code and message to compare. The tests cover pool-over-chain precedence, parameter
 * errors, reserved keys, filtering, hostile patterns and replies for binary data.
 */
#include <netdb/netdb_rpc.h>

#include "validation/chain_fixture.h"

#include <coins/coins.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <script/base58.h>
#include <validation/chainstate.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Copies bytes unchanged, so tests can write binary keys and values as string literals.
YeltBytes B(const std::string& s) { return YeltBytes(s.begin(), s.end()); }

class NetdbRpcTest : public chain_test::ChainFixture
{
protected:
    CRPCCommandTable table;
    // Read afresh at each lookup, so a test may change it between calls. An entry with an empty
    // value is a pending delete, which is not the same as having no entry.
    std::map<std::pair<YeltBytes, YeltBytes>, YeltBytes> pending;

    void SetUp() override
    {
        ChainFixture::SetUp();
        nMaxTipAge = int64_t{1} << 40; // test blocks are old; not catching up
        nMinimumChainWork = arith_uint256();
        // Follows the two settings above, so that the download state is judged again with them and
        // not from an earlier answer.
        TEST_ResetInitialDownloadLatch();
        // Warmup state belongs to the process and outlives a test, so it is ended just when it is
        // still on.
        if (GetRPCWarmupState(nullptr)) EndRPCWarmup();
        RegisterNetdbPublicRpcCommands(table);
        // False sends the command on to the chain; true settles the answer, even when the value is
        // empty.
        SetPendingKeyValueLookup([this](const YeltBytes& ns, const YeltBytes& key, YeltBytes& value) {
            auto it = pending.find({ns, key});
            if (it == pending.end()) return false;
            value = it->second;
            return true;
        });
        Extend(Tip(), 10); // heights 1..10
    }
    void TearDown() override
    {
        // The lookup holds this fixture's address, so it has to go before the fixture does.
        SetPendingKeyValueLookup({});
        ChainFixture::TearDown();
    }

    static YeltBytes Id(unsigned char fill)
    {
        YeltBytes id = GetGlobalChainParams().AddressPrefix(PREFIX_NAMESPACE_ID);
        // Appends 20 fill bytes after the network's prefix, whatever the prefix length, so
        // different fills give different namespaces.
        id.resize(id.size() + 20, fill);
        return id;
    }
    static std::string IdText(unsigned char fill) { return EncodeBase58WithChecksum(Id(fill)); }

    // Stores a record with no block or transaction behind it. The height is just a label, so pick
    // one that makes sense against tip height 10; it doubles as the output index, which lets a
    // test recognise it as "vout" in a reply.
    void Put(const YeltBytes& ns, const std::string& key, const std::string& value, int height)
    {
        CYeltRecord r;
        r.value = B(value);
        r.nHeight = height;
        r.outpoint.n = static_cast<uint32_t>(height);
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        pcoinsTip->SetYeltKeyValue(ns, B(key), r);
    }

    UniValue Call(const std::string& method, const std::vector<UniValue>& args, bool help = false)
    {
        JSONRPCRequest req;
        req.method = method;
        // An array from the start, so a call without arguments sends an empty list and not null.
        req.params = UniValue(UniValue::VARR);
        for (const auto& a : args) req.params.push_back(a);
        req.helpRequested = help;
        return table.Execute(req);
    }
    // The code of the RPC error the call raises, or 0 for a plain error, with its message.
    std::pair<int, std::string> Fails(const std::string& method, const std::vector<UniValue>& args)
    {
        // RPC errors are thrown as UniValue, which is no std::exception, hence two handlers. The
        // help-text cases expect -1, so they too arrive through the first one.
        try {
            Call(method, args);
        } catch (const UniValue& e) {
            return {e["code"].get_int(), e["message"].get_str()};
        } catch (const std::exception& e) {
            return {0, e.what()};
        }
        ADD_FAILURE() << method << " did not fail";
        return {};
    }
    // Keeps the order of the reply, so comparing the result checks sorting as well as content.
    static std::vector<std::string> Keys(const UniValue& arr)
    {
        std::vector<std::string> out;
        for (size_t i = 0; i < arr.size(); ++i) out.push_back(arr[i]["key"].get_str());
        return out;
    }
};

TEST_F(NetdbRpcTest, GetReadsPendingThenChain)
{
    const YeltBytes ns = Id(1);
    Put(ns, "a", "chain-a", 3);
    Put(ns, "b", "chain-b", 3);
    pending[{ns, B("a")}] = B("pool-a");
    pending[{ns, B("b")}] = {}; // newest pending operation deletes

    UniValue r = Call("yelt_get", {IdText(1), "a"});
    EXPECT_EQ(r["value"].get_str(), "pool-a");
    // Height -1 marks an answer taken from the pool; for "b" it shows that the empty value is a
    // pending delete and not a fallback to "chain-b".
    EXPECT_EQ(r["height"].get_int(), -1);
    r = Call("yelt_get", {IdText(1), "b"});
    EXPECT_EQ(r["value"].get_str(), "");
    EXPECT_EQ(r["height"].get_int(), -1);

    pending.clear(); // mined and gone from the pool
    r = Call("yelt_get", {IdText(1), "a"});
    EXPECT_EQ(r["value"].get_str(), "chain-a");
    EXPECT_FALSE(r.exists("height"));
    // An unknown key is no error: the reply repeats the key with an empty value.
    r = Call("yelt_get", {IdText(1), "missing"});
    EXPECT_EQ(r["key"].get_str(), "missing");
    EXPECT_EQ(r["value"].get_str(), "");
}

TEST_F(NetdbRpcTest, ParameterErrors)
{
    struct Case {
        std::string method;
        std::vector<UniValue> args;
        int code; // -1: a plain error (the help text)
        std::string message; // prefix
    };
    // Filter arguments run id, pattern, maxage, from, nb, "stat". The ones before the bad one are
    // valid, so the check under test is the one that fires: {"", 0, -1} passes maxage and fails on
    // 'from'.
    const std::vector<Case> cases = {
        {"yelt_get", {IdText(1)}, -1, "yelt_get \"yelt_id\" \"key\""},
        {"yelt_get", {"nonsense", "k"}, -8, "invalid yelt id"},
        {"yelt_get", {IdText(1), std::string(256, 'k')}, -8, "the key is too long"},
        {"yelt_get_nodes", {"nonsense"}, -8, "invalid yelt id"},
        {"yelt_get_ovc", {IdText(1), "vlan"}, -8, "No [_OVC_VLAN_LIST_] in yelt: " + IdText(1)},
        {"yelt_filter", {}, -1, "yelt_filter ("},
        {"yelt_filter", {"x"}, -8, "invalid namespace id"},
        {"yelt_filter", {IdText(1), "", -1}, -8, "'maxage' should be non-negative"},
        {"yelt_filter", {IdText(1), "", 0, -1}, -8, "'from' should be non-negative"},
        {"yelt_filter", {IdText(1), "", 0, 0, -1}, -8, "'nb' should be non-negative"},
        {"yelt_filter", {IdText(1), "", 0, 0, 0, "stats"}, -8, "fifth argument must be the literal string 'stat'"},
        {"yelt_filter", {IdText(1), std::string(MAX_FILTER_PATTERN_LENGTH + 1, 'a')}, -8, "regexp is too long"},
        {"yelt_filter", {IdText(1), "("}, -8, "invalid regexp: missing ): ("},
        {"yelt_filter", {IdText(1), "(a)\\1"}, -8, "invalid regexp: "},
    };
    for (const auto& c : cases) {
        auto [code, message] = Fails(c.method, c.args);
        EXPECT_EQ(code, c.code) << c.method << " " << message;
        // Searching backwards from position 0 can match at the start alone, so a result of 0 means
        // the message begins with the expected text.
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.method << ": " << message;
    }
}

TEST_F(NetdbRpcTest, NodesAndOvcSkipReservedKeys)
{
    const YeltBytes net = Id(1), ovc = Id(2);
    Put(net, "_YELT_NAME_", "net", 2);
    Put(net, "10.0.0.1", "vip1", 2);
    Put(net, "", "empty key counts", 2);
    Put(net, "_OVC_VLAN_LIST_", IdText(2), 2);
    Put(ovc, "_OVC_NAME_", "alias", 3);
    Put(ovc, "res1", "1.2.3.4", 3);
    Put(ovc, "res2\x01", "5.6.7.8", 3);

    EXPECT_EQ(Keys(Call("yelt_get_nodes", {IdText(1)})), (std::vector<std::string>{"", "10.0.0.1"}));
    // "vlan" selects the key "_OVC_VLAN_LIST_", whose value is the text id of the second
    // namespace; that namespace's records are then listed without "_OVC_NAME_".
    UniValue r = Call("yelt_get_ovc", {IdText(1), "vlan"});
    EXPECT_EQ(Keys(r), (std::vector<std::string>{"res1", "res2\x01"}));
    EXPECT_EQ(r[0]["value"].get_str(), "1.2.3.4");
    // A namespace with no records gives an empty list, not an error.
    EXPECT_EQ(Call("yelt_get_nodes", {IdText(9)}).size(), 0u);

    Put(net, "_OVC_BAD_LIST_", "not an id", 2);
    EXPECT_EQ(Fails("yelt_get_ovc", {IdText(1), "bad"}), std::make_pair(-8, std::string("invalid ovc id")));
    // A pending list value wins over the chain's.
    pending[{net, B("_OVC_BAD_LIST_")}] = B(IdText(2));
    // The chain still holds "not an id", so getting res1 and res2 proves that the pending value
    // was used.
    EXPECT_EQ(Call("yelt_get_ovc", {IdText(1), "bad"}).size(), 2u);
}

TEST_F(NetdbRpcTest, FilterAgePatternPagingAndStats)
{
    const YeltBytes ns = Id(1);
    // Tip height is 10.
    Put(ns, "_YELT_NAME_", "n", 1);
    Put(ns, "n1", "v", 10);
    Put(ns, "n2", "v", 9);
    Put(ns, "ax", "v", 10);
    Put(ns, "n3x", "v", 10);
    Put(ns, "n4", "v", 10);
    Put(ns, "n5", "v", 10);

    // Iterator order: by key length, then bytes.
    EXPECT_EQ(Keys(Call("yelt_filter", {IdText(1), "", 0})),
              (std::vector<std::string>{"ax", "n1", "n2", "n4", "n5", "n3x", "_YELT_NAME_"}));
    // Maxage 1 keeps records from the tip block alone: height 10 has age 0, while n2 at height 9
    // has age 1 and drops out. Maxage 0 above sets no limit.
    EXPECT_EQ(Keys(Call("yelt_filter", {IdText(1), "", 1})),
              (std::vector<std::string>{"ax", "n1", "n4", "n5", "n3x"}));
    EXPECT_EQ(Keys(Call("yelt_filter", {IdText(1), "^n", 0})),
              (std::vector<std::string>{"n1", "n2", "n4", "n5", "n3x"}));
    EXPECT_EQ(Keys(Call("yelt_filter", {IdText(1), "x", 0})), (std::vector<std::string>{"ax", "n3x"}));
    // Paging counts matches, not records: "^n" finds n1, n2, n4, n5, n3x; skipping 2 and taking 3
    // leaves n4, n5, n3x.
    EXPECT_EQ(Keys(Call("yelt_filter", {IdText(1), "^n", 0, 2, 3})),
              (std::vector<std::string>{"n4", "n5", "n3x"}));
    // The count obeys nb, so it is 3 although seven records match; "blocks" is the tip height.
    UniValue stat = Call("yelt_filter", {IdText(1), "", 0, 0, 3, "stat"});
    EXPECT_EQ(stat["blocks"].get_int(), 10);
    EXPECT_EQ(stat["count"].get_int(), 3);
    UniValue first = Call("yelt_filter", {IdText(1), "^n1$"})[0];
    EXPECT_EQ(first["height"].get_int(), 10);
    EXPECT_EQ(first["vout"].get_int(), 10);
    EXPECT_EQ(first["txid"].get_str().size(), 64u);
    EXPECT_FALSE(first.exists("namespace"));
    EXPECT_EQ(Call("yelt_filter", {IdText(7), "", 0, 0, 0, "stat"})["count"].get_int(), 0);
}

TEST_F(NetdbRpcTest, FilterPatternsRunInLinearTime)
{
    // A backtracking engine needs about 2^40 steps for the first pattern on
    // this key and never returns; the worker and then "stop" would hang.
    const YeltBytes ns = Id(1);
    const std::string as40(40, 'a');
    Put(ns, as40, "v", 10);
    Put(ns, std::string("k\xff\xfe", 3), "v", 10);
    EXPECT_EQ(Call("yelt_filter", {IdText(1), "(a*)*b", 0}).size(), 0u);
    // The overlapping alternatives can split forty letters in a huge number of ways, yet the match
    // must succeed quickly.
    EXPECT_EQ(Keys(Call("yelt_filter", {IdText(1), "^(a|aa)+$", 0})), (std::vector<std::string>{as40}));
    // Keys are matched byte by byte, UTF-8 or not (the reply shows U+FFFD).
    const std::string shown = "k\xef\xbf\xbd\xef\xbf\xbd";
    EXPECT_EQ(Keys(Call("yelt_filter", {IdText(1), "\\xff", 0})), (std::vector<std::string>{shown}));
    EXPECT_EQ(Keys(Call("yelt_filter", {IdText(1), "^k..$", 0})), (std::vector<std::string>{shown}));
    // The pattern is the UTF-8 form of U+FFFD. That character appears in the reply but not in the
    // stored key, so nothing matches.
    EXPECT_EQ(Call("yelt_filter", {IdText(1), "\xef\xbf\xbd", 0}).size(), 0u);
}

TEST_F(NetdbRpcTest, RepliesAreJsonWhateverTheBytes)
{
    // A JSON text must be UTF-8; keys and values are any bytes. Each byte
    // run that is not well-formed UTF-8 shows as one U+FFFD, and UTF-8
    // stays as it is.
    const YeltBytes ns = Id(1);
    Put(ns, "_YELT_NAME_", "caf\xc3\xa9", 2);
    // The bytes ff, fe and 80 are three separate bad runs, and e2 82 is one cut-off sequence, so
    // the reply shows three marks, "ok" and one more mark.
    Put(ns, "bin", "\xff\xfe\x80ok\xe2\x82", 2);
    Put(ns, "k\xc3", "v", 2);
    // Neither c0 nor a lone af can begin a character, so this value shows as two marks. Being
    // pending, it is expected from yelt_get but not in the two listings.
    pending[{ns, B("p")}] = B("\xc0\xaf");
    const std::string R = "\xef\xbf\xbd";
    struct Case {
        std::string method;
        std::vector<UniValue> args;
        std::vector<std::pair<std::string, std::string>> keyValues; // as the reply shows them
    };
    const std::vector<Case> cases = {
        {"yelt_get", {IdText(1), "bin"}, {{"bin", R + R + R + "ok" + R}}},
        {"yelt_get", {IdText(1), "_YELT_NAME_"}, {{"_YELT_NAME_", "caf\xc3\xa9"}}},
        {"yelt_get", {IdText(1), "p"}, {{"p", R + R}}},
        {"yelt_get_nodes", {IdText(1)}, {{"k" + R, "v"}, {"bin", R + R + R + "ok" + R}}},
        {"yelt_filter",
         {IdText(1), "", 0},
         {{"k" + R, "v"}, {"bin", R + R + R + "ok" + R}, {"_YELT_NAME_", "caf\xc3\xa9"}}},
    };
    for (const auto& c : cases) {
        UniValue reply = Call(c.method, c.args);
        const std::string text = reply.write();
        UniValue back;
        ASSERT_TRUE(back.read(text)) << c.method << ": the reply is not JSON";
        // yelt_get replies with one object and the others with a list; wrapping the object lets
        // one loop check both.
        if (back.isObject()) {
            UniValue one(UniValue::VARR);
            one.push_back(back);
            back = one;
        }
        // Stops the test on a size mismatch, since the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(back.size(), c.keyValues.size()) << c.method;
        for (size_t i = 0; i < back.size(); ++i) {
            EXPECT_EQ(back[i]["key"].get_str(), c.keyValues[i].first) << c.method;
            EXPECT_EQ(back[i]["value"].get_str(), c.keyValues[i].second) << c.method;
        }
    }
}

TEST(NetdbRawId, TranslatesEveryByte)
{
    // Zero bytes inside the id would cut it short if it were handled as a terminated string.
    const std::vector<unsigned char> id = {0x06, 0x00, 0xab, 0x00, 0xff};
    EXPECT_EQ(RawIdToBase58("0600ab00ff"), EncodeBase58WithChecksum(id));
    EXPECT_EQ(RawIdToBase58("0600AB00FF"), EncodeBase58WithChecksum(id));
    EXPECT_EQ(RawIdToBase58("0600ab00ff1"), EncodeBase58WithChecksum(id)); // odd digit ignored
    EXPECT_EQ(RawIdToBase58(""), EncodeBase58WithChecksum({}));
}

} // namespace

// Building unsigned transactions from JSON and merging partial signatures.
#include "rawtx_fixture.h"

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <primitives/core_io.h>
#include <primitives/transaction.h>
#include <script/base58.h>
#include <script/script.h>
#include <script/standard.h>
#include <util/strencodings.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using rawtx_test::FixedKey;
using rawtx_test::RawTxFixture;

// Adds helpers that build arguments from JSON text and turn the returned hex back into a
// transaction, so the tests can compare fields instead of raw bytes.
class RawCreateTest : public RawTxFixture
{
protected:
    static std::string Address(unsigned char seed)
    {
        return FormatAddressForSelectedNetwork(FixedKey(seed).DerivePubKey().GetKeyId());
    }
    // Each text is parsed on its own and need not be an object; the error test passes a bare 1 to
    // reach the type check.
    static UniValue Inputs(const std::vector<std::string>& objects)
    {
        UniValue arr(UniValue::VARR);
        for (const std::string& o : objects) {
            UniValue v;
            EXPECT_TRUE(v.read(o)) << o;
            arr.push_back(v);
        }
        return arr;
    }
    // Parsing keeps repeated keys, which the duplicate address cases depend on.
    static UniValue Json(const std::string& text)
    {
        UniValue v;
        EXPECT_TRUE(v.read(text)) << text;
        return v;
    }
    CMutableTransaction Decoded(const UniValue& hex)
    {
        CMutableTransaction mtx;
        EXPECT_TRUE(DecodeTransactionHex(mtx, hex.get_str(), true, false));
        return mtx;
    }
    // 62 zeros and "a1" make the 64 hex digits of a transaction id. Creating a transaction does
    // not look its inputs up, so no such transaction has to exist.
    const std::string txid = std::string(62, '0') + "a1";
};

TEST_F(RawCreateTest, EmptyTransactionIsTenBytes)
{
    // Four bytes of version 2 in little-endian order, one byte for no inputs, one for no outputs
    // and four for lock time 0: 4 + 1 + 1 + 4 = 10.
    EXPECT_EQ(Call("createrawtransaction", {UniValue(UniValue::VARR), UniValue(UniValue::VOBJ)}).get_str(),
              "02000000000000000000");
}

TEST_F(RawCreateTest, DefaultSequencesFollowLockTimeAndReplaceable)
{
    // Two inputs show that the default is applied to each of them and not just to the first.
    const UniValue in = Inputs({"{\"txid\":\"" + txid + "\",\"vout\":0}", "{\"txid\":\"" + txid + "\",\"vout\":7}"});
    const UniValue out(UniValue::VOBJ);
    // extra holds the arguments after the outputs: lock time, then replaceable. Replaceable gives
    // 0xfffffffd whatever the lock time is; otherwise a nonzero lock time gives 0xfffffffe, since
    // a lock time has no effect when all sequences are 0xffffffff; otherwise the maximum is used.
    // So {500, true} yields 0xfffffffd and lock time 500. Nulls count as left out.
    const struct {
        std::vector<UniValue> extra;
        uint32_t sequence;
        uint32_t lockTime;
    } cases[] = {
        {{}, 0xffffffff, 0},
        {{0}, 0xffffffff, 0},
        {{1}, 0xfffffffe, 1},
        {{4294967295.0}, 0xfffffffe, 4294967295u},
        {{0, true}, 0xfffffffd, 0},
        {{500, true}, 0xfffffffd, 500},
        {{0, false}, 0xffffffff, 0},
        {{UniValue(), UniValue()}, 0xffffffff, 0},
    };
    for (const auto& c : cases) {
        std::vector<UniValue> args{in, out};
        // Appending just the listed extras keeps an omitted argument truly absent, as distinct
        // from the case that passes nulls.
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const CMutableTransaction mtx = Decoded(Call("createrawtransaction", args));
        ASSERT_EQ(mtx.vin.size(), 2u);
        EXPECT_EQ(mtx.nVersion, 2);
        EXPECT_EQ(mtx.nLockTime, c.lockTime);
        EXPECT_EQ(mtx.vin[0].nSequence, c.sequence);
        EXPECT_EQ(mtx.vin[1].nSequence, c.sequence);
        EXPECT_EQ(mtx.vin[1].prevout.n, 7u);
        // An id is stored in the reverse of its printed byte order, so this also shows that the
        // text survives the round trip.
        EXPECT_EQ(mtx.vin[0].prevout.hash.HexText(), txid);
        EXPECT_TRUE(mtx.vin[0].scriptSig.empty());
    }
}

TEST_F(RawCreateTest, ExplicitSequencesAndReplaceable)
{
    const UniValue out(UniValue::VOBJ);
    // An explicit 0 is kept as given. It is below 0xfffffffe and so signals replacement, which
    // agrees with true and contradicts an explicit false.
    const UniValue zero = Inputs({"{\"txid\":\"" + txid + "\",\"vout\":0,\"sequence\":0}"});
    EXPECT_EQ(Decoded(Call("createrawtransaction", {zero, out})).vin[0].nSequence, 0u);
    EXPECT_EQ(Decoded(Call("createrawtransaction", {zero, out, 0, true})).vin[0].nSequence, 0u);
    EXPECT_EQ(Fails("createrawtransaction", {zero, out, 0, false}),
              std::make_pair(-8, std::string("Invalid parameter combination: Sequence number(s) contradict "
                                             "replaceable option")));
    // A sequence of another kind is ignored.
    const UniValue text = Inputs({"{\"txid\":\"" + txid + "\",\"vout\":0,\"sequence\":\"5\"}"});
    // The text "5" does not count as a sequence, so the default for lock time 3 applies.
    EXPECT_EQ(Decoded(Call("createrawtransaction", {text, out, 3})).vin[0].nSequence, 0xfffffffeu);
    // The maximum does not signal replacement and therefore goes together with false.
    const UniValue max = Inputs({"{\"txid\":\"" + txid + "\",\"vout\":0,\"sequence\":4294967295}"});
    EXPECT_EQ(Decoded(Call("createrawtransaction", {max, out, 0, false})).vin[0].nSequence, 0xffffffffu);
}

TEST_F(RawCreateTest, OutputsInKeyOrderWithDataPushes)
{
    const std::string a = Address(1), b = Address(2);
    // 152 hex digits are 76 bytes, the shortest data that no longer fits a direct push.
    const std::string data76(152, 'e');
    // The keys are deliberately mixed, address, data, address, because the outputs must follow the
    // order of the object. One amount is a number and the other a string; both forms are accepted.
    const UniValue outputs = Json("{\"" + b + "\":1.5,\"data\":\"" + data76 + "\",\"" + a + "\":\"0.00000001\"}");
    const CMutableTransaction mtx = Decoded(Call("createrawtransaction", {UniValue(UniValue::VARR), outputs}));
    ASSERT_EQ(mtx.vout.size(), 3u);
    // Amounts are in units of 0.00000001, so 1.5 becomes 150000000 and the smallest string amount
    // becomes 1.
    EXPECT_EQ(mtx.vout[0].nValue, 150000000);
    EXPECT_EQ(mtx.vout[0].scriptPubKey, BuildDestinationScript(ParseAddress(b)));
    EXPECT_EQ(mtx.vout[1].nValue, 0);
    // 6a is OP_RETURN, the first 4c is the push opcode with a one-byte length, and the second 4c
    // is that length, 76.
    EXPECT_EQ(HexEncode(mtx.vout[1].scriptPubKey.begin(), mtx.vout[1].scriptPubKey.end()), "6a4c4c" + data76);
    EXPECT_EQ(mtx.vout[2].nValue, 1);

    // Push forms by length: direct below 76, then 0x4c, 0x4d.
    const struct {
        size_t bytes;
        std::string prefix;
    } pushes[] = {{1, "6a01"}, {75, "6a4b"}, {255, "6a4cff"}, {256, "6a4d0001"}};
    for (const auto& p : pushes) {
        const UniValue o = Json("{\"data\":\"" + std::string(p.bytes * 2, '0') + "\"}");
        const CMutableTransaction t = Decoded(Call("createrawtransaction", {UniValue(UniValue::VARR), o}));
        const std::string hex = HexEncode(t.vout[0].scriptPubKey.begin(), t.vout[0].scriptPubKey.end());
        EXPECT_EQ(hex.substr(0, p.prefix.size()), p.prefix) << p.bytes;
        // The total length shows that nothing follows the data in the script.
        EXPECT_EQ(hex.size(), p.prefix.size() + p.bytes * 2) << p.bytes;
    }
    // A number's digits are data as well.
    const CMutableTransaction n =
        Decoded(Call("createrawtransaction", {UniValue(UniValue::VARR), Json("{\"data\":1234}")}));
    EXPECT_EQ(HexEncode(n.vout[0].scriptPubKey.begin(), n.vout[0].scriptPubKey.end()), "6a021234");
}

TEST_F(RawCreateTest, Errors)
{
    const std::string a = Address(1);
    // The same script hash under the network's second script-hash prefix.
    std::vector<unsigned char> alt = GetGlobalChainParams().AddressPrefix(PREFIX_SCRIPT_HASH_ALT);
    std::vector<unsigned char> main = GetGlobalChainParams().AddressPrefix(PREFIX_SCRIPT_HASH);
    const std::vector<unsigned char> hash(20, 0x33);
    alt.insert(alt.end(), hash.begin(), hash.end());
    main.insert(main.end(), hash.begin(), hash.end());
    const std::string p2sh = EncodeBase58WithChecksum(main), p2shAlt = EncodeBase58WithChecksum(alt);
    // If the two prefixes were equal, the texts would be too, and the case below would only repeat
    // the plain duplicate address.
    ASSERT_NE(p2sh, p2shAlt);
    const UniValue none(UniValue::VARR);
    const UniValue noOut(UniValue::VOBJ);
    // Limits are tried one step outside: 4294967296 is one more than 32 bits can hold, and -1 is
    // one below zero. Duplicates are found by destination and not by text, so the two spellings of
    // one script hash collide, and the message names the second.
    const struct {
        std::vector<UniValue> args;
        int code;
        std::string message;
    } cases[] = {
        {{UniValue(), noOut}, -8, "Invalid parameter, arguments 1 and 2 must be non-null"},
        {{none, UniValue()}, -8, "Invalid parameter, arguments 1 and 2 must be non-null"},
        {{noOut, noOut}, -3, "Expected type array, got object"},
        {{none, noOut, "1"}, -3, "Expected type number, got string"},
        {{none, noOut, 0, 1}, -3, "Expected type bool, got number"},
        {{none, noOut, -1}, -8, "Invalid parameter, locktime out of range"},
        {{none, noOut, 4294967296.0}, -8, "Invalid parameter, locktime out of range"},
        {{Inputs({"1"}), noOut}, -1, "JSON value is not an object as expected"},
        {{Inputs({"{\"vout\":0}"}), noOut}, -8, "txid must be hexadecimal string"},
        {{Inputs({"{\"txid\":\"" + txid + "00\",\"vout\":0}"}), noOut}, -8, "txid must be of length 64"},
        {{Inputs({"{\"txid\":\"" + txid + "\"}"}), noOut}, -8, "Invalid parameter, missing vout key"},
        {{Inputs({"{\"txid\":\"" + txid + "\",\"vout\":\"0\"}"}), noOut}, -8, "Invalid parameter, missing vout key"},
        {{Inputs({"{\"txid\":\"" + txid + "\",\"vout\":-1}"}), noOut}, -8, "Invalid parameter, vout must be positive"},
        {{Inputs({"{\"txid\":\"" + txid + "\",\"vout\":0,\"sequence\":-1}"}), noOut}, -8,
         "Invalid parameter, sequence number is out of range"},
        {{Inputs({"{\"txid\":\"" + txid + "\",\"vout\":0,\"sequence\":4294967296}"}), noOut}, -8,
         "Invalid parameter, sequence number is out of range"},
        {{none, Json("{\"nonsense\":1}")}, -5, "Invalid yeltcoin address: nonsense"},
        {{none, Json("{\"" + a + "\":1,\"" + a + "\":2}")}, -8, "Invalid parameter, duplicated address: " + a},
        {{none, Json("{\"" + p2sh + "\":1,\"" + p2shAlt + "\":2}")}, -8,
         "Invalid parameter, duplicated address: " + p2shAlt},
        {{none, Json("{\"" + a + "\":-1}")}, -3, "Amount out of range"},
        {{none, Json("{\"" + a + "\":\"1.000000001\"}")}, -3, "Invalid amount"},
        {{none, Json("{\"" + a + "\":true}")}, -3, "Amount is not a number or string"},
        {{none, Json("{\"data\":\"zz\"}")}, -8, "Data must be hexadecimal string (not 'zz')"},
        {{none, Json("{\"data\":\"\"}")}, -8, "Data must be hexadecimal string (not '')"},
        {{none}, -1, "createrawtransaction [{\"txid\":\"id\",\"vout\":n},...]"},
    };
    for (const auto& c : cases) {
        const auto [code, message] = Fails("createrawtransaction", c.args);
        EXPECT_EQ(code, c.code) << message;
        // Only the beginning is compared, because the usage text goes on well past the part listed
        // here. If the message is shorter, substr returns all of it and the comparison fails.
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << message;
    }
}

TEST_F(RawCreateTest, CombineErrors)
{
    const std::string known = EncodeTransactionHex(*Spend({Fund()}, {COIN}));
    // This input names an output that was never created, so the transaction decodes but its coin
    // cannot be found.
    const std::string unknown = EncodeTransactionHex(*Spend({COutPoint(uint256S("99"), 0)}, {COIN}));
    // The index in the decode error counts from zero: the broken "00" is the second entry and is
    // reported as tx 1.
    const struct {
        UniValue txs;
        int code;
        std::string message;
    } cases[] = {
        {Json("[]"), -22, "Missing transactions"},
        {Json("[\"" + known + "\",\"00\"]"), -22, "TX decode failed for tx 1"},
        {Json("[\"" + known + "\",7]"), -1, "JSON value is not a string as expected"},
        {Json("{}"), -1, "JSON value is not an array as expected"},
        {Json("[\"" + unknown + "\"]"), -25, "Input not found or already spent"},
    };
    for (const auto& c : cases) {
        const auto [code, message] = Fails("combinerawtransaction", {c.txs});
        EXPECT_EQ(code, c.code) << message;
        // Here the whole message must match, not just its beginning.
        EXPECT_EQ(message, c.message);
    }
}

} // namespace

// CryptoNote address text: round trips under every network's prefixes, the
// parse failures and their messages, the legacy hex form, the coinbase test
// and the hash-text reader.
#include <cn_utils/cryptonote_basic/cn_base58.h>
#include <cn_utils/crypto/crypto.h>
#include <cn_utils/cryptonote_basic/cryptonote_basic.h>
#include <cn_utils/cryptonote_basic/cryptonote_basic_impl.h>

#include "cn_utils/common/debug_log_capture.h"
#include "common/test_util.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace cryptonote;
using yelt_test::DebugLogCapture;
using yelt_test::FromHex;
using yelt_test::ToHex;

// y = p: no point has it.
const char* const kBadPointHex = "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f";

// Small scalars give real curve points, so addresses built from them pass the key validation of
// the parser. The value is stored little-endian in the low eight bytes.
crypto::public_key PublicOf(uint64_t v)
{
    crypto::secret_key s;
    for (int i = 0; i < 8; ++i) s.data[i] = static_cast<unsigned char>(v >> (8 * i));
    crypto::public_key p{};
    EXPECT_TRUE(crypto::public_key_from_secret(s, p));
    return p;
}

account_public_address Address(uint64_t spend, uint64_t view)
{
    account_public_address a;
    a.spend_public_key = PublicOf(spend);
    a.view_public_key = PublicOf(view);
    return a;
}

// Raw bytes with an explicit length, since a key may contain zero bytes.
std::string KeyBytes(const crypto::public_key& k) { return std::string(reinterpret_cast<const char*>(k.data), 32); }

// The spend key comes first and the view key second, 64 bytes together, the order in which address
// text carries them.
std::string Payload(const account_public_address& a) { return KeyBytes(a.spend_public_key) + KeyBytes(a.view_public_key); }

std::string Hex(const crypto::public_key& k) { return ToHex(k.data, 32); }

void ExpectSameAddress(const account_public_address& a, const account_public_address& b)
{
    EXPECT_EQ(Hex(a.spend_public_key), Hex(b.spend_public_key));
    EXPECT_EQ(Hex(a.view_public_key), Hex(b.view_public_key));
}

// The line break is included, so a count matches only if the message ends there and not if more
// text follows.
std::string CnLine(const std::string& message) { return "[cn] info: " + message + "\n"; }

TEST(CnAddress, PrefixesPerNetworkType)
{
    const struct {
        uint8_t type;
        uint64_t address, integrated, subaddress;
    } cases[] = {{0, 18, 19, 42}, {1, 53, 54, 63}, {2, 24, 25, 36}, {3, 18, 19, 42}};
    // Types 0 and 3 have the same three prefixes, so the text of an address cannot tell these two
    // networks apart. The type is printed through int because a uint8_t would come out as a
    // character.
    for (const auto& c : cases) {
        const network_address_prefixes p = get_network_address_prefixes(static_cast<network_type>(c.type));
        EXPECT_EQ(p.address_prefix, c.address) << int(c.type);
        EXPECT_EQ(p.integrated_address_prefix, c.integrated) << int(c.type);
        EXPECT_EQ(p.subaddress_prefix, c.subaddress) << int(c.type);
    }
}

// Checks each text at two levels: first the base58 layer alone for prefix and payload, then the
// full parser. A mistake made alike in formatting and parsing could pass a plain round trip, but
// it would show in the lower layer.
TEST(CnAddress, RoundTripsForEveryNetworkAndKind)
{
    const account_public_address address = Address(1234567, 7654321);
    // The id has a zero byte in the middle, which would cut it short if it were handled as a C
    // string.
    const crypto::hash8 payment_id = {{0xde, 0xad, 0xbe, 0xef, 0x00, 0x01, 0x02, 0x03}};
    for (uint8_t type = 0; type <= 3; ++type) {
        const network_type nettype = static_cast<network_type>(type);
        const network_address_prefixes prefixes = get_network_address_prefixes(nettype);
        const struct {
            std::string text;
            uint64_t prefix;
            size_t length;
            bool subaddress, integrated;
        } kinds[] = {
            {format_account_address(nettype, false, address), prefixes.address_prefix, 95, false, false},
            {format_account_address(nettype, true, address), prefixes.subaddress_prefix, 95, true, false},
            {format_integrated_address(nettype, address, payment_id), prefixes.integrated_address_prefix, 106, false,
             true},
        };
        for (const auto& k : kinds) {
            SCOPED_TRACE("type " + std::to_string(type) + ": " + k.text);
            EXPECT_EQ(k.text.size(), k.length);
            // The layer below: prefix varint, then the payload.
            uint64_t prefix = 0;
            std::string payload;
            ASSERT_TRUE(cnsupport::cn_base58_decode_address(k.text, prefix, payload));
            EXPECT_EQ(prefix, k.prefix);
            EXPECT_EQ(payload.substr(0, 64), Payload(address));
            // Two keys are 64 bytes, and the 8-byte payment id brings the integrated payload to
            // 72.
            EXPECT_EQ(payload.size(), k.integrated ? 72u : 64u);

            address_parse_info info;
            ASSERT_TRUE(get_account_address_from_str(info, nettype, k.text));
            ExpectSameAddress(info.address, address);
            EXPECT_EQ(info.is_subaddress, k.subaddress);
            EXPECT_EQ(info.has_payment_id, k.integrated);
            if (k.integrated) {
                EXPECT_EQ(info.payment_id, payment_id);
            }
        }
    }
}

// Uses an address from the test data instead of one formatted here, so the parser is measured
// against outside text. Formatting the parsed keys has to give back exactly the same characters.
TEST(CnAddress, PublishedAddressParsesAndFormatsBack)
{
    const UniValue v = yelt_test::ReadJsonData("cryptonote_address.json")["vectors"][0];
    const std::string text = v["address"].get_str();
    ASSERT_EQ(v["prefix"].get_int(), 18);
    ASSERT_EQ(text.size(), 95u);
    for (network_type nettype : {MAINNET, FAKECHAIN}) {
        address_parse_info info;
        ASSERT_TRUE(get_account_address_from_str(info, nettype, text));
        EXPECT_FALSE(info.is_subaddress);
        EXPECT_FALSE(info.has_payment_id);
        EXPECT_EQ(format_account_address(nettype, false, info.address), text);
    }
}

TEST(CnAddress, WrongPrefixNamesTheExpectedOnes)
{
    // A valid mainnet address, so under the other networks the prefix 18 is the only thing wrong
    // with it.
    const std::string standard = format_account_address(MAINNET, false, Address(3, 4));
    const struct {
        network_type nettype;
        const char* message;
    } cases[] = {
        {TESTNET, "Wrong address prefix: 18, expected 53 or 54 or 63"},
        {STAGENET, "Wrong address prefix: 18, expected 24 or 25 or 36"},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so that the count of one covers only the messages of this
        // parse.
        DebugLogCapture log;
        address_parse_info info;
        EXPECT_FALSE(get_account_address_from_str(info, c.nettype, standard));
        EXPECT_EQ(log.Count(CnLine(c.message)), 1u) << log.Text();
    }
    // A prefix no network uses.
    DebugLogCapture log;
    address_parse_info info;
    // The payload is valid and the encoder adds a matching checksum, so parsing gets as far as the
    // prefix. 1000 also needs a two-byte varint, e8 07, unlike the prefixes in use.
    EXPECT_FALSE(get_account_address_from_str(info, MAINNET,
                                              cnsupport::cn_base58_encode_address(1000, Payload(Address(3, 4)))));
    EXPECT_EQ(log.Count(CnLine("Wrong address prefix: 1000, expected 18 or 19 or 42")), 1u) << log.Text();
}

// Every text comes from the encoder with a matching checksum and a known mainnet prefix, so the
// failure has to arise in the payload. The prefix decides the required size: 72 bytes for 19, and
// 64 for 18 and 42. The sizes tried are swapped between kinds, one byte off, or zero. The last
// three cases have the right size and fail on a key instead.
TEST(CnAddress, PayloadShapeAndKeyFailures)
{
    const account_public_address good = Address(5, 6);
    // The temporary vector lives until the end of this statement, long enough for the string to
    // copy its 32 bytes.
    const std::string bad_key(reinterpret_cast<const char*>(FromHex(kBadPointHex).data()), 32);
    const std::string id8 = "\x01\x02\x03\x04\x05\x06\x07\x08";
    const struct {
        const char* name;
        uint64_t prefix;
        std::string payload;
        const char* message;
    } cases[] = {
        {"integrated without payment id", 19, Payload(good), "Account public address keys can't be parsed"},
        {"standard with payment id", 18, Payload(good) + id8, "Account public address keys can't be parsed"},
        {"subaddress one byte long", 42, Payload(good) + "x", "Account public address keys can't be parsed"},
        {"standard one byte short", 18, Payload(good).substr(0, 63), "Account public address keys can't be parsed"},
        {"empty payload", 18, "", "Account public address keys can't be parsed"},
        {"integrated one byte short", 19, Payload(good) + id8.substr(0, 7),
         "Account public address keys can't be parsed"},
        {"bad spend key", 18, bad_key + KeyBytes(good.view_public_key), "Failed to validate address keys"},
        {"bad view key", 42, KeyBytes(good.spend_public_key) + bad_key, "Failed to validate address keys"},
        {"bad key, integrated", 19, bad_key + KeyBytes(good.view_public_key) + id8,
         "Failed to validate address keys"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DebugLogCapture log;
        address_parse_info info;
        EXPECT_FALSE(
            get_account_address_from_str(info, MAINNET, cnsupport::cn_base58_encode_address(c.prefix, c.payload)));
        EXPECT_EQ(log.Count(CnLine(c.message)), 1u) << log.Text();
    }
}

TEST(CnAddress, TextThatIsNotAddressBase58Fails)
{
    std::string changed = format_account_address(MAINNET, false, Address(8, 9));
    // Picks a letter that differs from the one in place, so the text changes whatever stood there.
    changed[50] = changed[50] == 'A' ? 'B' : 'A'; // checksum no longer matches
    // An 11-character block of 'z' stands for 58^11 - 1, about 2.5 * 10^19, which is more than the
    // 1.8 * 10^19 that 8 bytes can hold. The lengths 131 and 133 lie on either side of the 132
    // characters of the legacy form, so neither may be taken for it.
    const std::string cases[] = {
        "",
        changed,
        changed.substr(0, 94),
        "0" + changed.substr(1), // '0' is not in the alphabet
        std::string(95, 'z'),    // blocks overflow
        std::string(131, '1'),
        std::string(133, '1'),
    };
    for (const std::string& text : cases) {
        DebugLogCapture log;
        address_parse_info info;
        EXPECT_FALSE(get_account_address_from_str(info, MAINNET, text)) << text;
        EXPECT_EQ(log.Count("[cn] info:"), 0u) << log.Text(); // only a debug record, which is dropped
    }
}

// The legacy form: version byte, spend key, view key, 8-bit sum of the 65 bytes before it.
std::string LegacyHex(uint8_t version, const std::string& keys64, int checksum_delta = 0)
{
    // One version byte, 64 key bytes and one checksum byte make 66 bytes, or 132 hex characters.
    // The sum is kept modulo 256. It is computed over the version passed in, so a text with a
    // wrong version still has a matching checksum unless checksum_delta shifts it.
    std::string bytes(1, static_cast<char>(version));
    bytes += keys64;
    unsigned sum = 0;
    for (unsigned char c : bytes) sum += c;
    bytes.push_back(static_cast<char>((sum + checksum_delta) & 0xff));
    return ToHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(CnAddress, LegacyHexForm)
{
    // Keys that are no curve points: the legacy form never checked them.
    const std::string bad_key(reinterpret_cast<const char*>(FromHex(kBadPointHex).data()), 32);
    // The spend key is the invalid point and the view key a valid one, so success below shows that
    // this form skips the check that base58 addresses go through.
    const std::string keys = bad_key + Payload(Address(10, 11)).substr(32);
    const std::string valid = LegacyHex(0, keys);
    ASSERT_EQ(valid.size(), 132u);

    {
        address_parse_info info;
        // Both flags start as true to show that the parser clears them and does not just leave
        // them alone.
        info.is_subaddress = info.has_payment_id = true;
        DebugLogCapture log;
        // The legacy form carries no network prefix, so the same text is accepted here for
        // stagenet and below for mainnet.
        ASSERT_TRUE(get_account_address_from_str(info, STAGENET, valid));
        EXPECT_EQ(Payload(info.address), keys);
        EXPECT_FALSE(info.is_subaddress);
        EXPECT_FALSE(info.has_payment_id);
        EXPECT_EQ(log.Text(), "");
    }
    std::string upper = valid;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    address_parse_info upper_info;
    EXPECT_TRUE(get_account_address_from_str(upper_info, MAINNET, upper));

    // Each pair is read as strtoul reads it: white space or a sign in place
    // of the version's leading 0 gives the same byte.
    for (const char* lead : {" ", "+", "-", "\t"}) {
        SCOPED_TRACE(lead);
        address_parse_info info;
        // The version pair "00" becomes " 0", "+0", "-0" or a tab and 0, each of which strtoul
        // reads as zero, so version and checksum still agree.
        ASSERT_TRUE(get_account_address_from_str(info, MAINNET, lead + valid.substr(1)));
        EXPECT_EQ(Payload(info.address), keys);
    }
    // In place of a digit that is not 0 it gives another byte, which the
    // checksum then refuses.
    size_t nonzero = 2;
    while (valid[nonzero] == '0') nonzero += 2;
    // The index moves in steps of two and so stays on the first digit of a pair. Here it stops at
    // 2, on the "ed" that begins the spend key. " d" is read as 0x0d instead of 0xed, which lowers
    // the sum by 0xe0, and the checksum no longer matches.
    const std::string space_inside = valid.substr(0, nonzero) + " " + valid.substr(nonzero + 1);

    // The silent cases fail while the hex pairs are read, before version or checksum are looked
    // at. Index 11 is the second digit of a pair, so a space there leaves the pair only half read.
    // A minus before "d" makes strtoul return a wrapped value far above 255, which does not fit a
    // byte.
    const struct {
        const char* name;
        std::string text;
        const char* message; // nullptr: fails silently
    } failures[] = {
        {"version 1", LegacyHex(1, keys), "Unknown version of public address: 1, expected 0"},
        {"version 255", LegacyHex(255, keys), "Unknown version of public address: 255, expected 0"},
        {"checksum off by one", LegacyHex(0, keys, 1), "Wrong public address checksum"},
        {"not hex", "zz" + valid.substr(2), nullptr},
        {"space inside", space_inside, "Wrong public address checksum"},
        {"space in the middle of a pair", valid.substr(0, 11) + " " + valid.substr(12), nullptr},
        {"minus before a digit that is not 0", valid.substr(0, nonzero) + "-" + valid.substr(nonzero + 1), nullptr},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        // At any other length the text would not be of the legacy form, and the case would fail
        // for a different reason than the one it names.
        ASSERT_EQ(f.text.size(), 132u);
        DebugLogCapture log;
        address_parse_info info;
        EXPECT_FALSE(get_account_address_from_str(info, MAINNET, f.text));
        if (f.message != nullptr) {
            EXPECT_EQ(log.Count(CnLine(f.message)), 1u) << log.Text();
        } else {
            EXPECT_EQ(log.Text(), "");
        }
    }
}

// 4 is the first value past the valid types. An invalid type raises an exception instead of
// returning false, and it does so even for text that could not be parsed, so the type is checked
// before the text matters.
TEST(CnAddress, InvalidNetworkTypeThrowsFromEveryEntry)
{
    const account_public_address address = Address(1, 2);
    const std::string text = format_account_address(MAINNET, false, address);
    for (uint8_t type : {4, 5, 200, 255}) {
        const network_type nettype = static_cast<network_type>(type);
        address_parse_info info;
        // The lambdas capture by reference, which is fine because they are called within the same
        // pass of the loop, while nettype and info still exist.
        const std::function<void()> calls[] = {
            [&] { get_network_address_prefixes(nettype); },
            [&] { (void)get_account_address_from_str(info, nettype, text); },
            [&] { (void)get_account_address_from_str(info, nettype, "not even text"); },
            [&] { format_account_address(nettype, false, address); },
            [&] { format_account_address(nettype, true, address); },
            [&] { format_integrated_address(nettype, address, crypto::hash8{}); },
        };
        for (const auto& call : calls) {
            try {
                call();
                ADD_FAILURE() << "no exception for type " << int(type);
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "Invalid network type");
            }
        }
    }
}

// A coinbase transaction has exactly one input, and that input is a txin_gen. Two of them, or one
// followed by a key input, do not count.
TEST(CnAddress, CoinbaseTest)
{
    const struct {
        const char* name;
        std::vector<TxInput> vin;
        bool coinbase;
    } cases[] = {
        {"no input", {}, false},
        {"one gen", {txin_gen{5}}, true},
        {"two gens", {txin_gen{5}, txin_gen{6}}, false},
        {"one key input", {txin_to_key{}}, false},
        {"one script input", {txin_to_script{}}, false},
        {"gen then key", {txin_gen{1}, txin_to_key{}}, false},
    };
    for (const auto& c : cases) {
        transaction tx;
        tx.vin = c.vin;
        EXPECT_EQ(is_coinbase_transaction(tx), c.coinbase) << c.name;
    }
}

TEST(CnAddress, HashText)
{
    const std::string hex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
    crypto::hash h{};
    ASSERT_TRUE(parse_hash_text(hex, h));
    // Byte i holds the value i, so a reversed or shifted result would be noticed at once.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(h.data[i], i);

    // The texts are empty, one byte short, half a byte short, one byte too long, and of the right
    // length with a character that is not hex.
    const std::string bad[] = {"", hex.substr(0, 62), hex.substr(0, 63), hex + "00", "x" + hex.substr(1)};
    for (const std::string& text : bad) {
        crypto::hash out{};
        // The reader reports to standard output and not to the log. Only one capture can be active
        // at a time, so each pass has to fetch its output before the next one starts.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(parse_hash_text(text, out));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "invalid hash format: <" + text + ">\n");
    }
}

} // namespace

/*
 * Checks the text forms of addresses, namespace ids and private keys on three networks: their
 * first characters and lengths, that they read back to the same value, and that malformed or
 * foreign text is refused. Expected text is built by hand with Base58Of or Bech32Encode, and
 * destinations are compared through Content. Some calls take an explicit params object;
 * ParseAddress and CBase58Secret follow the global choice made by SelectChainParams, so tests of
 * those select a network first.
 */
#include <consensus/address_text.h>

#include <consensus/chainparams.h>
#include <script/bech32.h>
#include <script/key.h>
#include <script/pubkey.h>
#include <util/strencodings.h>

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/test_util.h"

namespace {

using Bytes = std::vector<unsigned char>;
using yelt_test::FromHex;
using yelt_test::ToHex;

const char* const kNetworks[] = {"main", "test", "regtest"};

Bytes RandomBytes(std::mt19937& rng, size_t n)
{
    Bytes b(n);
    for (auto& x : b) x = static_cast<unsigned char>(rng());
    return b;
}

Blob160 RandomBlob160(std::mt19937& rng)
{
    Blob160 b;
    for (auto& x : b) x = static_cast<unsigned char>(rng());
    return b;
}

// Fills the struct directly, so versions and lengths that no address may have can be built too. At
// most 40 bytes are copied while length keeps the given value: Unknown(1, program, 41) claims 41
// bytes with 40 filled in.
WitnessUnknown Unknown(unsigned version, const Bytes& program, uint32_t length)
{
    WitnessUnknown u;
    u.version = version;
    u.length = length;
    std::copy(program.begin(), program.begin() + std::min<size_t>(program.size(), 40), u.program);
    return u;
}

// Member index and content bytes of a destination, for comparisons.
std::pair<size_t, std::string> Content(const CTxDestination& d)
{
    // std::visit needs a call for every member of the variant, so a new destination type has to
    // get an overload here.
    struct Visitor {
        std::string operator()(const CNoDestination&) const { return ""; }
        std::string operator()(const CKeyID& id) const { return ToHex(Bytes(id.begin(), id.end())); }
        std::string operator()(const CScriptID& id) const { return ToHex(Bytes(id.begin(), id.end())); }
        std::string operator()(const WitnessV0ScriptHash& id) const { return ToHex(Bytes(id.begin(), id.end())); }
        std::string operator()(const WitnessV0KeyHash& id) const { return ToHex(Bytes(id.begin(), id.end())); }
        std::string operator()(const WitnessUnknown& id) const
        {
            // The version is part of the content: the same program under version 1 and version 7
            // is two different addresses.
            return std::to_string(id.version) + ":" + ToHex(Bytes(id.program, id.program + id.length));
        }
    };
    // The index separates types whose bytes agree: a CKeyID and a CScriptID over the same 20 bytes
    // give the same hex.
    return {d.index(), std::visit(Visitor{}, d)};
}

bool IsNone(const CTxDestination& d) { return std::holds_alternative<CNoDestination>(d); }

// Neither the prefix nor the length of the data is checked. Wrong payloads thus get a correct
// checksum, and a parser has to refuse them for what they contain.
std::string Base58Of(const Bytes& prefix, const Bytes& data)
{
    Bytes all(prefix);
    all.insert(all.end(), data.begin(), data.end());
    return EncodeBase58WithChecksum(all);
}

// The key contexts come from the test binary's key environment.
class AddressTextKeyTest : public ::testing::Test
{
protected:
    static CKey Key(const std::string& hex, bool compressed)
    {
        // A bad secret marks the test as failed through EXPECT, but the invalid key is still
        // returned: ASSERT cannot be used in a function that returns a value.
        const Bytes secret = FromHex(hex);
        CKey key;
        key.Set(secret.begin(), secret.end(), compressed);
        EXPECT_TRUE(key.IsValid());
        return key;
    }
};

TEST(AddressText, FirstCharactersAndLengthsPerNetwork)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    // The text encodes 25 bytes: the prefix, 20 hash bytes and 4 checksum bytes. The prefix is the
    // top byte of that number, so for these values it fixes the first character and the length
    // whatever hash follows.
    const struct {
        const char* network;
        const char* what;
        Bytes prefix;
        bool scriptId; // parses as CScriptID (else a namespace id, which is no address)
        char first;
        size_t length;
    } cases[] = {
        {"main", "script hash, read-only prefix", {5}, true, '3', 34},
        {"test", "script hash, read-only prefix", {5}, true, '3', 34},
        {"regtest", "script hash, read-only prefix", {196}, true, '2', 35},
        {"main", "namespace id", {30}, false, 'D', 34},
        {"test", "namespace id", {70}, false, 'V', 34},
        {"regtest", "namespace id", {53}, false, 'N', 34},
    };
    for (const auto& c : cases) {
        const auto params = CreateChainParams(c.network);
        for (int i = 0; i < 50; ++i) {
            const Blob160 hash = RandomBlob160(rng);
            const std::string text = Base58Of(c.prefix, Bytes(hash.begin(), hash.end()));
            EXPECT_EQ(text[0], c.first) << c.network << " " << c.what << " " << text;
            EXPECT_EQ(text.size(), c.length) << c.network << " " << c.what;
            const CTxDestination d = ParseAddressForNetwork(text, *params);
            if (c.scriptId) {
                EXPECT_EQ(Content(d), Content(CScriptID(hash))) << text;
            } else {
                EXPECT_TRUE(IsNone(d)) << text;
                Bytes out;
                // The same text reads as a namespace id, so the refusal above is due to its prefix
                // and not to a bad checksum.
                EXPECT_TRUE(ParseNamespaceId(text, *params, out));
            }
        }
    }

    // What the node writes on the main network.
    const auto main = CreateChainParams("main");
    for (int i = 0; i < 50; ++i) {
        const std::string key_hash = FormatAddressForNetwork(CKeyID(RandomBlob160(rng)), *main);
        EXPECT_EQ(key_hash.size(), 34u);
        EXPECT_EQ(key_hash[0], 'A') << key_hash;
        // The formatter writes script hashes with a prefix that gives 'C', while the '3' form from
        // the table above is only read.
        const std::string script_hash = FormatAddressForNetwork(CScriptID(RandomBlob160(rng)), *main);
        EXPECT_EQ(script_hash.size(), 34u);
        EXPECT_EQ(script_hash[0], 'C') << script_hash;
    }
}

TEST(AddressText, EveryDestinationRoundTripsOnEveryNetwork)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    for (const char* network : kNetworks) {
        const auto params = CreateChainParams(network);
        WitnessV0ScriptHash wsh;
        for (auto& x : wsh) x = static_cast<unsigned char>(rng());
        // Program lengths 2 and 40 and versions 1 and 16 are the ends of what a witness program
        // outside version 0 may have.
        const CTxDestination cases[] = {
            CKeyID(RandomBlob160(rng)),
            CScriptID(RandomBlob160(rng)),
            WitnessV0KeyHash(RandomBlob160(rng)),
            wsh,
            Unknown(1, RandomBytes(rng, 40), 40),
            Unknown(16, RandomBytes(rng, 2), 2),
            Unknown(7, RandomBytes(rng, 33), 33),
        };
        for (const CTxDestination& d : cases) {
            const std::string text = FormatAddressForNetwork(d, *params);
            ASSERT_FALSE(text.empty()) << network << " " << d.index();
            EXPECT_EQ(Content(ParseAddressForNetwork(text, *params)), Content(d)) << network << " " << text;
            EXPECT_TRUE(IsValidAddressStringForNetwork(text, *params));
            // Indexes 3 to 5 are the witness types, written in bech32 with the network's own
            // prefix before the separator "1". Key and script hashes, at 1 and 2, are base58.
            if (d.index() >= 3) {
                EXPECT_EQ(text.rfind(params->Bech32Prefix() + "1", 0), 0u) << text;
            }
            // Another network reads nothing from it.
            for (const char* other : kNetworks) {
                if (std::string(other) == network) continue;
                // This holds for script hashes because the text comes from the formatter. The
                // read-only prefix 5 is shared, so text made with it would read on both main and
                // test.
                EXPECT_TRUE(IsNone(ParseAddressForNetwork(text, *CreateChainParams(other)))) << other << " " << text;
            }
        }
        // An empty string is the formatter's answer for a destination that has no text.
        EXPECT_EQ(FormatAddressForNetwork(CNoDestination(), *params), "");
    }
}

TEST(AddressText, TextThatIsNoAddress)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    const auto main = CreateChainParams("main");
    const Bytes hash20 = RandomBytes(rng, 20);
    const std::string key_hash = Base58Of({23}, hash20);
    std::string changed = key_hash;
    // Both letters are in the base58 alphabet, and the choice depends on the current one, so the
    // text surely changes but still decodes up to its checksum.
    changed[10] = changed[10] == 'z' ? 'y' : 'z';
    // The rows built with Base58Of have a correct checksum and fail for prefix or length: 19 and
    // 21 bytes are one off the 20 that a hash needs.
    const std::string cases[] = {
        "",
        " ",
        changed,                          // checksum
        Base58Of({0}, hash20),            // prefix of no kind
        Base58Of({23}, RandomBytes(rng, 19)),
        Base58Of({23}, RandomBytes(rng, 21)),
        Base58Of({28}, RandomBytes(rng, 21)),
        Base58Of({53}, RandomBytes(rng, 32)), // a private key
        Base58Of({30}, hash20),               // a namespace id
        Bech32Encode("yqc", {}),              // bech32 without data
        Bech32Encode("tyqc", {0, 1, 2, 3}),   // another network's part
        "yqc1qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq",
    };
    for (const std::string& text : cases) {
        EXPECT_TRUE(IsNone(ParseAddressForNetwork(text, *main))) << text;
        EXPECT_FALSE(IsValidAddressStringForNetwork(text, *main)) << text;
    }
    // White space around base58 text is allowed.
    EXPECT_EQ(Content(ParseAddressForNetwork(" " + key_hash + "\n", *main)),
              Content(CKeyID(Blob160::FromByteVector(hash20))));
}

TEST(AddressText, WitnessRulesOnOurNetworks)
{
    const auto main = CreateChainParams("main");
    const Bytes program(40, 0x99);
    // Version 0 takes 20 bytes (member 4) or 32 (member 3) and nothing else. Versions 1 to 16 take
    // 2 to 40 bytes, so 1/40 gives member 5, while 1/41 and 2/1 give none. Version 17 is refused
    // at any length.
    const struct {
        unsigned version;
        size_t length;
        size_t index; // member of the result; 0 is CNoDestination
    } cases[] = {{0, 20, 4}, {0, 32, 3}, {0, 21, 0}, {17, 20, 0}, {1, 40, 5}, {1, 41, 0}, {2, 1, 0}};
    for (const auto& c : cases) {
        // The version goes in as one five-bit value of its own, and only the program is regrouped:
        // 20 bytes are 160 bits, so 32 groups follow it. Version 17 still fits in five bits, which
        // is why text can carry it and the parser has to refuse it.
        std::vector<uint8_t> v{static_cast<uint8_t>(c.version)};
        const Bytes p(c.length, 0x99);
        BytesToFiveBitGroups(v, p.begin(), p.end());
        const std::string text = Bech32Encode("yqc", v);
        EXPECT_EQ(ParseAddressForNetwork(text, *main).index(), c.index) << c.version << "/" << c.length;
    }

    // Upper case is the same address, and the hrp comes back lower case.
    const CTxDestination d = WitnessV0KeyHash(Blob160::FromByteVector(Bytes(20, 0x42)));
    std::string upper = FormatAddressForNetwork(d, *main);
    // The whole text is converted, prefix included, because bech32 refuses mixed case. The inner
    // cast is needed since toupper is undefined for negative char values.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(upper.rfind("YQC1", 0), 0u);
    EXPECT_EQ(Content(ParseAddressForNetwork(upper, *main)), Content(d));

    // The struct can hold what has no address: version 0 has types of its own, 17 is above the
    // highest version and 41 bytes is above the longest program. The formatter gives no text for
    // these instead of text that would not read back.
    EXPECT_EQ(FormatAddressForNetwork(Unknown(0, program, 20), *main), "");
    EXPECT_EQ(FormatAddressForNetwork(Unknown(17, program, 20), *main), "");
    EXPECT_EQ(FormatAddressForNetwork(Unknown(1, program, 41), *main), "");
}

TEST(AddressText, SelectedNetworkFormsAndTheFormatterHook)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    const CTxDestination d = CKeyID(RandomBlob160(rng));
    for (const char* network : kNetworks) {
        SelectChainParams(network);
        const std::string text = FormatAddressForSelectedNetwork(d);
        EXPECT_EQ(text, FormatAddressForNetwork(d, *CreateChainParams(network)));
        EXPECT_EQ(Content(ParseAddress(text)), Content(d));
        EXPECT_TRUE(IsValidAddressString(text));

        SetFormatAddressHook(&FormatAddressForSelectedNetwork);
        EXPECT_EQ(FormatAddress(d), text);
        // The hook is global, so it is cleared in each round and does not outlive the test.
        SetFormatAddressHook(nullptr);
    }
    // Text of the test network must be refused once main is selected. This also leaves main
    // selected for whatever runs next.
    SelectChainParams("main");
    EXPECT_FALSE(IsValidAddressString(FormatAddressForNetwork(d, *CreateChainParams("test"))));
}

TEST(AddressText, NamespaceIds)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    const auto main = CreateChainParams("main");
    const Bytes hash = RandomBytes(rng, 20);
    Bytes id{30};
    id.insert(id.end(), hash.begin(), hash.end());
    Bytes test_id{70};
    test_id.insert(test_id.end(), hash.begin(), hash.end());

    // Refused text still reports its bytes if it decodes: the second row has the test network's
    // prefix and the third a hash of 19 bytes. The character '0' is not in the base58 alphabet, so
    // the last row cannot decode.
    const struct {
        std::string text;
        bool ok;
        Bytes out;
    } cases[] = {
        {EncodeBase58WithChecksum(id), true, id},
        {EncodeBase58WithChecksum(test_id), false, test_id}, // the decoded bytes are kept

        {Base58Of({30}, Bytes(hash.begin(), hash.end() - 1)), false, Bytes(id.begin(), id.end() - 1)},
        {"D" + std::string(33, '0'), false, Bytes()}, // does not decode: emptied
    };
    for (const auto& c : cases) {
        // Starting from a stray byte shows that the output is overwritten on failure too, and not
        // appended to.
        Bytes out{0xaa};
        EXPECT_EQ(ParseNamespaceId(c.text, *main, out), c.ok) << c.text;
        EXPECT_EQ(ToHex(out), ToHex(c.out)) << c.text;
    }
}

TEST_F(AddressTextKeyTest, PrivateKeyTextPerNetwork)
{
    // The first two share one secret and differ only in the compressed flag, which the text has to
    // carry.
    const CKey keys[] = {
        Key("c85a81fc79d5d44dfdad621e82072dc36b74ae30365b70555e3167928be01c9e", false),
        Key("c85a81fc79d5d44dfdad621e82072dc36b74ae30365b70555e3167928be01c9e", true),
        Key("0000000000000000000000000000000000000000000000000000000000000001", false),
        Key("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140", true),
    };
    const struct {
        const char* network;
        char uncompressed;
        char compressed;
    } cases[] = {{"main", '2', '8'}, {"test", '3', 'C'}, {"regtest", '9', 'c'}};
    for (const auto& c : cases) {
        SelectChainParams(c.network);
        for (const CKey& key : keys) {
            CBase58Secret secret;
            secret.SetKey(key);
            ASSERT_TRUE(secret.IsValid());
            const std::string text = secret.ToString();
            // The flag is an extra byte 0x01 after the 32 secret bytes. It makes the text one
            // character longer and also moves the first character, for example from '2' to '8' on
            // main.
            EXPECT_EQ(text.size(), key.IsCompressed() ? 52u : 51u) << text;
            EXPECT_EQ(text[0], key.IsCompressed() ? c.compressed : c.uncompressed) << c.network << " " << text;

            CBase58Secret back;
            ASSERT_TRUE(back.SetString(text)) << text;
            const CKey got = back.GetKey();
            EXPECT_TRUE(got.IsValid());
            EXPECT_TRUE(got == key);

            // Another network's text is not valid here.
            for (const char* other : kNetworks) {
                if (std::string(other) == c.network) continue;
                SelectChainParams(other);
                CBase58Secret foreign;
                EXPECT_FALSE(foreign.SetString(text)) << other << " " << text;
            }
            // CBase58Secret judges text by the selected network, so the choice has to be put back
            // before the next key is written.
            SelectChainParams(c.network);
        }
    }
}

TEST_F(AddressTextKeyTest, MalformedPrivateKeyPayloads)
{
    SelectChainParams("main");
    const Bytes secret = FromHex("c85a81fc79d5d44dfdad621e82072dc36b74ae30365b70555e3167928be01c9e");
    // Puts the suffix after the 32 secret bytes and adds a correct checksum, so that a row can
    // fail only for its payload.
    const auto with = [&](const Bytes& prefix, const Bytes& suffix) {
        Bytes data(secret);
        data.insert(data.end(), suffix.begin(), suffix.end());
        return Base58Of(prefix, data);
    };
    // Valid data is 32 bytes, or 33 with 0x01 at the end. With two version bytes the second 53
    // counts as data: that makes 33 bytes ending in the secret's own 0xf4, which is not the flag.
    const struct {
        const char* what;
        std::string text;
        bool ok;
    } cases[] = {
        {"uncompressed", with({53}, {}), true},
        {"compressed", with({53}, {0x01}), true},
        {"33rd byte 0x02", with({53}, {0x02}), false},
        {"34 bytes", with({53}, {0x01, 0x01}), false},
        {"31 bytes", Base58Of({53}, Bytes(secret.begin(), secret.end() - 1)), false},
        {"test prefix", with({80}, {0x01}), false},
        {"address prefix", with({23}, {}), false},
        {"two version bytes", with({53, 53}, {}), false},
    };
    for (const auto& c : cases) {
        CBase58Secret s;
        EXPECT_EQ(s.SetString(c.text), c.ok) << c.what;
    }

    // A secret the curve refuses has valid text but no key.
    CBase58Secret zero;
    // A successful SetString vouches for prefix and length only, so a caller has to test the key
    // from GetKey as well.
    ASSERT_TRUE(zero.SetString(Base58Of({53}, Bytes(32, 0))));
    EXPECT_FALSE(zero.GetKey().IsValid());
    // A payload too short for a secret gives no key rather than reading past it.
    CBase58Secret short_data;
    // SetPayload does not go through SetString and its length check, so IsValid and GetKey have to
    // notice the 5 bytes themselves.
    short_data.SetPayload({53}, secret.data(), 5);
    EXPECT_FALSE(short_data.IsValid());
    EXPECT_FALSE(short_data.GetKey().IsValid());
}

// BIP-32 test vector 1: the master key's text under the main network's prefix.
TEST_F(AddressTextKeyTest, ExtendedPrivateKeyText)
{
    const UniValue data = yelt_test::ReadJsonData("bip32.json");
    const UniValue& vector1 = data["vectors"][0];
    const Bytes seed = FromHex(vector1["seed"].get_str());
    // Chain "m" is the master key with no derivation step, which is what SetMasterFromSeed gives.
    // Any other chain's text would not match it.
    ASSERT_EQ(vector1["chains"][0]["chain"].get_str(), "m");
    const std::string published = vector1["chains"][0]["ext_prv"].get_str();

    CExtendedKey master;
    master.SetMasterFromSeed(seed.data(), seed.size());
    unsigned char code[EXTENDED_KEY_SIZE];
    // The encoded bytes hold no network prefix, so one encoding serves all three networks and only
    // the prefix given to SetPayload changes.
    master.EncodeBytes(code);

    const struct {
        const char* network;
        const char* start;
    } cases[] = {{"main", "xprv"}, {"test", "xprv"}, {"regtest", "tprv"}};
    for (const auto& c : cases) {
        const auto params = CreateChainParams(c.network);
        CBase58Payload text;
        text.SetPayload(params->AddressPrefix(PREFIX_EXT_PRIVKEY), code, sizeof(code));
        const std::string s = text.ToString();
        EXPECT_EQ(s.size(), 111u);
        EXPECT_EQ(s.substr(0, 4), c.start) << s;
        // Main and test share the published prefix and must give exactly the published text. On
        // regtest the prefix differs, and with it the checksum, so only start and length are
        // compared.
        if (std::string(c.network) != "regtest") {
            EXPECT_EQ(s, published);
        }

        CBase58Payload back;
        // The prefix of an extended key has 4 bytes, not one, and the text does not say so. The
        // caller passes the count, and a wrong one would move bytes between Version and Data.
        ASSERT_TRUE(back.SetString(s, 4));
        EXPECT_EQ(back.Version(), params->AddressPrefix(PREFIX_EXT_PRIVKEY));
        ASSERT_EQ(back.Data().size(), EXTENDED_KEY_SIZE);
        CExtendedKey decoded;
        decoded.DecodeBytes(back.Data().data());
        EXPECT_TRUE(decoded.key == master.key);
        EXPECT_EQ(decoded.chaincode, master.chaincode);
    }
}

} // namespace

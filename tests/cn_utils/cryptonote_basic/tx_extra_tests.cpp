/*
 * Feeds hand-written hex to the extra parser and compares what comes back, then goes the other way
 * and checks the bytes that the adders, the remover and the field writers produce. Inputs are
 * mostly built as hex strings through Bytes, and parsed lists are reduced by Kinds to short words,
 * so a table row can state a whole expectation. Writers and adders are also checked against the
 * parser, which ties the two directions of the format together. The failure cases pin what callers
 * may rely on: which outputs stay untouched, which fields survive a parse that stops early, and
 * what reaches the log.
 */
#include <cn_utils/cryptonote_basic/tx_extra.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cn_utils/common/debug_log_capture.h"
#include "common/test_util.h"
#include "cn_utils/cryptonote_basic/synthetic_objects.h"

namespace {

using namespace cryptonote;
using cn_test::Filled;
using yelt_test::DebugLogCapture;
using yelt_test::FromHex;
using yelt_test::ToHex;

std::vector<uint8_t> Bytes(const std::string& hex) { return FromHex(hex); }
// Counts bytes, not digits: Zeros(254) is 508 hex digits.
std::string Zeros(size_t n) { return std::string(2 * n, '0'); }

// Kinds of a parsed list as their tag bytes, for compact expectations.
std::string Kinds(const std::vector<TxExtraField>& fields)
{
    // Indexed by the variant's index, so the order here must follow the order of the alternatives
    // in TxExtraField. A new alternative needs a name at the same position, or the lookup below
    // picks the wrong word or reads past the end.
    static const char* const names[] = {"pad", "key", "nonce", "mm", "keys", "opaque", "yelt"};
    std::string out;
    for (const TxExtraField& f : fields) out += std::string(out.empty() ? "" : " ") + names[f.index()];
    return out;
}

TEST(TxExtra, ParseTable)
{
    const std::string key = ToHex(Filled<crypto::public_key>(1).data, 32);
    // Lengths are varints of seven bits per byte, low bits first: 80 02 is 0 + (2 << 7) = 256 and
    // is refused, while ff 01 is 127 + (1 << 7) = 255 and passes. Padding has the same limit
    // counted with its tag: 00 plus 254 zeros is 255 bytes, and one more fails. The merge-mining
    // length covers depth and root, so 0x21 = 33 is one depth byte plus 32.
    const struct {
        std::string hex;
        bool ok;
        const char* kinds; // of the fields in the list afterwards
    } cases[] = {
        {"", true, ""},
        {"00", true, "pad"},
        {"00" + Zeros(254), true, "pad"},
        {"00" + Zeros(255), false, ""},
        {"000001", false, ""},
        {"0001" + key, false, ""}, // padding runs to the end: a key cannot follow
        {"01" + key, true, "key"},
        {"01" + key.substr(0, 62), false, ""},
        {"0203616263", true, "nonce"},
        {"020561", false, ""},
        {"02" "8002" + Zeros(256), false, ""}, // a 256-byte nonce
        {"02" "ff01" + Zeros(255), true, "nonce"},
        {"03" "21" "05" + key, true, "mm"},
        {"03" "22" "05" + key + "00", false, ""}, // one byte more than depth and root
        {"03" "20" "05" + key.substr(0, 62), false, ""},
        {"04" "02" + key + key, true, "keys"},
        {"04" "03" + key + key, false, ""},
        {"de" "03" "010203", true, "opaque"},
        {"a1" "00", true, "yelt"},
        {"a1" "04" "deadbeef", true, "yelt"},
        {"a1" "05" "deadbeef", false, ""},
        {"01" + key + "05", false, "key"}, // unknown tag after a good field
        {"01" + key + "0201ff" + "a102abcd", true, "key nonce yelt"},
        {"0201ff" "00" "0000", true, "nonce pad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex.substr(0, 40));
        // The list starts with a stale entry, so the empty input, which must succeed with no
        // kinds, shows that the parser clears what the caller passed in.
        std::vector<TxExtraField> fields{tx_extra_padding{9}};
        EXPECT_EQ(parse_tx_extra(Bytes(c.hex), fields), c.ok);
        // A failing row with empty kinds makes no claim about the list. The row with an unknown
        // tag after a key does: the key read before the failure must still be there.
        if (c.ok || *c.kinds) {
            EXPECT_EQ(Kinds(fields), c.kinds);
        }
    }
}

TEST(TxExtra, FieldValues)
{
    // One list serves each parse below, and fields[0] is the new value because parsing replaces
    // the old contents.
    std::vector<TxExtraField> fields;
    ASSERT_TRUE(parse_tx_extra(Bytes("00" + Zeros(254)), fields));
    // The size includes the tag byte: 1 tag + 254 zeros = 255, and a lone tag gives 1.
    EXPECT_EQ(std::get<tx_extra_padding>(fields[0]).size, 255u);
    ASSERT_TRUE(parse_tx_extra(Bytes("00"), fields));
    EXPECT_EQ(std::get<tx_extra_padding>(fields[0]).size, 1u);
    ASSERT_TRUE(parse_tx_extra(Bytes("0203616263"), fields));
    EXPECT_EQ(std::get<tx_extra_nonce>(fields[0]).nonce, "abc");
    const crypto::hash root = Filled<crypto::hash>(4);
    // A depth that needs two varint bytes: ac 02 is 0x2c + (2 << 7) = 44 + 256 = 300. The length
    // grows with it, 2 + 32 = 34 = 0x22.
    ASSERT_TRUE(parse_tx_extra(Bytes("03" "22" "ac02" + ToHex(root.data, 32)), fields));
    EXPECT_EQ(std::get<tx_extra_merge_mining_tag>(fields[0]).depth, 300u);
    EXPECT_EQ(std::get<tx_extra_merge_mining_tag>(fields[0]).merkle_root, root);
}

// A client can choose the extra of a block it submits: the log gets its
// size and at most its first 128 bytes.
TEST(TxExtra, FailureLogsTheSizeAndAtMost128Bytes)
{
    const std::string key = "01" + ToHex(Filled<crypto::public_key>(1).data, 32);
    // One key byte short: the tag and 31 bytes make the 32 that the first row expects in the log.
    const std::string cut = "01" + ToHex(Filled<crypto::public_key>(1).data, 31);
    std::string longHex;
    // The long input is valid for 30 * 33 = 990 bytes and breaks only in the last 32, which gives
    // the 1022 in the message. The logged part is the start of the extra, not the place where
    // parsing failed: 256 digits for 128 bytes, then three dots.
    for (int i = 0; i < 30; ++i) longHex += key; // 990 bytes of whole fields
    longHex += cut;
    const struct {
        std::string hex;
        std::string logged;
    } cases[] = {
        {cut, "extra size = 32, extra = " + cut},
        {key + "0100", "extra size = 35, extra = " + key + "0100"},
        {longHex, "extra size = 1022, extra = " + longHex.substr(0, 256) + "..."},
    };
    for (const auto& c : cases) {
        DebugLogCapture log;
        std::vector<TxExtraField> fields;
        EXPECT_FALSE(parse_tx_extra(Bytes(c.hex), fields));
        // The newline in the searched text matters: it proves that nothing follows the hex, so a
        // longer dump would not match.
        EXPECT_EQ(log.Count("[cn] info: failed to deserialize extra field. " + c.logged + "\n"), 1u) << log.Text();
        // Bounds the whole captured text, not just the expected line. A full dump of the long
        // input would need 2044 digits.
        EXPECT_LT(log.Text().size(), 400u);
    }
}

TEST(TxExtra, NonceLengthIsAVarint)
{
    // 128 bytes and more need a two-byte length; the parser reads it back.
    for (size_t n : {0u, 1u, 16u, 127u, 128u, 200u, 255u}) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> extra = {0x01};
        const blobdata nonce(n, 'z');
        ASSERT_TRUE(add_extra_nonce_to_tx_extra(extra, nonce));
        // Leading byte, tag, length, then the nonce: for n = 200 that is 1 + 1 + 2 + 200 = 204.
        EXPECT_EQ(extra.size(), 1 + 1 + (n < 128 ? 1 : 2) + n);
        EXPECT_EQ(extra[1], TX_EXTRA_NONCE);
        if (n >= 128) {
            // The low seven bits with the continuation bit set, then the rest: 200 gives c8 01,
            // and 255 gives ff 01.
            EXPECT_EQ(extra[2], 0x80 | (n & 0x7f));
            EXPECT_EQ(extra[3], n >> 7);
        }
        // It has to go before parsing, because 0x01 is the public key tag and the parser would
        // take the nonce field as key bytes.
        extra.erase(extra.begin()); // the leading 0x01 was only to check appending
        std::vector<TxExtraField> fields;
        ASSERT_TRUE(parse_tx_extra(extra, fields));
        ASSERT_EQ(fields.size(), 1u);
        EXPECT_EQ(std::get<tx_extra_nonce>(fields[0]).nonce, nonce);
    }
}

TEST(TxExtra, OverlongNonceIsRefusedAndLeavesExtraAlone)
{
    // Existing content for the comparison below: a tag or length appended before the size check
    // would show up as extra bytes.
    std::vector<uint8_t> extra = {0xde, 0x00};
    DebugLogCapture log;
    // 256 is the first refused length; 255 is accepted in the test above.
    EXPECT_FALSE(add_extra_nonce_to_tx_extra(extra, blobdata(256, 'x')));
    EXPECT_EQ(extra, (std::vector<uint8_t>{0xde, 0x00}));
    EXPECT_EQ(log.Count("[cn] error: extra nonce could be 255 bytes max"), 1u) << log.Text();
}

TEST(TxExtra, BlockTemplateExtra)
{
    // Public key, a reserve nonce, then the node's block under tag 0xA1.
    const crypto::public_key key = Filled<crypto::public_key>(7);
    std::vector<uint8_t> extra;
    AddTxPublicKeyToExtra(extra, key);
    ASSERT_TRUE(add_extra_nonce_to_tx_extra(extra, blobdata(8, '\0')));
    // Longer than a nonce may be, so this also shows that the 255-byte limit does not apply to the
    // block field.
    const blobdata node_block(300, '\x5c');
    ASSERT_TRUE(append_yelt_block_to_extra(extra, tx_extra_yelt_block{node_block}));
    // The key field takes bytes 0 to 32, so the nonce starts at 33: two bytes of tag and length
    // plus eight zeros, 10 in all. The next three are the block's tag and its length, ac 02 = 300,
    // which ends the window at 46.
    EXPECT_EQ(ToHex(std::vector<uint8_t>(extra.begin() + 33, extra.begin() + 46)), "0208" + Zeros(8) + "a1ac02");

    std::vector<TxExtraField> fields;
    ASSERT_TRUE(parse_tx_extra(extra, fields));
    EXPECT_EQ(Kinds(fields), "key nonce yelt");
    EXPECT_EQ(GetTxPublicKeyFromExtra(extra, 0), key);
    // An index past the last key is no error for this getter: it returns the all-zero key, which
    // callers must be ready to recognise.
    EXPECT_EQ(GetTxPublicKeyFromExtra(extra, 1), crypto::public_key{});
    blobdata blob;
    ASSERT_TRUE(GetYeltBlockFromExtra(extra, blob));
    EXPECT_EQ(blob, node_block);

    transaction_prefix tx;
    tx.extra = extra;
    EXPECT_EQ(GetTxPublicKey(tx), key);
}

TEST(TxExtra, GettersOnDamagedAndMissingFields)
{
    const crypto::public_key key = Filled<crypto::public_key>(3);
    std::vector<uint8_t> extra;
    AddTxPublicKeyToExtra(extra, key);
    extra.push_back(0x05); // unknown tag
    // The call without an index takes the first key. It works although the parse as a whole fails,
    // since fields read before the bad tag are kept.
    EXPECT_EQ(GetTxPublicKeyFromExtra(extra), key) << "a key before the damage still counts";
    blobdata blob = "untouched";
    // A failed lookup must not write to the output, so the caller's blob keeps its old text.
    EXPECT_FALSE(GetYeltBlockFromExtra(extra, blob));
    EXPECT_EQ(blob, "untouched");

    std::vector<uint8_t> no_block;
    AddTxPublicKeyToExtra(no_block, key);
    EXPECT_FALSE(GetYeltBlockFromExtra(no_block, blob));
    // This getter has no success flag: an empty vector is how it says that the field is missing.
    EXPECT_TRUE(GetAdditionalTxPublicKeysFromExtra(no_block).empty());

    // A second key is appended even when one is there; index 1 finds it.
    const crypto::public_key second = Filled<crypto::public_key>(4);
    AddTxPublicKeyToExtra(no_block, second);
    EXPECT_EQ(GetTxPublicKeyFromExtra(no_block, 1), second);
}

TEST(TxExtra, AdditionalKeysAndNthField)
{
    const std::vector<crypto::public_key> first = {Filled<crypto::public_key>(1), Filled<crypto::public_key>(2)};
    const std::vector<crypto::public_key> second = {Filled<crypto::public_key>(3)};
    std::vector<uint8_t> extra;
    ASSERT_TRUE(add_additional_tx_pub_keys_to_extra(extra, first));
    ASSERT_TRUE(add_additional_tx_pub_keys_to_extra(extra, second));
    // Two fields with a tag and a count byte each, plus three keys: 4 + 96 = 100 bytes. The second
    // call adds a field of its own rather than extending the first.
    EXPECT_EQ(extra.size(), 2u * 2 + 3 * 32);
    // The getter returns the first field alone and does not merge the two. Later ones are reached
    // through the index of FindAdditionalPubKeysField, which counts from 0.
    EXPECT_EQ(GetAdditionalTxPublicKeysFromExtra(extra), first);
    std::vector<TxExtraField> fields;
    ASSERT_TRUE(parse_tx_extra(extra, fields));
    std::vector<crypto::public_key> keys;
    ASSERT_TRUE(FindAdditionalPubKeysField(fields, keys, 1));
    EXPECT_EQ(keys, second);
    EXPECT_FALSE(FindAdditionalPubKeysField(fields, keys, 2));
    EXPECT_EQ(keys, second) << "left alone without a match";
}

// Removal takes out each field of the given kind, as the row with two keys shows, and keeps the
// rest in order. A kind that is not present counts as success. If the extra does not parse, the
// call returns false and the bytes stay as they were.
TEST(TxExtra, RemovalTable)
{
    const std::string key = ToHex(Filled<crypto::public_key>(1).data, 32);
    const std::string nonce = "0203616263";
    const std::string block = "a103deadbe";
    const struct {
        std::string in;
        // Holding a reference is fine here because type_info objects live until the program ends.
        const std::type_info& kind;
        bool ok;
        std::string out;
    } cases[] = {
        {"", typeid(tx_extra_nonce), true, ""},
        {"01" + key + nonce + block, typeid(tx_extra_nonce), true, "01" + key + block},
        {"01" + key + nonce + block, typeid(tx_extra_pub_key), true, nonce + block},
        {"01" + key + nonce + block, typeid(tx_extra_yelt_block), true, "01" + key + nonce},
        {"01" + key + nonce + "01" + key, typeid(tx_extra_pub_key), true, nonce},
        {"01" + key + nonce, typeid(tx_extra_padding), true, "01" + key + nonce},
        {nonce + "000000", typeid(tx_extra_nonce), true, "000000"},
        {"01" + key + nonce + "05", typeid(tx_extra_nonce), false, "01" + key + nonce + "05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.substr(0, 20) + " without " + c.kind.name());
        std::vector<uint8_t> extra = Bytes(c.in);
        EXPECT_EQ(remove_field_from_tx_extra(extra, c.kind), c.ok);
        EXPECT_EQ(ToHex(extra), c.out);
    }
}

// Each row writes one field by itself. The limits match the parser's: padding from 1 to 255 bytes
// with its tag included, and a nonce of at most 255. Padding of 0 is refused because even the tag
// counts as one byte.
TEST(TxExtra, FieldWritersRefuseBadShapes)
{
    const struct {
        const char* name;
        TxExtraField field;
        bool ok;
        // Null when only acceptance and the round trip below are checked.
        const char* hex; // when it succeeds
    } cases[] = {
        {"padding of 1", tx_extra_padding{1}, true, "00"},
        {"padding of 3", tx_extra_padding{3}, true, "000000"},
        {"padding of 255", tx_extra_padding{255}, true, nullptr},
        {"padding of 256", tx_extra_padding{256}, false, nullptr},
        {"padding of 0", tx_extra_padding{0}, false, nullptr},
        {"nonce of 255", tx_extra_nonce{blobdata(255, 'n')}, true, nullptr},
        {"nonce of 256", tx_extra_nonce{blobdata(256, 'n')}, false, nullptr},
        {"merge-mining tag", tx_extra_merge_mining_tag{1, crypto::hash{}}, true,
         "032101" "0000000000000000000000000000000000000000000000000000000000000000"},
        {"opaque", tx_extra_opaque_data{"ab"}, true, "de026162"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream os;
        BinaryArchiveWriter writer(os);
        EXPECT_EQ(WriteExtraField(writer, c.field), c.ok);
        if (c.ok && c.hex) {
            const std::string s = os.str();
            EXPECT_EQ(ToHex(reinterpret_cast<const uint8_t*>(s.data()), s.size()), c.hex);
        }
        if (c.ok) {
            // What a writer accepts, the parser takes back as the same kind.
            const std::string s = os.str();
            std::vector<TxExtraField> fields;
            ASSERT_TRUE(parse_tx_extra(std::vector<uint8_t>(s.begin(), s.end()), fields));
            ASSERT_EQ(fields.size(), 1u);
            // Only the kind is compared here; the exact bytes are covered by the rows that carry
            // hex.
            EXPECT_EQ(fields[0].index(), c.field.index());
        }
    }
}

// The first byte tells the two forms apart: 0 and a 32-byte id make 33 bytes, 1 and an 8-byte id
// make 9. Each getter checks both the marker and the exact length, so neither accepts the other's
// nonce.
TEST(TxExtra, PaymentIdNonces)
{
    const crypto::hash id = Filled<crypto::hash>(5);
    const crypto::hash8 short_id = Filled<crypto::hash8>(6);
    blobdata nonce;
    SetPaymentIdToExtraNonce(nonce, id);
    EXPECT_EQ(nonce.size(), 33u);
    EXPECT_EQ(nonce[0], '\0');
    crypto::hash back{};
    crypto::hash8 short_back{};
    EXPECT_TRUE(GetPaymentIdFromExtraNonce(nonce, back));
    EXPECT_EQ(back, id);
    EXPECT_FALSE(GetEncryptedPaymentIdFromExtraNonce(nonce, short_back));

    // The nonce still holds the 33-byte form, so a size of 9 afterwards shows that the setter
    // replaces the contents instead of appending.
    SetEncryptedPaymentIdToExtraNonce(nonce, short_id);
    EXPECT_EQ(nonce.size(), 9u);
    EXPECT_EQ(nonce[0], '\x01');
    EXPECT_TRUE(GetEncryptedPaymentIdFromExtraNonce(nonce, short_back));
    EXPECT_EQ(short_back, short_id);
    EXPECT_FALSE(GetPaymentIdFromExtraNonce(nonce, back));

    // Right length, wrong first byte; right first byte, wrong length.
    EXPECT_FALSE(GetPaymentIdFromExtraNonce(blobdata(33, '\x01'), back));
    EXPECT_FALSE(GetEncryptedPaymentIdFromExtraNonce(blobdata(10, '\x01'), short_back));
}

} // namespace

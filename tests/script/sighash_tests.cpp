/*
 * Checks the digests that signatures commit to, in the legacy and the witness form, against
 * published witness examples, a plain model of the legacy algorithm and preimages written out by
 * hand. The published vectors come from a JSON file and are hashed without precomputed parts, with
 * ready ones and with ones that are not ready. The legacy form is compared with LegacyModel on
 * random transactions whose seed is traced. The other tests fix edge cases such as a missing
 * output, unusual hash types, separators, a cut push and an input index out of range.
 */
#include <script/interpreter.h>

#include "common/test_util.h"
#include "script_test_util.h"

#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <util/hash.h>
#include <util/random.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using script_test::B;
using script_test::Bytes;
using script_test::ScriptFromHex;
using yelt_test::ToHex;

CMutableTransaction TxFromHex(const std::string& hex)
{
    const Bytes raw = B(hex);
    CDataStream s(raw, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    CMutableTransaction tx;
    s >> tx;
    return tx;
}

// The bytes are printed in memory order, not reversed as uint256 text is read: uint256S("01")
// comes out as 01 followed by 62 zeros.
std::string HashHex(const uint256& h) { return ToHex(Bytes(h.begin(), h.end())); }

// A script field of a published preimage: compact size (one byte here) then the script.
CScript ScriptFromPreimagePart(const std::string& hex)
{
    // A first byte of 253 or more would announce a longer length field. Below that it is the
    // length itself: 0x19 has to be followed by 25 bytes, 26 in all.
    const Bytes b = B(hex);
    EXPECT_LT(b[0], 253);
    EXPECT_EQ(static_cast<size_t>(b[0]) + 1, b.size());
    return CScript(b.begin() + 1, b.end());
}

CAmount AmountFromPreimagePart(const std::string& hex)
{
    const Bytes b = B(hex);
    uint64_t v = 0;
    // The amount is little-endian, so the loop starts at the highest byte: 0046c32300000000 gives
    // 0x23c34600, which is 600000000. Eight bytes have to be present.
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
    return static_cast<CAmount>(v);
}

const UniValue& Field(const UniValue& signing, const char* name)
{
    // The entry itself comes first, then its own preimage parts, then the common ones. In the
    // second place, text starting with "(see" only points elsewhere and is passed over. The
    // reference leads into the JSON document, which has to outlive it.
    if (signing.exists(name)) return signing[name];
    if (signing.exists("preimage_parts") && signing["preimage_parts"].exists(name)) {
        const UniValue& v = signing["preimage_parts"][name];
        if (v.get_str().rfind("(see", 0) != 0) return v;
    }
    return signing["preimage_parts_common"][name];
}

TEST(SigHashTest, PublishedWitnessVectors)
{
    const UniValue doc = yelt_test::ReadJsonData("bip143.json");
    const UniValue& vectors = doc["vectors"];
    int checked = 0;
    for (size_t v = 0; v < vectors.size(); ++v) {
        if (!vectors[v].exists("unsigned_tx")) continue;
        SCOPED_TRACE(vectors[v]["name"].get_str());
        const CTransaction tx(TxFromHex(vectors[v]["unsigned_tx"].get_str()));
        const CTransaction signed_tx(TxFromHex(vectors[v]["signed_tx"].get_str()));
        // The signed form carries witnesses, so its precomputed parts are ready;
        // scripts and witnesses do not enter them.
        const PrecomputedTxHashes unsigned_cache(tx);
        const PrecomputedTxHashes signed_cache(signed_tx);
        EXPECT_FALSE(unsigned_cache.ready);
        EXPECT_TRUE(unsigned_cache.prevoutsHash.IsZero());
        ASSERT_TRUE(signed_cache.ready);

        const UniValue& signing = vectors[v]["signing"];
        for (size_t i = 0; i < signing.size(); ++i) {
            const UniValue& s = signing[i];
            SCOPED_TRACE(s["nHashType_name"].get_str());
            const uint32_t nIn = static_cast<uint32_t>(s["input_index"].get_int());
            const int32_t hash_type = s["nHashType"].get_int();
            const CScript code = ScriptFromPreimagePart(Field(s, "scriptCode").get_str());
            const CAmount amount = AmountFromPreimagePart(Field(s, "amount").get_str());
            const std::string want = s["sigHash"].get_str();

            // The same digest is wanted three ways: parts computed afresh, parts from the ready
            // cache, and a cache that is not ready. The last holds zero for the prevouts hash, so
            // using it would change the digest of types that commit to all inputs.
            EXPECT_EQ(HashHex(ComputeSignatureHash(code, tx, nIn, hash_type, amount, SIGNATURE_VERSION_WITNESS_V0)),
                      want);
            EXPECT_EQ(HashHex(ComputeSignatureHash(code, tx, nIn, hash_type, amount, SIGNATURE_VERSION_WITNESS_V0,
                                                   &signed_cache)),
                      want);
            EXPECT_EQ(HashHex(ComputeSignatureHash(code, tx, nIn, hash_type, amount, SIGNATURE_VERSION_WITNESS_V0,
                                                   &unsigned_cache)),
                      want);
            ++checked;
        }
        const UniValue& first = signing[0];
        EXPECT_EQ(signed_cache.prevoutsHash, HashAllPrevouts(tx));
        // The shared hash stands either in the first entry or beside the entries; if it is in
        // neither place the value is null and nothing is compared.
        const UniValue& prevouts = first.exists("hashPrevouts") ? first["hashPrevouts"] : vectors[v]["hashPrevouts"];
        if (!prevouts.isNull()) {
            EXPECT_EQ(HashHex(HashAllPrevouts(tx)), prevouts["hash"].get_str());
        }
        if (vectors[v].exists("hashSequence")) {
            EXPECT_EQ(HashHex(HashAllSequences(tx)), vectors[v]["hashSequence"]["hash"].get_str());
            EXPECT_EQ(HashHex(HashAllOutputs(tx)), vectors[v]["hashOutputs_ALL"]["hash"].get_str());
        } else if (first.exists("hashSequence") && first["nHashType"].get_int() == HASHTYPE_ALL) {
            // Plain ALL is required for this branch because other types put zero or a narrower
            // hash in these fields, which the whole-transaction functions do not return.
            EXPECT_EQ(HashHex(HashAllSequences(tx)), first["hashSequence"]["hash"].get_str());
            EXPECT_EQ(HashHex(HashAllOutputs(tx)), first["hashOutputs"]["hash"].get_str());
            EXPECT_EQ(signed_cache.sequencesHash, HashAllSequences(tx));
            EXPECT_EQ(signed_cache.outputsHash, HashAllOutputs(tx));
        }
    }
    EXPECT_EQ(checked, 13); // every published example with an unsigned transaction
}

// The legacy digest as it is classically defined: a trimmed copy of the
// transaction, serialised, followed by the hash type.
uint256 LegacyModel(const CScript& code, const CTransaction& tx, uint32_t nIn, int32_t hashType)
{
    // The low five bits choose the kind: 0x23 and 0x7fffff03 both give 3. Bit 0x80 is tested on
    // its own further down.
    const int base = hashType & 0x1f;
    // This has to come before the resize below, which without a matching output would add outputs
    // instead of cutting them.
    if (base == HASHTYPE_SINGLE && nIn >= tx.vout.size()) return uint256S("01");
    CMutableTransaction copy(tx);
    CScript signed_code;
    // Walking by opcode keeps 0xab inside pushed data: 02 abab ab ac becomes 02 abab ac, since
    // only the third ab is an opcode.
    for (CScript::const_iterator pc = code.begin(); pc < code.end();) {
        const CScript::const_iterator start = pc;
        ScriptOpcode op;
        EXPECT_TRUE(code.ReadOp(pc, op)); // the model takes well-formed scripts only
        if (op != OP_CODESEPARATOR) signed_code.insert_range(signed_code.end(), start, pc);
    }
    for (size_t i = 0; i < copy.vin.size(); ++i) {
        copy.vin[i].scriptSig = i == nIn ? signed_code : CScript();
        copy.vin[i].scriptWitness.SetNull();
        // NONE and SINGLE leave the other inputs' sequences open, so these may still change after
        // signing.
        if (i != nIn && (base == HASHTYPE_NONE || base == HASHTYPE_SINGLE)) copy.vin[i].nSequence = 0;
    }
    if (base == HASHTYPE_NONE) copy.vout.clear();
    if (base == HASHTYPE_SINGLE) {
        copy.vout.resize(nIn + 1);
        // Earlier outputs are blanked, not removed, so the matching one keeps its index.
        for (uint32_t j = 0; j < nIn; ++j) copy.vout[j].SetNull();
    }
    // Last of the changes, because nIn is an index into the full input list and no longer fits
    // once a single input is left.
    if (hashType & HASHTYPE_ANYONECANPAY) copy.vin = {copy.vin[nIn]};
    CDataStream s(SER_TYPE_HASH, PEER_PROTOCOL_VERSION | TX_NO_WITNESS_FLAG);
    s << copy << hashType;
    return Hash(s.Bytes());
}

CScript RandomScript(CFastRandom& rng)
{
    // Opcodes, separators and pushes whose data may hold 0xab bytes.
    static const ScriptOpcode kOps[] = {OP_CODESEPARATOR, OP_DUP, OP_CHECKSIG, OP_1, OP_ZERO, OP_YELT_PUT, OP_RETURN};
    CScript s;
    const int n = static_cast<int>(rng.NextBelow(8));
    for (int i = 0; i < n; ++i) {
        if (rng.NextBelow(2) == 0) {
            s << kOps[rng.NextBelow(sizeof(kOps) / sizeof(kOps[0]))];
        } else {
            // At most 79 bytes, so both direct pushes (up to 75) and pushes with a separate length
            // byte turn up. About half the bytes stay 0xab.
            Bytes data(rng.NextBelow(80), 0xab);
            for (auto& b : data) {
                if (rng.NextBelow(2)) b = static_cast<unsigned char>(rng.NextBelow(256));
            }
            s.PushData(data);
        }
    }
    return s;
}

TEST(SigHashTest, LegacyAgreesWithTrimmedCopyModel)
{
    const uint32_t seed = yelt_test::RandomSeed();
    SCOPED_TRACE(seed);
    CFastRandom rng(uint256S(std::to_string(seed)));
    // 0 and 4 name no known kind, 0x21 to 0x23 set a bit outside the kind, and the last two are
    // full 32-bit values whose low bits still give SINGLE and NONE.
    const int32_t hash_types[] = {0, 1, 2, 3, 4, 0x21, 0x22, 0x23, 0x80, 0x81, 0x82, 0x83, 0x7fffff03,
                                  static_cast<int32_t>(0x80000002u)};
    for (int round = 0; round < 200; ++round) {
        CMutableTransaction m;
        m.nVersion = rng.NextBelow(3) == 0 ? YELT_TX_VERSION : static_cast<int32_t>(rng.Next32());
        m.nLockTime = rng.Next32();
        // The two counts are drawn apart, so SINGLE can also meet an input with no matching
        // output.
        const size_t ins = 1 + rng.NextBelow(4), outs = 1 + rng.NextBelow(4);
        for (size_t i = 0; i < ins; ++i) {
            m.vin.emplace_back(rng.NextHash256(), rng.Next32(), RandomScript(rng), rng.Next32());
        }
        // The shift clears the top bit, so no amount is negative.
        for (size_t j = 0; j < outs; ++j) m.vout.emplace_back(static_cast<CAmount>(rng.Next64() >> 1), RandomScript(rng));
        const CTransaction tx(m);
        const uint32_t nIn = static_cast<uint32_t>(rng.NextBelow(ins));
        const CScript code = RandomScript(rng);
        const int32_t hash_type = hash_types[rng.NextBelow(sizeof(hash_types) / sizeof(hash_types[0]))];
        SCOPED_TRACE(round);
        EXPECT_EQ(ComputeSignatureHash(code, tx, nIn, hash_type, 0, SIGNATURE_VERSION_LEGACY),
                  LegacyModel(code, tx, nIn, hash_type));
    }
}

CTransaction TwoInTwoOut()
{
    // Three inputs against two outputs leave input 2 without a partner for SINGLE. Outpoints,
    // sequences and values all differ, so that mixing up an index changes the digest.
    CMutableTransaction m;
    m.nVersion = 2;
    m.vin.emplace_back(uint256S("aa"), 0, CScript(), 7);
    m.vin.emplace_back(uint256S("bb"), 1, CScript(), 8);
    m.vin.emplace_back(uint256S("cc"), 2, CScript(), 9);
    m.vout.emplace_back(5, ScriptFromHex("51"));
    m.vout.emplace_back(6, ScriptFromHex("52"));
    return CTransaction(m);
}

TEST(SigHashTest, SingleWithoutMatchingOutput)
{
    const CTransaction tx = TwoInTwoOut();
    const CScript code = ScriptFromHex("76a914" + std::string(40, '1') + "88ac");
    // Legacy: the value one, whatever else is signed.
    for (const int32_t type : {0x03, 0x83, 0x43}) {
        EXPECT_EQ(HashHex(ComputeSignatureHash(code, tx, 2, type, 0, SIGNATURE_VERSION_LEGACY)),
                  "01" + std::string(62, '0'));
    }
    EXPECT_EQ(ComputeSignatureHash(CScript(), tx, 2, HASHTYPE_SINGLE, 0, SIGNATURE_VERSION_LEGACY), uint256S("1"));
    // Witness: an ordinary digest, with the outputs part zero; it is the
    // digest of NONE with the hash type's byte exchanged.
    const uint256 w = ComputeSignatureHash(code, tx, 2, HASHTYPE_SINGLE, 50, SIGNATURE_VERSION_WITNESS_V0);
    EXPECT_NE(w, uint256S("1"));
    // The witness preimage by hand: version, prevouts hash, sequences hash, outpoint, script code,
    // amount, sequence, outputs hash, lock time, hash type. SINGLE zeroes the sequences hash, and
    // the outputs hash is zero because index 2 is past the last output. The 9 is the sequence of
    // input 2.
    SignatureHashWriter ref;
    const Bytes zero(32, 0);
    ref.WriteU32(2);
    const uint256 prevouts = HashAllPrevouts(tx);
    ref.Write(prevouts.begin(), 32);
    ref.Write(zero.data(), 32);
    ref.Write(tx.vin[2].prevout.hash.begin(), 32);
    ref.WriteU32(2);
    HashWriteScript(ref, code);
    ref.WriteU64(50);
    ref.WriteU32(9);
    ref.Write(zero.data(), 32);
    ref.WriteU32(0);
    ref.WriteU32(HASHTYPE_SINGLE);
    EXPECT_EQ(w, ref.Finish());
}

TEST(SigHashTest, HashTypeIsAppendedWhole)
{
    const CTransaction tx = TwoInTwoOut();
    const CScript code = ScriptFromHex("ac");
    for (const SignatureVersion sv : {SIGNATURE_VERSION_LEGACY, SIGNATURE_VERSION_WITNESS_V0}) {
        // 0, 4 and 0x101 select the same parts as ALL, so the digests differ only through the four
        // appended bytes. 0x101 even shares its low byte with 1, which shows that the upper bytes
        // are written too.
        const uint256 all = ComputeSignatureHash(code, tx, 0, 1, 1, sv);
        EXPECT_NE(ComputeSignatureHash(code, tx, 0, 0, 1, sv), all);
        EXPECT_NE(ComputeSignatureHash(code, tx, 0, 4, 1, sv), all);
        EXPECT_NE(ComputeSignatureHash(code, tx, 0, 0x101, 1, sv), all);
    }
}

TEST(SigHashTest, LegacySeparatorsAndTruncatedPush)
{
    // ab 51 05 ab ab: a separator, OP_1, then a push of five bytes with two left.
    // One separator is counted, so 4 bytes are announced; the walk stops after
    // the push's opcode, so only 51 05 follow.
    const CScript code = ScriptFromHex("ab5105abab");
    CMutableTransaction m;
    m.nVersion = 1;
    m.vin.emplace_back(uint256S("11"), 3, CScript(), 0xfffffffe);
    m.vout.emplace_back(1, CScript());
    const CTransaction tx(m);

    const uint256 prev = uint256S("11");
    const Bytes preimage = [&] {
        Bytes p = B("01000000" "01");
        p.insert(p.end(), prev.begin(), prev.end());
        // In order: previous index 3, script length, the two script bytes, sequence, output count,
        // a value of 1, an empty script, lock time and hash type. Numbers are little-endian, so
        // 0xfffffffe reads feffffff.
        const Bytes rest = B("03000000" "04" "5105" "feffffff" "01" "0100000000000000" "00" "00000000" "01000000");
        p.insert(p.end(), rest.begin(), rest.end());
        return p;
    }();
    EXPECT_EQ(ComputeSignatureHash(code, tx, 0, HASHTYPE_ALL, 0, SIGNATURE_VERSION_LEGACY), Hash(preimage));

    // 0xab inside pushed data is no separator; in the witness form nothing is removed.
    const CScript with_data = ScriptFromHex("02abab" "ab" "ac");
    EXPECT_EQ(ComputeSignatureHash(with_data, tx, 0, 1, 0, SIGNATURE_VERSION_LEGACY),
              LegacyModel(with_data, tx, 0, 1));
    EXPECT_EQ(ComputeSignatureHash(with_data, tx, 0, 1, 0, SIGNATURE_VERSION_LEGACY),
              ComputeSignatureHash(ScriptFromHex("02ababac"), tx, 0, 1, 0, SIGNATURE_VERSION_LEGACY));
    EXPECT_NE(ComputeSignatureHash(with_data, tx, 0, 1, 0, SIGNATURE_VERSION_WITNESS_V0),
              ComputeSignatureHash(ScriptFromHex("02ababac"), tx, 0, 1, 0, SIGNATURE_VERSION_WITNESS_V0));
}

TEST(SigHashTest, KeyValueVersionIsAnOrdinaryField)
{
    CMutableTransaction m(TwoInTwoOut());
    const CScript code = ScriptFromHex("ac");
    for (const SignatureVersion sv : {SIGNATURE_VERSION_LEGACY, SIGNATURE_VERSION_WITNESS_V0}) {
        // Only the version changes between the two digests, so a difference shows that it enters
        // the preimage. The model covers the legacy form alone, hence the condition below.
        m.nVersion = 2;
        const uint256 v2 = ComputeSignatureHash(code, CTransaction(m), 1, 1, 10, sv);
        m.nVersion = YELT_TX_VERSION;
        const uint256 kv = ComputeSignatureHash(code, CTransaction(m), 1, 1, 10, sv);
        EXPECT_NE(v2, kv);
        if (sv == SIGNATURE_VERSION_LEGACY) {
            EXPECT_EQ(kv, LegacyModel(code, CTransaction(m), 1, 1));
        }
    }
}

TEST(SigHashDeathTest, InputIndexOutOfRange)
{
    const CTransaction tx = TwoInTwoOut();
    // Valid indexes are 0 to 2, so 3 is the first past the end. The expected text is a regular
    // expression, so its parentheses are escaped to match as characters.
    EXPECT_DEATH((void)ComputeSignatureHash(CScript(), tx, 3, 1, 0, SIGNATURE_VERSION_LEGACY),
                 "nIn < txTo.vin.size\\(\\)");
}

} // namespace

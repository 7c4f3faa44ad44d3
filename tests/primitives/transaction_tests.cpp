/*
 * Checks transactions by writing and reading them in two forms, with and without witness data, and
 * comparing bytes, sizes, ids and error texts. The form is chosen by the version number given to
 * the stream, so the same transaction goes through both by changing that one value. Expected
 * hashes are computed here from the serialized bytes, which ties each id to a definite byte
 * string. Most of the hand-made cases start from SecondInputWitness and change one thing, while
 * the published vectors supply whole transactions. Value sums, outpoint order and the text forms
 * come last.
 */
#include <primitives/transaction.h>

#include <crypto/double_sha256.h>
#include <primitives/streams.h>
#include <util/version.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using yelt_test::FromHex;
using yelt_test::TempDir;
using yelt_test::ToHex;

constexpr int kWitnessVersion = PEER_PROTOCOL_VERSION;
// The flag travels inside the stream's version number. With it set, writing leaves the witnesses
// out and reading does not look for a marker.
constexpr int kPlainVersion = PEER_PROTOCOL_VERSION | TX_NO_WITNESS_FLAG;

// An empty result means that f ran to its end. Exceptions of other types pass through and fail the
// test.
std::string FailureText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const StreamFailure& e) {
        return e.what();
    }
    return "";
}

// Double SHA-256 straight from the hash code, as the stored bytes of a uint256.
uint256 DoubleSha(const std::vector<uint8_t>& bytes)
{
    uint256 out;
    CDoubleSHA256().Update(bytes.data(), bytes.size()).Finalize(out.begin());
    return out;
}

// A template, so that the mutable and the immutable transaction go through the same path and their
// bytes can be compared directly.
template <typename Tx>
std::vector<uint8_t> Write(const Tx& tx, int version)
{
    CDataStream s(SER_TYPE_NETWORK, version);
    s << tx;
    return s.Bytes();
}

CMutableTransaction ReadMutable(const std::vector<uint8_t>& bytes, int version)
{
    CDataStream s(bytes, SER_TYPE_NETWORK, version);
    CMutableTransaction tx;
    tx.ReadFromStream(s);
    // A read that stops early would otherwise go unnoticed, so bytes left over count as a failure
    // in every test that uses this helper.
    EXPECT_TRUE(s.empty()) << "bytes left over";
    return tx;
}

// Takes the script as raw bytes, so a test fixes the exact encoding, pushes and opcodes alike.
CScript Script(const std::string& hex)
{
    const std::vector<uint8_t> b = FromHex(hex);
    return CScript(b.begin(), b.end());
}

std::string HexOf(const CScript& s) { return ToHex(std::vector<uint8_t>(s.begin(), s.end())); }

// A transaction with two inputs, where only the second carries a witness.
CMutableTransaction SecondInputWitness()
{
    CMutableTransaction tx;
    // The sequence number is given here and left at its default on the second input, so an
    // exchange of the two inputs would show in the bytes.
    tx.vin.emplace_back(COutPoint(uint256S("01"), 0), Script("0151"), 0xfffffffe);
    tx.vin.emplace_back(COutPoint(uint256S("02"), 7));
    // One item of two bytes and one empty item, written as 02 02aabb 00: the item count, then each
    // item behind its own length. The empty item must survive as an item.
    tx.vin[1].scriptWitness.stack = {{0xaa, 0xbb}, {}};
    tx.vout.emplace_back(5000, Script("76a914" + std::string(40, '1') + "88ac"));
    tx.nLockTime = 99;
    return tx;
}

// ---------------------------------------------------------------------------
// Published transactions

TEST(TransactionVectorsTest, Bip143RoundTripsAndIds)
{
    const UniValue data = yelt_test::ReadJsonData("bip143.json");
    const UniValue& vectors = data["vectors"];
    // Without this, an empty list would let the loop below pass without checking anything.
    ASSERT_GT(vectors.size(), 0u);
    for (size_t i = 0; i < vectors.size(); ++i) {
        const UniValue& v = vectors[i];
        SCOPED_TRACE(v["name"].get_str());
        const std::vector<uint8_t> signed_bytes = FromHex(v["signed_tx"].get_str());

        CDataStream s(signed_bytes, SER_TYPE_NETWORK, kWitnessVersion);
        CTransactionHandle tx;
        CTransaction::ReadRefFromStream(s, tx);
        ASSERT_TRUE(tx);
        EXPECT_TRUE(s.empty());
        ASSERT_TRUE(tx->HasWitness());

        // Byte for byte through every writer and both size computations.
        EXPECT_EQ(ToHex(Write(*tx, kWitnessVersion)), ToHex(signed_bytes));
        EXPECT_EQ(tx->SerializedSizeWithWitness(), signed_bytes.size());
        // Two counters differ only in their version, so the same call has to yield the size with
        // witnesses and the size without them.
        CSerializedSizeCounter with(kWitnessVersion), without(kPlainVersion);
        tx->ComputeSerializedSize(with);
        tx->ComputeSerializedSize(without);
        EXPECT_EQ(with.size(), signed_bytes.size());
        const std::vector<uint8_t> plain = Write(*tx, kPlainVersion);
        EXPECT_EQ(without.size(), plain.size());

        // The id hashes the plain form, the witness hash the published bytes.
        EXPECT_EQ(tx->GetHash(), DoubleSha(plain));
        EXPECT_EQ(tx->WitnessHash(), DoubleSha(signed_bytes));
        // The two hashes can differ only because this transaction has a witness, which was
        // asserted above.
        EXPECT_NE(tx->GetHash(), tx->WitnessHash());

        if (v.exists("signed_tx_with_input_output_pairs_swapped")) {
            const std::vector<uint8_t> swapped = FromHex(v["signed_tx_with_input_output_pairs_swapped"].get_str());
            // Read through the mutable form and then converted, so that this path is checked as
            // well as the direct handle read above.
            const CTransaction other(ReadMutable(swapped, kWitnessVersion));
            EXPECT_EQ(ToHex(Write(other, kWitnessVersion)), ToHex(swapped));
            EXPECT_EQ(other.WitnessHash(), DoubleSha(swapped));
        }

        if (!v.exists("unsigned_tx")) continue;
        const std::vector<uint8_t> unsigned_bytes = FromHex(v["unsigned_tx"].get_str());
        // An unsigned transaction has no witness, so even under the witness version it must be
        // written without marker and flag and match its bytes exactly.
        const CTransaction unsigned_tx(ReadMutable(unsigned_bytes, kWitnessVersion));
        EXPECT_EQ(ToHex(Write(unsigned_tx, kWitnessVersion)), ToHex(unsigned_bytes));
        EXPECT_EQ(unsigned_tx.GetHash(), DoubleSha(unsigned_bytes));
        ASSERT_EQ(unsigned_tx.vin.size(), tx->vin.size());
        // Some inputs are signed through scriptSig. That field is part of the plain form, so for
        // those transactions the id is expected to differ from the unsigned one, and the last
        // comparison is left out.
        bool all_sigs_empty = true;
        for (size_t n = 0; n < tx->vin.size(); ++n) {
            EXPECT_EQ(unsigned_tx.vin[n].prevout, tx->vin[n].prevout);
            all_sigs_empty = all_sigs_empty && tx->vin[n].scriptSig.empty();
        }
        // Signing only by witness leaves the id unchanged: it is the
        // published unsigned transaction's hash.
        if (all_sigs_empty) {
            EXPECT_EQ(ToHex(plain), ToHex(unsigned_bytes));
            EXPECT_EQ(tx->GetHash(), DoubleSha(unsigned_bytes));
        }
    }
}

TEST(TransactionVectorsTest, Bip143FieldsMatchPublishedPreimages)
{
    const UniValue data = yelt_test::ReadJsonData("bip143.json");
    const UniValue& v = data["vectors"][0]; // native P2WPKH: all fields spelt out
    const CTransaction tx(ReadMutable(FromHex(v["unsigned_tx"].get_str()), kWitnessVersion));
    const UniValue& signing = v["signing"][0];

    // Rebuilds the three lists of fields that are hashed for signing: the outpoints, the sequence
    // numbers and the outputs, each simply joined in order without a count in front. Writing the
    // whole vectors instead would add that count and break the match.
    CDataStream prevouts(SER_TYPE_HASH, 0), sequences(SER_TYPE_HASH, 0), outputs(SER_TYPE_HASH, 0);
    for (const CTxIn& in : tx.vin) {
        prevouts << in.prevout;
        sequences << in.nSequence;
    }
    for (const CTxOut& out : tx.vout) outputs << out;
    EXPECT_EQ(ToHex(prevouts.Bytes()), signing["hashPrevouts"]["preimage"].get_str());
    EXPECT_EQ(ToHex(sequences.Bytes()), signing["hashSequence"]["preimage"].get_str());
    EXPECT_EQ(ToHex(outputs.Bytes()), signing["hashOutputs"]["preimage"].get_str());
    EXPECT_EQ(tx.nVersion, 1);
    EXPECT_EQ(tx.nLockTime, 0x11u);
    // Amounts are whole numbers of the smallest unit, 100000000 to the coin, so this output is
    // worth 1.1234.
    EXPECT_EQ(tx.vout[0].nValue, 112340000);
}

// ---------------------------------------------------------------------------
// Forms and ids

// A null output's script is cleared back to inline storage, whatever it held.
TEST(TransactionTest, NullOutputGivesBackItsScriptBlock)
{
    CTxOut out(5, CScript());
    // 40 bytes are more than the 28 that fit inside the script object, so the script must move to
    // a block of its own.
    for (int i = 0; i < 40; ++i) out.scriptPubKey.push_back(0x51);
    // Confirms that the block really was allocated. Without it, the capacity check after SetNull
    // could pass on a script that had never left inline storage.
    ASSERT_GT(out.scriptPubKey.capacity(), 28u);
    out.SetNull();
    EXPECT_TRUE(out.IsNull());
    EXPECT_TRUE(out.scriptPubKey.empty());
    EXPECT_EQ(out.scriptPubKey.capacity(), 28u);
    EXPECT_EQ(out.scriptPubKey.TEST_size_word(), 0u);
}

TEST(TransactionTest, DefaultIds)
{
    // A default transaction carries a zero hash, which is not the hash of an empty transaction;
    // the next one, built from a mutable transaction, has that.
    EXPECT_TRUE(CTransaction().GetHash().IsZero());
    // The braces matter: with parentheses this line would declare a function instead of a
    // variable.
    const CTransaction tx{CMutableTransaction()};
    // Ten bytes: version 2, a zero count of inputs, a zero count of outputs and a lock time of 0.
    EXPECT_EQ(tx.GetHash(), DoubleSha(FromHex("02000000" "00" "00" "00000000")));
    EXPECT_EQ(tx.GetHash(), CMutableTransaction().ComputeHash());
    EXPECT_EQ(tx.GetHash(), tx.ComputeHash());
}

TEST(TransactionTest, NoWitnessIsWrittenTheSameEitherWay)
{
    CMutableTransaction mtx = SecondInputWitness();
    mtx.vin[1].scriptWitness.SetNull();
    const CTransaction tx(mtx);
    // Without any witness the marker and flag are not written, so both versions give the same
    // bytes, and the two hashes and sizes fall together as well.
    EXPECT_EQ(ToHex(Write(tx, kWitnessVersion)), ToHex(Write(tx, kPlainVersion)));
    EXPECT_EQ(tx.WitnessHash(), tx.GetHash());
    EXPECT_EQ(tx.SerializedSizeWithWitness(), Write(tx, kPlainVersion).size());
}

TEST(TransactionTest, WitnessOnSecondInputOnly)
{
    const CTransaction tx(SecondInputWitness());
    const std::vector<uint8_t> full = Write(tx, kWitnessVersion);
    const std::vector<uint8_t> plain = Write(tx, kPlainVersion);
    // Marker and flag after the version; the first input's witness is an
    // item count of 0, the second's two items.
    EXPECT_EQ(ToHex(full).substr(8, 4), "0001");
    const std::string witnesses = "00" "02" "02aabb" "00";
    // Hex takes two digits a byte. The lock time is the last four bytes, so the witnesses end at 2
    // * (size - 4), and going back by their own length finds where they start.
    EXPECT_EQ(ToHex(full).substr(2 * (full.size() - 4) - witnesses.size(), witnesses.size()), witnesses);
    // Two bytes for marker and flag and six for the witnesses: the full form is eight bytes longer
    // than the plain one.
    EXPECT_EQ(full.size(), plain.size() + 2 + witnesses.size() / 2);

    const CMutableTransaction back_full = ReadMutable(full, kWitnessVersion);
    EXPECT_EQ(back_full.vin[1].scriptWitness.stack, tx.vin[1].scriptWitness.stack);
    EXPECT_TRUE(back_full.vin[0].scriptWitness.IsNull());

    // Plain bytes can be read under the witness version because the input count here is 2. Only a
    // count of zero is taken for the marker.
    const CMutableTransaction back_plain = ReadMutable(plain, kWitnessVersion);
    EXPECT_TRUE(back_plain.vin[0].scriptWitness.IsNull());
    EXPECT_TRUE(back_plain.vin[1].scriptWitness.IsNull());
    EXPECT_EQ(back_plain.ComputeHash(), tx.GetHash());
    EXPECT_EQ(CTransaction(back_full).GetHash(), tx.GetHash());
    EXPECT_EQ(CTransaction(back_full).WitnessHash(), tx.WitnessHash());
    EXPECT_EQ(tx.WitnessHash(), DoubleSha(full));
}

TEST(TransactionTest, ReadingEdgeCases)
{
    // Version 2, empty input list, zero flag: nothing more before the lock time.
    const CMutableTransaction empty = ReadMutable(FromHex("02000000" "00" "00" "00000000"), kWitnessVersion);
    EXPECT_EQ(empty.nVersion, 2);
    EXPECT_TRUE(empty.vin.empty());
    EXPECT_TRUE(empty.vout.empty());
    EXPECT_EQ(empty.nLockTime, 0u);

    // No inputs, one output: only the plain reading recovers it.
    CMutableTransaction outputs_only;
    outputs_only.vout.emplace_back(7, Script("51"));
    // These bytes have 00 for no inputs and 01 for one output right after the version, which is
    // exactly what the marker and the flag look like.
    const std::vector<uint8_t> bytes = Write(outputs_only, kPlainVersion);
    const CMutableTransaction plain_read = ReadMutable(bytes, kPlainVersion);
    ASSERT_EQ(plain_read.vout.size(), 1u);
    EXPECT_EQ(plain_read.vout[0], outputs_only.vout[0]);
    CDataStream s(bytes, SER_TYPE_NETWORK, kWitnessVersion);
    CMutableTransaction misread;
    bool same = false;
    try {
        misread.ReadFromStream(s);
        same = misread.vout == outputs_only.vout;
    } catch (const StreamFailure&) {
    }
    EXPECT_FALSE(same);
}

TEST(TransactionTest, UnknownFlagBits)
{
    // After the version and the marker: flag, an input list, an output list.
    const std::string rest = "01" + std::string(64, '0') + "00000000" "00" "ffffffff" // one input
                             "01" "0100000000000000" "0151";                        // one output
    // Each body starts with the flag byte; the version and the marker are put in front when the
    // stream is built. The order of the checks shows in which of the two errors is reported.
    const struct {
        std::string flag_and_body;
        std::string error;
    } cases[] = {
        {"02" + rest + "00000000", "Unknown transaction optional data"},
        // Bit 0 makes the witnesses read first; the other bit still fails.
        {"03" + rest + "00" "00000000", "Unknown transaction optional data"},
        // Without the witness section the read runs out of data first.
        {"03" + rest, "CDataStream::read(): end of data"},
        // The lists are read before the flag is judged.
        {"02" "01", "CDataStream::read(): end of data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag_and_body);
        CDataStream s(FromHex("02000000" "00" + c.flag_and_body), SER_TYPE_NETWORK, kWitnessVersion);
        CTransactionHandle handle;
        EXPECT_EQ(FailureText([&] { CTransaction::ReadRefFromStream(s, handle); }), c.error);
        // A failed read must not leave a half-read transaction in the handle.
        EXPECT_FALSE(handle);
    }
}

TEST(TransactionTest, EmptyWitnessesAreAcceptedAndDropped)
{
    CMutableTransaction mtx = SecondInputWitness();
    mtx.vin[1].scriptWitness.SetNull();
    const std::vector<uint8_t> plain = Write(mtx, kPlainVersion);
    // Marker, flag and one empty witness per input, spliced in by hand.
    std::vector<uint8_t> marked(plain.begin(), plain.begin() + 4);
    marked.push_back(0x00);
    marked.push_back(0x01);
    // Everything between the version and the lock time, which are both four bytes long, is copied
    // unchanged.
    marked.insert(marked.end(), plain.begin() + 4, plain.end() - 4);
    // A zero item count for each of the two inputs, which is where the witnesses belong: after the
    // outputs and before the lock time.
    marked.push_back(0x00);
    marked.push_back(0x00);
    marked.insert(marked.end(), plain.end() - 4, plain.end());

    const CTransaction tx(ReadMutable(marked, kWitnessVersion));
    // The empty witnesses are not remembered, so writing gives the plain form again, four bytes
    // shorter than what was read: marker, flag and two counts.
    EXPECT_EQ(ToHex(Write(tx, kWitnessVersion)), ToHex(plain));
    EXPECT_EQ(marked.size(), plain.size() + 2 + tx.vin.size());
    EXPECT_EQ(tx.WitnessHash(), tx.GetHash());
}

TEST(TransactionTest, HostileCountsFailWithoutTheClaimedMemory)
{
    // Counts use the fe form, a 32-bit little-endian number. 0x02000000 is still accepted as a
    // size, so those cases fail only for want of data, while 0x02000001 is refused at once. fd0100
    // spends three bytes on the value 1, which fits in one, and is refused for that.
    const struct {
        const char* hex;
        const char* error;
    } cases[] = {
        // 0x02000000 inputs claimed, none present.
        {"02000000" "fe00000002", "CDataStream::read(): end of data"},
        {"02000000" "fe01000002", "ReadCompactSize(): size too large"},
        {"02000000" "fd0100", "non-canonical ReadCompactSize()"},
        // One input whose script claims 32 MB.
        {"02000000" "01" "0000000000000000000000000000000000000000000000000000000000000000" "00000000"
         "fe00000002ab",
         "CDataStream::read(): end of data"},
        // A witness stack claiming 0x02000000 items.
        {"02000000" "0001" "01" "0000000000000000000000000000000000000000000000000000000000000000" "00000000"
         "00" "ffffffff" "00" "fe00000002",
         "CDataStream::read(): end of data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        CDataStream s(FromHex(c.hex), SER_TYPE_NETWORK, kWitnessVersion);
        CMutableTransaction tx;
        EXPECT_EQ(FailureText([&] { tx.ReadFromStream(s); }), c.error);
    }
}

TEST(TransactionTest, FailedHandleReadKeepsTheOldHandle)
{
    const CTransactionHandle original = MakeTransactionHandle(SecondInputWitness());
    CTransactionHandle handle = original;
    std::vector<uint8_t> bytes = Write(*original, kWitnessVersion);
    // Takes away the last byte of the lock time, so everything else has been read by the time the
    // failure comes. That is the latest point at which the handle could have been replaced too
    // soon.
    bytes.pop_back();
    CDataStream s(bytes, SER_TYPE_NETWORK, kWitnessVersion);
    EXPECT_EQ(FailureText([&] { CTransaction::ReadRefFromStream(s, handle); }), "CDataStream::read(): end of data");
    EXPECT_EQ(handle, original);
}

TEST(TransactionTest, WritersAgreeOnEveryStream)
{
    const CTransaction tx(SecondInputWitness());
    // Each writer has to follow the version for itself, so all of them are run with witnesses and
    // without.
    for (int version : {kWitnessVersion, kPlainVersion}) {
        SCOPED_TRACE(version);
        CDataStream ds(SER_TYPE_DISK, version);
        tx.WriteToStream(ds);
        const std::vector<uint8_t> expected = ds.Bytes();

        std::vector<unsigned char> vec;
        // Starting at position 0 of an empty vector, the writer only appends, so the vector ends
        // up with just the transaction's bytes.
        CByteVectorWriter w(SER_TYPE_NETWORK, version, vec, 0);
        tx.WriteToVectorWriter(w);
        EXPECT_EQ(ToHex(vec), ToHex(expected));

        CHashingStream hs(SER_TYPE_HASH, version);
        hs << tx;
        EXPECT_EQ(hs.GetHash(), DoubleSha(expected));
        EXPECT_EQ(HashTransaction(tx, SER_TYPE_HASH, version), DoubleSha(expected));

        TempDir dir;
        const std::string path = (dir.path() / "tx.dat").string();
        {
            // The scope closes the file before it is opened again for reading; otherwise bytes
            // still in the output buffer could be missing.
            CAutoFile out(std::fopen(path.c_str(), "wb"), SER_TYPE_DISK, version);
            tx.WriteToFile(out);
        }
        CAutoFile in(std::fopen(path.c_str(), "rb"), SER_TYPE_DISK, version);
        CTransactionHandle back;
        CTransaction::ReadRefFromFile(in, back);
        ASSERT_TRUE(back);
        // Compared with the bytes of this version and not with the original transaction, because
        // the plain form has lost the witnesses. The id is the same in both rounds, as it leaves
        // them out.
        EXPECT_EQ(ToHex(Write(*back, version)), ToHex(expected));
        EXPECT_EQ(back->GetHash(), tx.GetHash());
    }
}

TEST(TransactionTest, ClosedFiles)
{
    CAutoFile file(nullptr, SER_TYPE_DISK, kWitnessVersion);
    const CTransaction tx(SecondInputWitness());
    CTransactionHandle handle;
    // The texts come from the stream operators, so a missing handle is noticed there, before any
    // part of the transaction is written or read.
    EXPECT_EQ(FailureText([&] { tx.WriteToFile(file); }), "CAutoFile::operator<<: file handle is nullptr");
    EXPECT_EQ(FailureText([&] { CTransaction::ReadRefFromFile(file, handle); }),
              "CAutoFile::operator>>: file handle is nullptr");
}

TEST(TransactionTest, MoveTakesTheLists)
{
    CMutableTransaction mtx = SecondInputWitness();
    // Has to be computed before the move, which takes the input and output lists out of mtx.
    const uint256 id = mtx.ComputeHash();
    const CTransaction tx(std::move(mtx));
    // The emptied lists show that the constructor took them over instead of copying them.
    EXPECT_TRUE(mtx.vin.empty());
    EXPECT_TRUE(mtx.vout.empty());
    EXPECT_EQ(tx.GetHash(), id);
    EXPECT_EQ(tx.vin.size(), 2u);

    // And back: a copy into a mutable transaction gives the same id.
    EXPECT_EQ(CMutableTransaction(tx).ComputeHash(), id);
}

TEST(TransactionTest, YeltVersion)
{
    CMutableTransaction mtx = SecondInputWitness();
    const std::vector<uint8_t> before = Write(mtx, kPlainVersion);
    mtx.SetYeltVersion();
    EXPECT_EQ(mtx.nVersion, YELT_TX_VERSION);
    const std::vector<uint8_t> after = Write(mtx, kPlainVersion);
    ASSERT_EQ(after.size(), before.size());
    // The version 0x7100 in little-endian order. The eight hex digits compared here are the four
    // version bytes, and the next check requires everything after them to be unchanged.
    EXPECT_EQ(ToHex(after).substr(0, 8), "00710000");
    EXPECT_EQ(ToHex(after).substr(8), ToHex(before).substr(8));
}

TEST(TransactionDeathTest, YeltVersionOnlyFromCurrent)
{
    CMutableTransaction mtx;
    // Version 1 is not the current version, which a new transaction has by default, so the
    // precondition fails and the process stops.
    mtx.nVersion = 1;
    EXPECT_DEATH(mtx.SetYeltVersion(), "nVersion == CTransaction::CURRENT_VERSION");
}

// ---------------------------------------------------------------------------
// Value sum

TEST(TransactionTest, GetValueOut)
{
    const CScript plain = Script("51");
    // Stands for a key-value output in the cases below. It ends with the same 51 as the plain
    // script, so what comes before that has to make the difference.
    const CScript kv = Script("d1" "0101" "0102" "0103" "6d75" "51");
    // The sum is compared only when throws is false. Every single value must be in range and so
    // must the total: MAX_AMOUNT and 1 are each fine alone, but fail together.
    const struct {
        std::vector<std::pair<CAmount, bool>> outputs; // value, key-value output
        bool exclude;
        bool throws;
        CAmount sum;
    } cases[] = {
        {{}, false, false, 0},
        {{{MAX_AMOUNT - 1, false}, {1, false}}, false, false, MAX_AMOUNT},
        {{{MAX_AMOUNT, false}, {1, false}}, false, true, 0},
        {{{MAX_AMOUNT + 1, false}}, false, true, 0},
        {{{-1, false}}, false, true, 0},
        {{{5, false}, {7, true}}, false, false, 12},
        {{{5, false}, {7, true}}, true, false, 5},
        // Left out of the sum, still range-checked.
        {{{5, false}, {MAX_AMOUNT + 1, true}}, true, true, 0},
        {{{5, false}, {-1, true}}, true, true, 0},
        // Values near the top of int64 must not wrap the sum into range.
        {{{MAX_AMOUNT, false}, {INT64_MAX, false}}, false, true, 0},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(i);
        CMutableTransaction mtx;
        for (const auto& out : cases[i].outputs) mtx.vout.emplace_back(out.first, out.second ? kv : plain);
        const CTransaction tx(mtx);
        if (cases[i].throws) {
            try {
                (void)tx.GetValueOut(cases[i].exclude);
                // Reached only when the call returned normally. It records a failure, so a missing
                // exception cannot pass unseen.
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "GetValueOut: value out of range");
            }
        } else {
            EXPECT_EQ(tx.GetValueOut(cases[i].exclude), cases[i].sum);
        }
    }
}

// ---------------------------------------------------------------------------
// Outpoints and text

TEST(OutPointTest, Order)
{
    uint256 low, high;
    low.begin()[0] = 1;
    high.begin()[0] = 2;
    // If the last byte were compared first, low would come after high, so this value tells the two
    // orders apart.
    low.begin()[31] = 0xff; // the first byte decides, not the last
    // With equal hashes the index decides, compared as an unsigned number: 0xffffffff comes after
    // 1 and not before 0 as -1 would.
    const std::vector<COutPoint> sorted = {{low, 0}, {low, 1}, {low, 0xffffffff}, {high, 0}};
    for (size_t i = 0; i < sorted.size(); ++i) {
        for (size_t j = 0; j < sorted.size(); ++j) {
            // Goes through every pair in both directions and each element with itself, so an
            // element must not be smaller than itself and equality must agree with the order.
            EXPECT_EQ(sorted[i] < sorted[j], i < j) << i << " " << j;
            EXPECT_EQ(sorted[i] == sorted[j], i == j);
        }
    }
    EXPECT_TRUE(COutPoint().IsNull());
    // A zero hash alone does not make an outpoint null; the index has to be 0xffffffff too, which
    // is printed as 4294967295 in the next test.
    EXPECT_FALSE(COutPoint(uint256(), 0).IsNull());
}

TEST(TransactionTextTest, Forms)
{
    // The text form shows the first ten hex digits of the hash. The non-zero digits are at the end
    // here, so every outpoint below prints ten zeros.
    const uint256 h = uint256S("00000000000000000000000000000000000000000000000000000000deadbeef");
    // 20 bytes of aa followed by four of bb. The bb part appears only where the script is printed
    // in full, which happens for the null outpoint; the other inputs cut it off earlier.
    const CScript long_script = Script(std::string(40, 'a') + "bbbbbbbb");
    const struct {
        CTxIn in;
        std::string text;
    } inputs[] = {
        {CTxIn(COutPoint(), long_script), "CTxIn(COutPoint(0000000000, 4294967295), coinbase " +
                                               HexOf(long_script) + ")"},
        {CTxIn(h, 3, long_script, 5), "CTxIn(COutPoint(0000000000, 3), scriptSig=aaaaaaaaaaaaaaaaaaaaaaaa, "
                                      "nSequence=5)"},
        {CTxIn(h, 3, long_script), "CTxIn(COutPoint(0000000000, 3), scriptSig=aaaaaaaaaaaaaaaaaaaaaaaa)"},
    };
    // The sequence number is printed when it was set to 5 and left out when it has its default
    // value, which is the only difference between the last two inputs.
    for (const auto& c : inputs) EXPECT_EQ(c.in.ToString(), c.text);

    // The amount is printed with eight decimals, so 123456789012 becomes 1234.56789012, and the
    // script is cut short.
    EXPECT_EQ(CTxOut(123456789012, Script(std::string(40, 'c'))).ToString(),
              "CTxOut(nValue=1234.56789012, scriptPubKey=cccccccccccccccccccccccccccccc)");

    const CTransaction tx(SecondInputWitness());
    const std::string text = tx.ToString();
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "CTransaction(hash=" + tx.GetHash().HexText().substr(0, 10) +
                  ", ver=2, vin.size=2, vout.size=1, nLockTime=99)");
    // Summary, two inputs, two witnesses, one output.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
    // The first input's empty witness still gets its own line, so witnesses match inputs by
    // position. The comma after aabb shows that the empty second item is there.
    EXPECT_NE(text.find("\n    CScriptWitness()\n    CScriptWitness(aabb, )\n"), std::string::npos);
}

} // namespace

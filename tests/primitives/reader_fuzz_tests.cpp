// Random, mutated and truncated bytes fed to every reader of transactions,
// headers, blocks and locators. A reader must either fail with a stream
// error or accept, and what it accepts must serialise back to the bytes it
// consumed. Seeds are fixed (yelt_test::RandomSeed).
#include <primitives/block.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <util/version.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using yelt_test::FromHex;
using yelt_test::ToHex;

using Bytes = std::vector<uint8_t>;

constexpr int kWitnessVersion = PEER_PROTOCOL_VERSION;
// The witness switch travels inside the stream version, so the same readers and writers handle
// both forms and a test picks one by passing this constant or the one above.
constexpr int kPlainVersion = PEER_PROTOCOL_VERSION | TX_NO_WITNESS_FLAG;

template <typename T>
Bytes Write(const T& obj, int version, int type = SER_TYPE_NETWORK)
{
    CDataStream s(type, version);
    s << obj;
    return s.Bytes();
}

// The stream's size() counts the bytes still unread, so with 100 bytes given and 40 left the first
// 60 are returned. The stream must have been built from these same bytes, or the subtraction means
// nothing.
Bytes Consumed(const Bytes& bytes, const CDataStream& s)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() - s.size()));
}

// The bytes a transaction was read from, given the transaction. They equal
// its serialisation, except that a witness form without any witness item is
// written back in the plain form; then they are that plain form with the
// marker, the flag and one empty stack per input put back in.
Bytes ExpectedSource(const CTransaction& tx, int version, const Bytes& consumed)
{
    const Bytes written = Write(tx, version);
    // Bytes 0 to 3 are the transaction version, so a marker sits at byte 4 and its flag at byte 5;
    // the size test keeps both reads in range. A zero at byte 4 followed by another zero is an
    // ordinary empty input count, and with the no-witness flag set it is never a marker.
    const bool marked = !(version & TX_NO_WITNESS_FLAG) && consumed.size() > 5 && consumed[4] == 0 &&
                        consumed[5] != 0;
    // With at least one witness item the writer produces the marked form itself, so nothing has to
    // be put back.
    if (!marked || tx.HasWitness()) return written;
    Bytes out(written.begin(), written.begin() + 4);
    out.push_back(0x00);
    out.push_back(0x01);
    // The last four written bytes are the lock time, and the stacks belong just before it. For
    // 02000000 00 01 00 00 00000000 the writer gives 02000000 00 00 00000000; splitting after byte
    // 4 and before the last four, with no inputs and so no stacks, rebuilds the source exactly.
    out.insert(out.end(), written.begin() + 4, written.end() - 4);
    out.insert(out.end(), tx.vin.size(), 0x00);
    out.insert(out.end(), written.end() - 4, written.end());
    return out;
}

// One reader under test: returns false when the bytes were refused.
using Check = std::function<bool(const Bytes& bytes, int version)>;

bool CheckTransaction(const Bytes& bytes, int version)
{
    CDataStream s(bytes, SER_TYPE_NETWORK, version);
    CTransactionHandle tx;
    try {
        CTransaction::ReadRefFromStream(s, tx);
    } catch (const StreamFailure&) {
        // A refused read must leave the handle empty, so a caller cannot mistake a half-read
        // transaction for a real one.
        EXPECT_FALSE(tx);
        return false;
    }
    // Bytes left over after a complete transaction are no error; they are cut off here, and the
    // comparisons below look only at what was read.
    const Bytes consumed = Consumed(bytes, s);
    EXPECT_EQ(ToHex(ExpectedSource(*tx, version, consumed)), ToHex(consumed));
    // The mutable reader sees the same transaction.
    CDataStream again(consumed, SER_TYPE_NETWORK, version);
    // The second reader gets just the consumed bytes and must use them up exactly. It runs outside
    // the try block, so if it refuses what the first reader took, the exception escapes and the
    // test fails.
    CMutableTransaction mtx;
    mtx.ReadFromStream(again);
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(mtx.ComputeHash(), tx->GetHash());
    return true;
}

bool CheckHeader(const Bytes& bytes, int version)
{
    CDataStream s(bytes, SER_TYPE_NETWORK, version);
    CBlockHeader h;
    try {
        h.ReadFromStream(s);
    } catch (const StreamFailure&) {
        return false;
    }
    // Unlike a transaction, a header has no second form to undo, so the written bytes are compared
    // directly.
    EXPECT_EQ(ToHex(Write(h, version)), ToHex(Consumed(bytes, s)));
    return true;
}

bool CheckBlock(const Bytes& bytes, int version)
{
    CDataStream s(bytes, SER_TYPE_NETWORK, version);
    CBlock block;
    try {
        s >> block;
    } catch (const StreamFailure&) {
        return false;
    }
    const Bytes consumed = Consumed(bytes, s);
    // The header and the count written back, then each transaction checked
    // against the slice of the consumed bytes it was read from.
    Bytes expected = Write(static_cast<const CBlockHeader&>(block), version);
    // The count is written in its shortest form, so a block accepted with a longer encoding of the
    // same count would show up as a mismatch.
    CDataStream count(SER_TYPE_NETWORK, version);
    WriteCompactSize(count, block.vtx.size());
    expected.insert(expected.end(), count.begin(), count.end());
    // The pointer sum below would run past the end of the consumed bytes if this prefix were
    // longer than they are. The block was still accepted, hence true after the recorded failure.
    if (expected.size() > consumed.size()) {
        ADD_FAILURE() << "header and count longer than the bytes read";
        return true;
    }
    CDataStream rest(consumed.data() + expected.size(), consumed.data() + consumed.size(), SER_TYPE_NETWORK,
                     version);
    for (const CTransactionHandle& tx : block.vtx) {
        const size_t before = rest.size();
        CMutableTransaction mtx;
        mtx.ReadFromStream(rest);
        // Both ends of the slice are measured from the back: with 500 bytes consumed, 400 left
        // before the read and 150 after it, the transaction came from bytes 100 up to 350.
        const Bytes slice(consumed.begin() + static_cast<long>(consumed.size() - before),
                          consumed.begin() + static_cast<long>(consumed.size() - rest.size()));
        EXPECT_EQ(mtx.ComputeHash(), tx->GetHash());
        const Bytes source = ExpectedSource(*tx, version, slice);
        // Building the expected bytes piece by piece lets each transaction keep its own source
        // form; writing the whole block at once would lose the markers of transactions without
        // witness items.
        expected.insert(expected.end(), source.begin(), source.end());
    }
    EXPECT_TRUE(rest.empty());
    EXPECT_EQ(ToHex(expected), ToHex(consumed));
    // The size computed without writing must agree with the writer for the same version, with or
    // without witness data.
    EXPECT_EQ(block.GetSerializeSize(version), Write(block, version).size());
    return true;
}

// A locator keeps no version of its own: the writer puts its stream's version first.
bool CheckLocator(const Bytes& bytes, int version)
{
    // Here the version argument is only a mode switch: its low bit picks the stream type, and the
    // stream itself gets the fixed protocol version.
    const int type = (version & 1) ? SER_TYPE_HASH : SER_TYPE_NETWORK;
    CDataStream s(bytes, type, PEER_PROTOCOL_VERSION);
    CBlockLocator locator;
    try {
        s >> locator;
    } catch (const StreamFailure&) {
        return false;
    }
    Bytes consumed = Consumed(bytes, s);
    const Bytes written = Write(locator, PEER_PROTOCOL_VERSION, type);
    if (type != SER_TYPE_HASH) {
        // The first four bytes are the stream's version in little-endian order: 7f110100 is
        // 0x0001117f, or 70015.
        EXPECT_EQ(ToHex(Bytes(written.begin(), written.begin() + 4)), "7f110100");
        // The version in the input may hold any value and is not kept, so it cannot be compared.
        // Overwriting it in the copy leaves the count and the hashes as the part that has to
        // match.
        std::copy(written.begin(), written.begin() + 4, consumed.begin());
    }
    EXPECT_EQ(ToHex(written), ToHex(consumed));
    return true;
}

// Every prefix of every seed, then random changes to the seeds, then noise.
// Returns how many inputs were accepted, so a test can see that the seeds
// themselves got through.
size_t Drive(const std::vector<Bytes>& seeds, const std::vector<int>& versions, const Check& check,
             int mutation_rounds, int noise_rounds)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    size_t accepted = 0;
    for (const Bytes& seed : seeds) {
        for (int version : versions) {
            // The bound is inclusive, so the last round passes the whole seed, which the callers'
            // acceptance counts depend on.
            for (size_t len = 0; len <= seed.size(); ++len) {
                accepted += check(Bytes(seed.begin(), seed.begin() + static_cast<long>(len)), version);
            }
        }
        // An empty seed is skipped because the index below is taken modulo the size.
        for (int round = 0; round < mutation_rounds && !seed.empty(); ++round) {
            Bytes mutated = seed;
            const int changes = 1 + static_cast<int>(rng() % 4);
            for (int c = 0; c < changes; ++c) {
                // The position is drawn again for each change because an insertion makes the
                // buffer longer.
                const size_t at = rng() % mutated.size();
                switch (rng() % 4) {
                case 0: mutated[at] = static_cast<uint8_t>(rng()); break;
                case 1: mutated[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
                // Compact-size prefixes and zero bytes steer the readers into their count and flag paths.
                case 2: mutated[at] = static_cast<uint8_t>(0xfd + rng() % 3); break;
                // Inserting 0, 1 or 2 shifts all later bytes by one, so the fields after it are
                // read out of step, which changes in place cannot do.
                default: mutated.insert(mutated.begin() + static_cast<long>(at), static_cast<uint8_t>(rng() % 3)); break;
                }
            }
            // The rounds take the versions in turn, so with two versions each gets half of the
            // mutations.
            accepted += check(mutated, versions[static_cast<size_t>(round) % versions.size()]);
        }
    }
    for (int round = 0; round < noise_rounds; ++round) {
        Bytes noise(rng() % 300);
        for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
        accepted += check(noise, versions[static_cast<size_t>(round) % versions.size()]);
    }
    return accepted;
}

CMutableTransaction SecondInputWitness()
{
    CMutableTransaction tx;
    tx.vin.emplace_back(COutPoint(uint256S("01"), 0), CScript(), 0xfffffffe);
    tx.vin.emplace_back(COutPoint(uint256S("02"), 7));
    // Only the second input has a witness, so the writer must still put out an empty stack for the
    // first. The empty second item checks that a zero-length item is kept apart from a missing
    // one.
    tx.vin[1].scriptWitness.stack = {{0xaa, 0xbb}, {}};
    const Bytes script = FromHex("76a914" + std::string(40, '1') + "88ac");
    tx.vout.emplace_back(5000, CScript(script.begin(), script.end()));
    tx.nLockTime = 99;
    return tx;
}

std::vector<CTransactionHandle> PublishedTransactions()
{
    const UniValue data = yelt_test::ReadJsonData("bip143.json");
    std::vector<CTransactionHandle> out;
    for (size_t i = 0; i < data["vectors"].size(); ++i) {
        // Nothing catches a failure here, so a vector that does not parse fails the calling test
        // instead of thinning out the seeds.
        CDataStream s(FromHex(data["vectors"][i]["signed_tx"].get_str()), SER_TYPE_NETWORK, kWitnessVersion);
        CTransactionHandle tx;
        CTransaction::ReadRefFromStream(s, tx);
        out.push_back(tx);
    }
    return out;
}

CBlockHeader LinkedHeader()
{
    CBlockHeader h;
    h.nVersion = 0x20000000;
    h.hashPrevBlock = uint256S("1234");
    h.nTime = 1700000000;
    h.nBits = 0x1e0fffff;
    h.nNonce = 3000;
    h.hashOVC = uint256S("abcdef");
    h.cnHeader.major_version = 12;
    h.cnHeader.minor_version = 12;
    h.cnHeader.timestamp = 1700000000;
    h.cnHeader.nonce = 77;
    h.cnHeader.num_txes = 1;
    // The link hash is taken from h as it stands at this point, so the assignment stays after the
    // other fields.
    h.cnHeader.prev_hash = h.GetLinkHash();
    return h;
}

TEST(ReaderFuzzTest, Transactions)
{
    std::vector<Bytes> seeds;
    for (const CTransactionHandle& tx : PublishedTransactions()) seeds.push_back(Write(*tx, kWitnessVersion));
    seeds.push_back(Write(CTransaction(SecondInputWitness()), kWitnessVersion));
    seeds.push_back(FromHex("02000000" "0001" "00" "00" "00000000")); // marked, no inputs
    const size_t accepted = Drive(seeds, {kWitnessVersion, kPlainVersion}, CheckTransaction, 300, 2000);
    // A reader that refused everything would pass all the checks above, so this lower bound shows
    // that the accepting path really ran.
    EXPECT_GE(accepted, seeds.size());
}

TEST(ReaderFuzzTest, Headers)
{
    CBlockHeader big = LinkedHeader();
    big.cnHeader.major_version = 255;
    // The largest 64-bit values have to survive the round trip as well as ordinary ones.
    big.cnHeader.timestamp = UINT64_MAX;
    big.cnHeader.num_txes = UINT64_MAX;
    const std::vector<Bytes> seeds = {Write(CBlockHeader(), kWitnessVersion), Write(LinkedHeader(), kWitnessVersion),
                                      Write(big, kWitnessVersion)};
    const size_t accepted = Drive(seeds, {kWitnessVersion}, CheckHeader, 1500, 500);
    EXPECT_GE(accepted, seeds.size());
}

TEST(ReaderFuzzTest, Blocks)
{
    CBlock block(LinkedHeader());
    block.vtx = PublishedTransactions();
    // Each prefix of a seed is parsed, so the work grows with the square of its length and three
    // transactions keep it small. The data file must hold at least three vectors, since resize
    // would otherwise add empty handles.
    block.vtx.resize(3);
    block.vtx.push_back(MakeTransactionHandle(SecondInputWitness()));
    // An empty transaction has a zero input count where a marker would stand, followed by a zero
    // output count, so it exercises the choice between the two forms inside a block.
    block.vtx.push_back(MakeTransactionHandle(CMutableTransaction()));
    const std::vector<Bytes> seeds = {Write(CBlock(LinkedHeader()), kWitnessVersion), Write(block, kWitnessVersion),
                                      Write(block, kPlainVersion)};
    const size_t accepted = Drive(seeds, {kWitnessVersion, kPlainVersion}, CheckBlock, 600, 300);
    EXPECT_GE(accepted, seeds.size());
}

TEST(ReaderFuzzTest, Locators)
{
    const CBlockLocator locator({uint256S("01"), uint256S("02"), uint256S("03")});
    // Seeds also meet the stream type they were not written for. The hashing form starts 03 01 00
    // 00 00, which a network stream takes as a four-byte version and a count of zero, so it
    // accepts five bytes and leaves the rest.
    const std::vector<Bytes> seeds = {Write(locator, PEER_PROTOCOL_VERSION),
                                      Write(locator, PEER_PROTOCOL_VERSION, SER_TYPE_HASH),
                                      Write(CBlockLocator(), PEER_PROTOCOL_VERSION)};
    // The odd "version" selects a hashing stream in CheckLocator.
    const size_t accepted = Drive(seeds, {0, 1}, CheckLocator, 300, 300);
    EXPECT_GE(accepted, seeds.size());
}

// A reader of a memory-backed C file, the buffer kept alive with it.
class MemoryFile
{
public:
    // The bytes are copied into the member first, because the memory file reads from that storage
    // directly. A temporary may therefore be passed in.
    explicit MemoryFile(const Bytes& bytes) : m_buf(bytes.begin(), bytes.end())
    {
        // fmemopen refuses an empty buffer.
        m_file = bytes.empty() ? std::fopen("/dev/null", "rb") : fmemopen(m_buf.data(), m_buf.size(), "rb");
    }
    // The caller takes over closing the file, but the buffer stays here, so this object has to
    // outlive whatever reads from the returned handle.
    FILE* release()
    {
        FILE* f = m_file;
        m_file = nullptr;
        return f;
    }
    ~MemoryFile()
    {
        if (m_file) std::fclose(m_file);
    }

private:
    // The open file points into this vector, so it must not be resized or reassigned once the
    // constructor is done.
    std::vector<char> m_buf;
    FILE* m_file;
};

TEST(ReaderFuzzTest, FileReadersOnTruncatedData)
{
    CBlock block(LinkedHeader());
    block.vtx = PublishedTransactions();
    const Bytes block_bytes = Write(block, kWitnessVersion);
    const Bytes tx_bytes = Write(*block.vtx[1], kWitnessVersion);

    for (size_t len = 0; len <= block_bytes.size(); ++len) {
        SCOPED_TRACE(len);
        const Bytes cut(block_bytes.begin(), block_bytes.begin() + static_cast<long>(len));
        {
            // Declared before the reader so that it is destroyed after it, and the buffer still
            // exists for as long as the reader does.
            MemoryFile mem(cut);
            CAutoFile file(mem.release(), SER_TYPE_DISK, kWitnessVersion);
            ASSERT_FALSE(file.IsNull());
            CBlock back;
            try {
                file >> back;
                // This line is reached only when nothing was thrown, so it asserts that no shorter
                // prefix passes for a whole block.
                EXPECT_EQ(len, block_bytes.size());
                EXPECT_EQ(ToHex(Write(back, kWitnessVersion)), ToHex(block_bytes));
            } catch (const StreamFailure& e) {
                EXPECT_LT(len, block_bytes.size());
                EXPECT_STREQ(e.what(), "CAutoFile::read: end of file");
            }
        }
        {
            MemoryFile mem(cut);
            CBufferedFile file(mem.release(), 8192, 512, SER_TYPE_DISK, kWitnessVersion);
            CBlock back;
            try {
                file >> back;
                EXPECT_EQ(len, block_bytes.size());
                EXPECT_EQ(ToHex(Write(back, kWitnessVersion)), ToHex(block_bytes));
            } catch (const StreamFailure& e) {
                EXPECT_LT(len, block_bytes.size());
                // The buffered reader reports the end of the data from its refill step, hence a
                // different text from the plain file reader for the same cut.
                EXPECT_STREQ(e.what(), "CBufferedFile::Fill: end of file");
            }
        }
    }
    for (size_t len = 0; len <= tx_bytes.size(); ++len) {
        SCOPED_TRACE(len);
        MemoryFile mem(Bytes(tx_bytes.begin(), tx_bytes.begin() + static_cast<long>(len)));
        CAutoFile file(mem.release(), SER_TYPE_DISK, kWitnessVersion);
        CTransactionHandle tx;
        try {
            CTransaction::ReadRefFromFile(file, tx);
            EXPECT_EQ(len, tx_bytes.size());
            EXPECT_EQ(ToHex(Write(*tx, kWitnessVersion)), ToHex(tx_bytes));
        } catch (const StreamFailure& e) {
            EXPECT_LT(len, tx_bytes.size());
            EXPECT_STREQ(e.what(), "CAutoFile::read: end of file");
            // As with memory streams, a failed read from a file must not leave a transaction in
            // the handle.
            EXPECT_FALSE(tx);
        }
    }
    // The block-file importer reads input lists straight from the buffered file.
    const Bytes inputs = Write(block.vtx[1]->vin, kWitnessVersion);
    MemoryFile mem(inputs);
    CBufferedFile file(mem.release(), 8192, 512, SER_TYPE_DISK, kWitnessVersion);
    std::vector<CTxIn> vin;
    ReadInputs(file, vin);
    EXPECT_EQ(vin, block.vtx[1]->vin);
}

} // namespace

// Compact blocks ("cmpctblock" payloads).
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <primitives/block_encodings.h>
#include <util/version.h>

#include <exception>

using namespace yelt_fuzz;

namespace {

// The bytes the record should write back: everything as read except each
// prefilled transaction, which ExpectedTransactionBytes decides, walked a
// second time with the plain readers.
std::vector<unsigned char> ExpectedCompactBytes(const uint8_t* data, size_t size,
                                                const CBlockHeaderAndShortTxIDs& record)
{
    CDataStream s(data, data + size, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    CBlockHeader header;
    s >> header;
    uint64_t nonce = 0;
    s >> nonce;
    const uint64_t ids = ReadCompactSize(s);
    // Comes before the skip, so the distance below rests on a count the record reader has already
    // taken in.
    FUZZ_CHECK(ids == record.shortTxIds.size());
    // Short ids take six bytes each on the wire, so 3 ids skip 18 bytes. They stay in the expected
    // bytes through the slice taken below.
    s.ignore(static_cast<int>(ids * 6));
    const uint64_t prefilled = ReadCompactSize(s);
    FUZZ_CHECK(prefilled == record.prefilledTxs.size());
    std::vector<unsigned char> expected = Slice(data, 0, size - s.size());
    for (uint64_t i = 0; i < prefilled; ++i) {
        const size_t indexAt = size - s.size();
        // The record must hold the index just as the wire carries it, with no conversion to an
        // absolute position.
        FUZZ_CHECK(ReadCompactSize(s) == record.prefilledTxs[i].index);
        const size_t txAt = size - s.size();
        // The index bytes are copied raw and kept apart from the transaction, whose expected form
        // may differ from what was read.
        const std::vector<unsigned char> index = Slice(data, indexAt, txAt);
        CMutableTransaction tx;
        s >> tx;
        const std::vector<unsigned char> txBytes = ExpectedTransactionBytes(Slice(data, txAt, size - s.size()), tx);
        FUZZ_CHECK(tx.ComputeHash() == record.prefilledTxs[i].tx->GetHash());
        // Index first, then transaction, in wire order.
        expected.insert(expected.end(), index.begin(), index.end());
        expected.insert(expected.end(), txBytes.begin(), txBytes.end());
    }
    return expected;
}

} // namespace

int FuzzCompactBlock(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    CDataStream s(data, data + size, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    CBlockHeaderAndShortTxIDs record;
    try {
        record.ReadFromStream(s);
    } catch (const std::exception&) {
        return 0;
    }
    // Trailing bytes are allowed; the expected bytes are built from the consumed part alone.
    const size_t read = size - s.size();
    // Six bytes fill 48 bits, so the top 16 bits of the 64-bit value must be zero.
    for (uint64_t id : record.shortTxIds) FUZZ_CHECK(id >> 48 == 0);
    FUZZ_CHECK(Serialised(record, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION) == ExpectedCompactBytes(data, read, record));

    // The keys depend on header and nonce alone.
    CBlockHeaderAndShortTxIDs again;
    // Ids and prefilled transactions are left empty on purpose: equal keys then show that they
    // play no part in the derivation.
    again.header = record.header;
    again.nonce = record.nonce;
    again.FillShortIdKeys();
    FUZZ_CHECK(again.shortIdKey0 == record.shortIdKey0 && again.shortIdKey1 == record.shortIdKey1);
    return 0;
}

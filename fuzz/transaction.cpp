// Transactions as peers relay them: read with and without witness data.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <primitives/transaction.h>
#include <util/version.h>

#include <exception>

using namespace yelt_fuzz;

namespace {

// Reads one transaction under the given flags, requires that writing it back gives the expected
// bytes, then checks the hashes and size of the CTransaction built from it.
void ReadOne(const uint8_t* data, size_t size, int flags)
{
    const int version = PEER_PROTOCOL_VERSION | flags;
    CDataStream s(data, data + size, SER_TYPE_NETWORK, version);
    CMutableTransaction mtx;
    try {
        s >> mtx;
    } catch (const std::exception&) {
        // Bytes that do not parse end this pass only; the caller's other pass still runs.
        return;
    }
    // The stream's size is what the read left over, so trailing bytes are allowed: with 100 bytes
    // given and 10 left, the first 90 are compared.
    const std::vector<unsigned char> read = Slice(data, 0, size - s.size());
    const std::vector<unsigned char> written = Serialised(mtx, SER_TYPE_NETWORK, version);
    if (flags & TX_NO_WITNESS_FLAG) {
        FUZZ_CHECK(!mtx.HasWitness());
        FUZZ_CHECK(written == read);
    } else {
        FUZZ_CHECK(written == ExpectedTransactionBytes(read, mtx));
    }

    const CTransaction tx(mtx);
    FUZZ_CHECK(tx.GetHash() == mtx.ComputeHash());
    FUZZ_CHECK(tx.SerializedSizeWithWitness() == Serialised(tx, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION).size());
    // Without witness data the two hashes must be equal.
    FUZZ_CHECK(tx.HasWitness() || tx.WitnessHash() == tx.GetHash());
    try {
        (void)tx.GetValueOut(false);
        (void)tx.GetValueOut(true);
    } catch (const std::runtime_error&) {
        // an output value out of range: refused, as it should be
    }
    (void)tx.ToString();
}

} // namespace

int FuzzTransaction(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    ReadOne(data, size, 0);
    ReadOne(data, size, TX_NO_WITNESS_FLAG);
    return 0;
}

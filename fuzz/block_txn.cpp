// Answers carrying a compact block's missing transactions ("blocktxn").
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <peerlogic/blockencodings.h>
#include <util/version.h>

#include <exception>

using namespace yelt_fuzz;

int FuzzBlockTxn(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    CDataStream s(data, data + size, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    BlockTxnResponse resp;
    try {
        resp.ReadFromStream(s);
    } catch (const std::exception&) {
        return 0;
    }
    for (const CTransactionHandle& tx : resp.txs) {
        FUZZ_CHECK(tx != nullptr);
        // A transaction without inputs is written in the plain form, whose
        // empty input list a reader allowing witness data takes for the
        // marker: it has no round trip to check.
        if (tx->vin.empty()) return 0;
    }
    // What is written back reads back as the same transactions.
    const std::vector<unsigned char> again = Serialised(resp, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    CDataStream s2(again, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    BlockTxnResponse back;
    back.ReadFromStream(s2);
    FUZZ_CHECK(s2.empty() && back.blockhash == resp.blockhash && back.txs.size() == resp.txs.size());
    for (size_t i = 0; i < resp.txs.size(); ++i) {
        FUZZ_CHECK(back.txs[i]->GetHash() == resp.txs[i]->GetHash());
        FUZZ_CHECK(back.txs[i]->WitnessHash() == resp.txs[i]->WitnessHash());
    }
    return 0;
}

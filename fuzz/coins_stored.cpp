// Fuzz target: the readers of coins-database values, a stored coin and a
// key-value record. Whatever they accept must write and read back to the
// same value; anything else must fail as a stream error.
#include <coins/coinstore.h>
#include <coins/yeltcache.h>
#include <primitives/streams.h>
#include <util/amount.h>
#include <util/version.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

int FuzzStoredCoin(const uint8_t* data, size_t size)
{
    // The first byte picks the reader.
    if (size == 0) return 0;
    const bool record = (data[0] & 1) != 0;
    CDataStream s(data + 1, data + size, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    try {
        if (record) {
            CYeltRecord r;
            r.Unserialize(s);
            CDataStream again(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
            r.Serialize(again);
            CYeltRecord back;
            back.Unserialize(again);
            if (back != r || !again.empty()) std::abort();
        } else {
            CUnspentCoin coin;
            ReadStoredCoin(s, coin);
            // Packing is exact for amounts a coin can hold; others never reach the store.
            if (!MoneyRange(coin.out.nValue)) return 0;
            CDataStream again(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
            WriteStoredCoin(again, coin);
            CUnspentCoin back;
            ReadStoredCoin(again, back);
            if (back != coin || !again.empty()) std::abort();
        }
    } catch (const StreamFailure&) {
    }
    return 0;
}

#ifdef YELT_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzStoredCoin(data, size); }
#endif

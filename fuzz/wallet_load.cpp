// Fuzz target: one record of a wallet file as the loader reads it, applied
// to a wallet without storage, and the salvage filters on the same record.
// The first byte is the key's length, then the key, then the value. A key
// record repaired from its secret reads again as it was repaired. The
// filter of -salvagewallet keeps nothing but key material and the HD chain;
// the recovery's keeps nothing the loader does not read.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <primitives/streams.h>
#include <util/version.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>
#include <wallet/walletload.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

CDataStream Stream(const uint8_t* begin, const uint8_t* end)
{
    return CDataStream(reinterpret_cast<const char*>(begin), reinterpret_cast<const char*>(end), SER_TYPE_DISK,
                       CLIENT_VERSION_NUMBER);
}

} // namespace

int FuzzWalletLoad(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    if (size == 0) return 0;
    const size_t keyLength = std::min<size_t>(data[0], size - 1);
    const uint8_t* keyBegin = data + 1;
    const uint8_t* valueBegin = keyBegin + keyLength;
    const uint8_t* end = data + size;

    std::string kind;
    bool read = false;
    {
        CWallet wallet;
        CDataStream key = Stream(keyBegin, valueBegin);
        CDataStream value = Stream(valueBegin, end);
        WalletLoadTally tally;
        std::string error;
        std::lock_guard<WalletStateMutex> lock(wallet.cs_walletState);
        try {
            read = ReadWalletRecord(wallet, key, value, tally, kind, error);
        } catch (const std::exception&) {
            // A load turns what a record's load raises into a damaged-file status.
        }
        // A record repaired from its secret reads as it is, with nothing left to repair.
        for (const RepairedKeyRecord& repair : tally.vRepairedKeys) {
            CWallet again;
            CDataStream repairedKey(repair.key.data(), repair.key.data() + repair.key.size(), SER_TYPE_DISK,
                                    CLIENT_VERSION_NUMBER);
            CDataStream repairedValue(repair.value.data(), repair.value.data() + repair.value.size(), SER_TYPE_DISK,
                                      CLIENT_VERSION_NUMBER);
            WalletLoadTally second;
            std::string againKind;
            std::string againError;
            std::lock_guard<WalletStateMutex> againLock(again.cs_walletState);
            FUZZ_CHECK(ReadWalletRecord(again, repairedKey, repairedValue, second, againKind, againError));
            FUZZ_CHECK(second.vRepairedKeys.empty());
        }
    }
    {
        CWalletSalvage salvage;
        CDataStream key = Stream(keyBegin, valueBegin);
        CDataStream value = Stream(valueBegin, end);
        const bool kept = CWalletDB::KeepKeyRecordsFilter(&salvage, key, value);
        FUZZ_CHECK(!kept || IsKeyRecordKind(kind) || kind == walletrecord::HDCHAIN);
    }
    {
        // The recovery keeps only what the loader reads.
        CWalletSalvage salvage;
        CDataStream key = Stream(keyBegin, valueBegin);
        CDataStream value = Stream(valueBegin, end);
        const bool kept = CWalletDB::KeepReadableRecordsFilter(&salvage, key, value);
        FUZZ_CHECK(!kept || read);
        FUZZ_CHECK(salvage.Kept().size() + salvage.Unreadable().size() + salvage.LeftOut().size() == 1);
    }
    return 0;
}

// Wallet files written record by record for the loading tests: typed or raw
// records, and the records of a file that holds every kind a load reads.
#ifndef YELT_TESTS_WALLET_LOAD_TEST_UTIL_H
#define YELT_TESTS_WALLET_LOAD_TEST_UTIL_H

#include <primitives/transaction.h>
#include <script/key.h>
#include <script/script.h>
#include <util/version.h>
#include <wallet/keymeta.h>
#include <wallet/keypool.h>
#include <wallet/storage/db.h>
#include <wallet/walletdb.h>
#include <wallet/wallettx.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace wallet_test {

/** Bytes written as they are, with no length in front. */
struct RawBytes {
    std::string bytes;
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        s.write(bytes.data(), bytes.size());
    }
};

template <typename K, typename V>
void PutRecord(CWalletDBFile& file, const K& key, const V& value)
{
    CDB db(file, "cr+");
    ASSERT_TRUE(db.Write(key, value)) << "write failed";
}

template <typename K>
void EraseRecord(CWalletDBFile& file, const K& key)
{
    CDB db(file, "r+");
    ASSERT_TRUE(db.Erase(key));
}

inline CKey NewKey()
{
    CKey key;
    key.GenerateRandom(true);
    return key;
}

/** A transaction spending an outpoint of tag, paying 1000 + tag to OP_1. */
inline CTransactionHandle SimpleTx(uint8_t tag)
{
    CMutableTransaction mtx;
    uint256 prev;
    prev.begin()[0] = tag;
    prev.begin()[1] = 0x77;
    mtx.vin.emplace_back(COutPoint(prev, 0));
    mtx.vout.emplace_back(1000 + tag, CScript() << OP_1);
    return MakeTransactionHandle(std::move(mtx));
}

inline CWalletTx StoredTx(uint8_t tag, int64_t orderPos)
{
    CWalletTx wtx(nullptr, SimpleTx(tag));
    wtx.nOrderPosition = orderPos;
    wtx.nReceivedTime = 1500000000 + tag;
    return wtx;
}

/** The "key" record of key: the DER key and its check hash (or a null one). */
inline void PutPlainKey(CWalletDBFile& file, const CKey& key, bool withHash = true)
{
    CPrivateKeyRecord record;
    record.vchPrivKey = key.ExportDer();
    if (withHash) record.checkHash = PrivateKeyCheckHash(key.DerivePubKey(), record.vchPrivKey);
    PutRecord(file, std::make_pair(walletrecord::KEY, key.DerivePubKey()), record);
}

} // namespace wallet_test

#endif // YELT_TESTS_WALLET_LOAD_TEST_UTIL_H

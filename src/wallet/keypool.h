// The key pool's stored entry: the value of a "pool" record, keyed by its
// pool index.
//
// A plain value; its owner locks it.
#ifndef YELT_WALLET_KEYPOOL_H
#define YELT_WALLET_KEYPOOL_H

#include <script/pubkey.h>
#include <util/serialize.h>
#include <util/utiltime.h>
#include <wallet/keymeta.h>

#include <cstdint>

class CKeyPoolEntry
{
public:
    /** Seconds since 1970 when the entry was made. */
    int64_t nPoolTime;
    /** The pool key; its private key is in the key store. */
    CPubKey vchPubKey;
    /** The key belongs to the internal (change) chain. */
    bool fIsInternal;

    /** Now, an invalid key, external. */
    CKeyPoolEntry() : nPoolTime(CurrentTimeSeconds()), fIsInternal(false) {}
    CKeyPoolEntry(const CPubKey& pubkey, bool internal)
        : nPoolTime(CurrentTimeSeconds()), vchPubKey(pubkey), fIsInternal(internal)
    {
    }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        WriteRecordStamp(s);
        ::Serialize(s, nPoolTime);
        ::Serialize(s, vchPubKey);
        ::Serialize(s, fIsInternal);
    }
    /** The internal flag is optional: a value that ends before it is external. */
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        SkipRecordStamp(s);
        ::Unserialize(s, nPoolTime);
        ::Unserialize(s, vchPubKey);
        fIsInternal = false;
        if (!s.empty()) {
            uint8_t flag;
            ::Unserialize(s, flag);
            fIsInternal = flag != 0;
        }
    }
};

#endif // YELT_WALLET_KEYPOOL_H

// Key bookkeeping the wallet file stores: a key's or watched script's birth
// metadata ("keymeta", "watchmeta"), the HD chain state ("hdchain") and the
// legacy key form of old files ("wkey", read only).
//
// Plain values; their owner locks them.
#ifndef YELT_WALLET_KEYMETA_H
#define YELT_WALLET_KEYMETA_H

#include <script/key.h>
#include <script/pubkey.h>
#include <util/serialize.h>
#include <util/uint256.h>
#include <util/utiltime.h>
#include <util/version.h>

#include <cstdint>
#include <string>

/** The version stamp some record values begin with; readers skip it. */
template <typename Stream>
void WriteRecordStamp(Stream& s)
{
    ::Serialize(s, static_cast<int32_t>(CLIENT_VERSION_NUMBER));
}
template <typename Stream>
void SkipRecordStamp(Stream& s)
{
    int32_t stamp;
    ::Unserialize(s, stamp);
}

/** Creation time and HD origin of a key or of a watched script. */
class CKeyBirthMetadata
{
public:
    /** The version from which the HD path and seed id are stored. */
    static constexpr int32_t VERSION_WITH_HD_DATA = 10;

    int32_t nMetaVersion = VERSION_WITH_HD_DATA;
    /** Seconds since 1970; 0 when no time was recorded. */
    int64_t nBirthTime = 0;
    /** "m", "m/0'/0'/<n>'" or "m/0'/1'/<n>'"; empty for a key not derived. */
    std::string strHdKeyPath;
    /** The HD master key the key comes from (its own id for the master). */
    CKeyID hdSeedKeyId;

    CKeyBirthMetadata() = default;
    explicit CKeyBirthMetadata(int64_t birthTime) : nBirthTime(birthTime) {}

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, nMetaVersion);
        ::Serialize(s, nBirthTime);
        if (nMetaVersion >= VERSION_WITH_HD_DATA) {
            ::Serialize(s, strHdKeyPath);
            ::Serialize(s, hdSeedKeyId);
        }
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        strHdKeyPath.clear();
        hdSeedKeyId = CKeyID();
        ::Unserialize(s, nMetaVersion);
        ::Unserialize(s, nBirthTime);
        if (nMetaVersion >= VERSION_WITH_HD_DATA) {
            ::Unserialize(s, strHdKeyPath);
            ::Unserialize(s, hdSeedKeyId);
        }
    }
};

/** The wallet's HD chain: the master key and the next child of each chain. */
class CHDChainState
{
public:
    /** External chain only. */
    static constexpr int32_t VERSION_BASE = 1;
    /** External and internal (change) chains. */
    static constexpr int32_t VERSION_SPLIT = 2;

    uint32_t nExternalChildIndex = 0;
    uint32_t nInternalChildIndex = 0;
    /** Null: the wallet is not HD. */
    CKeyID masterKeyId;
    int32_t nChainVersion = VERSION_SPLIT;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, nChainVersion);
        ::Serialize(s, nExternalChildIndex);
        ::Serialize(s, masterKeyId);
        if (nChainVersion >= VERSION_SPLIT) ::Serialize(s, nInternalChildIndex);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        *this = CHDChainState();
        ::Unserialize(s, nChainVersion);
        ::Unserialize(s, nExternalChildIndex);
        ::Unserialize(s, masterKeyId);
        if (nChainVersion >= VERSION_SPLIT) ::Unserialize(s, nInternalChildIndex);
    }
};

/**
 * Reads a DER private key into locked memory. Its length is checked first:
 * no valid key is longer than CKey::PRIVATE_KEY_SIZE, and locked memory
 * cannot hold an arbitrary claimed length, so a longer one is a stream
 * error ("private key too long") before anything is allocated.
 */
template <typename Stream>
void ReadPrivateKey(Stream& s, CPrivKey& key)
{
    const uint64_t n = ReadCompactSize(s);
    if (n > CKey::PRIVATE_KEY_SIZE) throw StreamFailure("private key too long");
    key.resize(n);
    if (n != 0) s.read(reinterpret_cast<char*>(key.data()), n);
}

/**
 * The value of a "key" record: the DER private key and the double SHA-256
 * of the public key's bytes followed by it. Old values end after the key;
 * the hash then reads as null.
 */
class CPrivateKeyRecord
{
public:
    CPrivKey vchPrivKey;
    uint256 checkHash;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, vchPrivKey);
        ::Serialize(s, checkHash);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ReadPrivateKey(s, vchPrivKey);
        checkHash = uint256();
        if (!s.empty()) ::Unserialize(s, checkHash);
    }
};

/** The most a legacy key's comment may hold when read. */
static constexpr size_t MAX_LEGACY_COMMENT_BYTES = 65536;

/** A private key in the form of old files ("wkey"); read, never written by the wallet. */
class CLegacyWalletKey
{
public:
    CPrivKey vchPrivKey;
    int64_t nTimeCreated = 0;
    int64_t nTimeExpires = 0;
    std::string strComment;

    /** The creation time is now when expires is not 0, else 0. */
    explicit CLegacyWalletKey(int64_t expires = 0)
        : nTimeCreated(expires != 0 ? CurrentTimeSeconds() : 0), nTimeExpires(expires)
    {
    }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        WriteRecordStamp(s);
        ::Serialize(s, vchPrivKey);
        ::Serialize(s, nTimeCreated);
        ::Serialize(s, nTimeExpires);
        ::Serialize(s, strComment);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        SkipRecordStamp(s);
        ReadPrivateKey(s, vchPrivKey);
        ::Unserialize(s, nTimeCreated);
        ::Unserialize(s, nTimeExpires);
        ReadLimitedString(s, strComment, MAX_LEGACY_COMMENT_BYTES);
    }
};

#endif // YELT_WALLET_KEYMETA_H

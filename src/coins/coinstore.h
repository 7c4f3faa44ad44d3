// The stored form of a coin (coins database values): VarInt(height * 2 +
// coinbase flag), then the compact output form of primitives/compressor.h.
//
// Thread-safety: plain functions over caller-owned values.
#ifndef YELT_COINS_COINSTORE_H
#define YELT_COINS_COINSTORE_H

#include <coins/coins.h>
#include <primitives/compressor.h>
#include <primitives/streams.h>

#include <cassert>
#include <cstdint>

/**
 * Installs the key code's point check and decompressor into the compact
 * script form. Idempotent; the coin readers and writers call it themselves.
 */
void InstallCoinKeyHooks();

/** Writes the stored form of an unspent coin. REQUIRES: !coin.IsSpent(). */
template <typename Stream>
void WriteStoredCoin(Stream& s, const CUnspentCoin& coin)
{
    assert(!coin.IsSpent());
    InstallCoinKeyHooks();
    WriteVarInt(s, coin.HeightCode());
    WriteCompressedOutput(s, coin.out.nValue, coin.out.scriptPubKey);
}

/** Reads a stored coin. Throws StreamFailure on short or malformed data. */
void ReadStoredCoin(CDataStream& s, CUnspentCoin& coin);

/** A stored-form view of a coin, for the serialisation framework. */
class CCompressedCoin
{
public:
    explicit CCompressedCoin(CUnspentCoin& coin) : m_coin(coin) {}

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        WriteStoredCoin(s, m_coin);
    }
    void Unserialize(CDataStream& s) { ReadStoredCoin(s, m_coin); }

private:
    CUnspentCoin& m_coin;
};

#endif // YELT_COINS_COINSTORE_H

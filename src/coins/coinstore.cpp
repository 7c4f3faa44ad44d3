#include <coins/coinstore.h>

#include <script/pubkey.h>

#include <mutex>

namespace {

bool CheckUncompressedPoint(const unsigned char* in65)
{
    return CPubKey(in65, in65 + CPubKey::PUBLIC_KEY_SIZE).IsValidPoint();
}

} // namespace

void InstallCoinKeyHooks()
{
    static std::once_flag once;
    std::call_once(once, [] {
        SetPubKeyPointChecker(&CheckUncompressedPoint);
        SetPubKeyDecompressor(&DecompressPubKeyPoint);
    });
}

void ReadStoredCoin(CDataStream& s, CUnspentCoin& coin)
{
    InstallCoinKeyHooks();
    const uint32_t code = ReadVarInt<uint32_t>(s);
    coin.nHeight = code >> 1;
    coin.fCoinBase = code & 1;
    ReadCompressedOutput(s, coin.out.nValue, coin.out.scriptPubKey);
}

// Fuzz target: the readers of the wallet file's record values, as a damaged
// or hostile file may hold them: key metadata, the HD chain, a key-pool
// entry, a master key, an account's key, an accounting entry, a wallet
// transaction, a legacy key and a plain key's value. The first byte picks
// the reader. Whatever a reader accepts, written out and read back, must
// write out the same bytes again; anything else must fail as a stream error.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <primitives/streams.h>
#include <util/version.h>
#include <wallet/accounts.h>
#include <wallet/crypter.h>
#include <wallet/keymeta.h>
#include <wallet/keypool.h>
#include <wallet/wallettx.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace {

template <typename T>
std::string Encode(const T& obj)
{
    CDataStream s(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    s << obj;
    return s.str();
}

template <typename T>
T Decode(const std::string& bytes)
{
    CDataStream s(bytes.data(), bytes.data() + bytes.size(), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    T obj;
    s >> obj;
    return obj;
}

// Read once, the value's encoding reads back to the same encoding.
template <typename T>
void RoundTrip(CDataStream& s, bool (*comparable)(const T&) = nullptr)
{
    T obj;
    s >> obj;
    if (comparable != nullptr && !comparable(obj)) return;
    const std::string once = Encode(obj);
    FUZZ_CHECK(Encode(Decode<T>(once)) == once);
}

// A transaction without inputs has no form of its own: its empty input
// list reads back as the witness marker.
bool HasInputs(const CWalletTx& wtx) { return !wtx.tx->vin.empty(); }

// A stored comment may grow by its order position's text ("n" = "" is
// written back as "0"), so one at the length limit may not read back.
bool CommentBelowLimit(const CAccountEntry& entry)
{
    return entry.PackedComment().size() < MAX_ACCOUNT_TEXT_BYTES;
}

} // namespace

int FuzzWalletRecords(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    if (size == 0) return 0;
    CDataStream s(data + 1, data + size, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    try {
        switch (data[0] % 9) {
        case 0:
            RoundTrip<CKeyBirthMetadata>(s);
            break;
        case 1:
            RoundTrip<CHDChainState>(s);
            break;
        case 2:
            RoundTrip<CKeyPoolEntry>(s);
            break;
        case 3:
            RoundTrip<CMasterKey>(s);
            break;
        case 4:
            RoundTrip<CAccountRecord>(s);
            break;
        case 5:
            RoundTrip<CAccountEntry>(s, &CommentBelowLimit);
            break;
        case 6:
            RoundTrip<CWalletTx>(s, &HasInputs);
            break;
        case 7:
            RoundTrip<CLegacyWalletKey>(s);
            break;
        default:
            RoundTrip<CPrivateKeyRecord>(s);
            break;
        }
    } catch (const StreamFailure&) {
    }
    return 0;
}

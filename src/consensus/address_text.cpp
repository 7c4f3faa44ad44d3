/*
 * Converts between text and the typed values behind it by matching or prepending the prefixes in a
 * network's parameters. Parsing an address tries base58check first, telling destination types
 * apart by prefix and exact length, and then hands the text to the bech32 parser. Formatting goes
 * the other way, with a visitor choosing the codec by destination type. The forms without
 * parameters fetch the selected network's and delegate.
 */
#include <consensus/address_text.h>

#include <compat/assertions.h>
#include <script/bech32.h>

#include <algorithm>

namespace {

constexpr size_t kHashBytes = 20;
constexpr unsigned char kCompressedFlag = 0x01;

// The data is prefix followed by exactly kHashBytes bytes.
bool HasPrefixAndHash(const std::vector<unsigned char>& data, const std::vector<unsigned char>& prefix)
{
    // The size is compared first, so std::equal cannot read past the end of data. A one-byte
    // prefix needs 21 bytes in all.
    return data.size() == prefix.size() + kHashBytes && std::equal(prefix.begin(), prefix.end(), data.begin());
}

// Call only after HasPrefixAndHash has accepted data with this prefix: the copy runs to the end of
// data and relies on exactly kHashBytes bytes being left for id.
Blob160 HashAfter(const std::vector<unsigned char>& data, size_t prefixLength)
{
    Blob160 id;
    std::copy(data.begin() + static_cast<std::ptrdiff_t>(prefixLength), data.end(), id.begin());
    return id;
}

std::string Base58Hash(const std::vector<unsigned char>& prefix, const Blob160& id)
{
    std::vector<unsigned char> data(prefix);
    data.insert(data.end(), id.begin(), id.end());
    return EncodeBase58WithChecksum(data);
}

// One overload for each kind of destination. It holds params by reference, so it must not outlive
// them; FormatAddressForNetwork uses it only as a temporary.
struct AddressTextVisitor {
    const CChainParams& params;

    std::string operator()(const CNoDestination&) const { return std::string(); }
    std::string operator()(const CKeyID& id) const { return Base58Hash(params.AddressPrefix(PREFIX_KEY_HASH), id); }
    std::string operator()(const CScriptID& id) const
    {
        return Base58Hash(params.AddressPrefix(PREFIX_SCRIPT_HASH), id);
    }
    std::string operator()(const WitnessV0KeyHash& id) const { return Witness(id); }
    std::string operator()(const WitnessV0ScriptHash& id) const { return Witness(id); }
    std::string operator()(const WitnessUnknown& id) const { return Witness(id); }

    std::string Witness(const CTxDestination& destination) const
    {
        return FormatWitnessAddress(params.Bech32Prefix(), destination);
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Private-key text

void CBase58Secret::SetKey(const CKey& key)
{
    assert(key.IsValid());
    SetPayload(GetGlobalChainParams().AddressPrefix(PREFIX_PRIVATE_KEY), key.begin(), key.size());
    // The flag goes after the secret, so a compressed key has 33 data bytes and an uncompressed
    // one 32.
    if (key.IsCompressed()) vchData.push_back(kCompressedFlag);
}

CKey CBase58Secret::GetKey() const
{
    CKey key;
    if (vchData.size() < 32) return key;
    // Looser than IsValid: 33 bytes ending in 0x02 still yield an uncompressed key here, while
    // IsValid rejects them. Callers that need the strict form check IsValid first.
    const bool compressed = vchData.size() > 32 && vchData[32] == kCompressedFlag;
    key.Set(vchData.begin(), vchData.begin() + 32, compressed);
    return key;
}

bool CBase58Secret::IsValid() const
{
    const bool length_ok = vchData.size() == 32 || (vchData.size() == 33 && vchData[32] == kCompressedFlag);
    return length_ok && vchVersion == GetGlobalChainParams().AddressPrefix(PREFIX_PRIVATE_KEY);
}

bool CBase58Secret::SetString(const std::string& text)
{
    // IsValid runs only on text that decoded. Its failure does not undo the decoding, so the
    // result has to be checked before the object is used.
    return CBase58Payload::SetString(text, 1) && IsValid();
}

// ---------------------------------------------------------------------------
// Addresses

CTxDestination ParseAddressForNetwork(const std::string& text, const CChainParams& params)
{
    std::vector<unsigned char> data;
    if (DecodeBase58WithChecksum(text, data)) {
        const std::vector<unsigned char>& key_prefix = params.AddressPrefix(PREFIX_KEY_HASH);
        if (HasPrefixAndHash(data, key_prefix)) return CKeyID(HashAfter(data, key_prefix.size()));
        // Both prefixes give the same CScriptID, so an address typed with the alternative one is
        // formatted back with PREFIX_SCRIPT_HASH.
        for (const AddressPrefixKind kind : {PREFIX_SCRIPT_HASH_ALT, PREFIX_SCRIPT_HASH}) {
            const std::vector<unsigned char>& prefix = params.AddressPrefix(kind);
            if (HasPrefixAndHash(data, prefix)) return CScriptID(HashAfter(data, prefix.size()));
        }
    }
    // Also reached when the base58 text decoded but matched no prefix or had the wrong length.
    return ParseWitnessAddress(params.Bech32Prefix(), text);
}

CTxDestination ParseAddress(const std::string& text) { return ParseAddressForNetwork(text, GetGlobalChainParams()); }

std::string FormatAddressForNetwork(const CTxDestination& destination, const CChainParams& params)
{
    return std::visit(AddressTextVisitor{params}, destination);
}

std::string FormatAddressForSelectedNetwork(const CTxDestination& destination)
{
    return FormatAddressForNetwork(destination, GetGlobalChainParams());
}

bool IsValidAddressStringForNetwork(const std::string& text, const CChainParams& params)
{
    // Validity is the parse itself, so this check cannot disagree with ParseAddressForNetwork.
    return !std::holds_alternative<CNoDestination>(ParseAddressForNetwork(text, params));
}

bool IsValidAddressString(const std::string& text)
{
    return IsValidAddressStringForNetwork(text, GetGlobalChainParams());
}

// ---------------------------------------------------------------------------
// Namespace ids

bool ParseNamespaceId(const std::string& text, const CChainParams& params, std::vector<unsigned char>& out)
{
    if (!DecodeBase58WithChecksum(text, out)) return false;
    // On success out still begins with the prefix; the 20 id bytes follow it.
    return HasPrefixAndHash(out, params.AddressPrefix(PREFIX_NAMESPACE_ID));
}

/*
 * Turns option text into address types and back through one set of three names, and derives from a
 * public key the destination for each type, both witness forms being built from the key's id.
 */
#include <wallet/addresstype.h>

#include <compat/assertions.h>

namespace {

const std::string NAME_LEGACY = "legacy";
const std::string NAME_P2SH_SEGWIT = "p2sh-segwit";
const std::string NAME_BECH32 = "bech32";

} // namespace

// Callers must test for ADDRESS_TYPE_NONE before passing the result on, since both
// FormatAddressType and GetDestinationForPubKey assert on it.
AddressType ParseAddressType(const std::string& text, AddressType def)
{
    if (text.empty()) return def;
    if (text == NAME_LEGACY) return ADDRESS_TYPE_LEGACY;
    if (text == NAME_P2SH_SEGWIT) return ADDRESS_TYPE_P2SH_SEGWIT;
    if (text == NAME_BECH32) return ADDRESS_TYPE_BECH32;
    return ADDRESS_TYPE_NONE;
}

const std::string& FormatAddressType(AddressType type)
{
    switch (type) {
    case ADDRESS_TYPE_LEGACY:
        return NAME_LEGACY;
    case ADDRESS_TYPE_P2SH_SEGWIT:
        return NAME_P2SH_SEGWIT;
    case ADDRESS_TYPE_BECH32:
        return NAME_BECH32;
    case ADDRESS_TYPE_NONE:
        break;
    }
    assert(!"FormatAddressType of an unknown type");
    return NAME_LEGACY;
}

CScript KeyWitnessProgram(const CPubKey& key) { return BuildDestinationScript(WitnessV0KeyHash(key.GetKeyId())); }

CTxDestination GetDestinationForPubKey(const CPubKey& key, AddressType type)
{
    assert(type != ADDRESS_TYPE_NONE);
    // An uncompressed key falls back to its id whatever type was asked for, because standard
    // version-0 witness spends take compressed keys only.
    if (type == ADDRESS_TYPE_LEGACY || !key.IsCompressed()) return key.GetKeyId();
    if (type == ADDRESS_TYPE_P2SH_SEGWIT) return CScriptID(KeyWitnessProgram(key));
    return WitnessV0KeyHash(key.GetKeyId());
}

std::vector<CTxDestination> GetAllDestinationsForPubKey(const CPubKey& key)
{
    if (!key.IsCompressed()) return {key.GetKeyId()};
    return {key.GetKeyId(), CScriptID(KeyWitnessProgram(key)), WitnessV0KeyHash(key.GetKeyId())};
}

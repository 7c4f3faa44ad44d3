// The text users type and copy, with the version bytes and the bech32 part
// of a network's chain parameters: addresses of destinations, private keys
// and key-value namespace ids. The codecs themselves are script/base58 and
// script/bech32.
//
// Parsers report failure by false or CNoDestination; nothing here throws.
// The forms without a parameters argument use the selected network
// (GetGlobalChainParams), which must have been selected.
//
// Thread-safety: the functions share nothing; CBase58Secret is a plain value.
#ifndef YELT_CONSENSUS_ADDRESS_TEXT_H
#define YELT_CONSENSUS_ADDRESS_TEXT_H

#include <consensus/chainparams.h>
#include <script/base58.h>
#include <script/key.h>
#include <script/standard.h>

#include <string>
#include <vector>

/**
 * Private-key text: the network's one-byte PREFIX_PRIVATE_KEY, the 32 secret
 * bytes, and 0x01 when the key is compressed.
 */
class CBase58Secret : public CBase58Payload
{
public:
    /** Takes a valid key (an invalid one is a caller error) for the selected network. */
    void SetKey(const CKey& key);
    /**
     * The key of the data: the first 32 bytes, compressed when a 33rd byte
     * is 1. Invalid when the curve rejects the secret or the data holds
     * fewer than 32 bytes.
     */
    CKey GetKey() const;
    /** 32 data bytes, or 33 ending in 0x01, under the selected network's prefix. */
    [[nodiscard]] bool IsValid() const;
    /** SetString with one version byte, then IsValid. */
    [[nodiscard]] bool SetString(const std::string& text);
};

/**
 * The destination of address text on the given network: base58check of a
 * key hash or a script hash (either script-hash prefix) with 20 bytes, or a
 * bech32 witness address with the network's hrp. CNoDestination otherwise.
 */
CTxDestination ParseAddressForNetwork(const std::string& text, const CChainParams& params);
CTxDestination ParseAddress(const std::string& text);

/**
 * The address text of a destination on the given network: base58check for
 * key and script hashes (the script-hash prefix that is written, never the
 * alternative), bech32 for witness destinations. Empty for CNoDestination
 * and for a WitnessUnknown outside versions 1..16 and lengths 2..40.
 */
std::string FormatAddressForNetwork(const CTxDestination& destination, const CChainParams& params);

/**
 * FormatAddressForNetwork on the selected network: the formatter that
 * start-up installs behind FormatAddress (SetFormatAddressHook).
 */
std::string FormatAddressForSelectedNetwork(const CTxDestination& destination);

/** The text parses to a destination (not CNoDestination). */
[[nodiscard]] bool IsValidAddressStringForNetwork(const std::string& text, const CChainParams& params);
[[nodiscard]] bool IsValidAddressString(const std::string& text);

/**
 * Decodes a namespace id (base58check) into out. True exactly when out is
 * PREFIX_NAMESPACE_ID followed by 20 bytes. When the text does not decode
 * out is empty; on a prefix or length mismatch out keeps the decoded bytes.
 * Ids are printed with EncodeBase58WithChecksum.
 */
[[nodiscard]] bool ParseNamespaceId(const std::string& text, const CChainParams& params,
                                    std::vector<unsigned char>& out);

#endif // YELT_CONSENSUS_ADDRESS_TEXT_H

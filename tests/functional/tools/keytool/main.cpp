// yelt_keytool <64 hex digits of a secret>
// Prints, one "name value" pair per line, for the regression-test network:
// the private-key text (compressed), the key-hash address, the compressed
// public key and the key-hash output script.
#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <script/key.h>
#include <script/pubkey.h>
#include <script/standard.h>
#include <util/chainparamsbase.h>
#include <util/random.h>
#include <util/strencodings.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2 || std::string(argv[1]).size() != 64 || !IsHexString(argv[1])) {
        std::fprintf(stderr, "usage: yelt_keytool <64 hex digits>\n");
        return 2;
    }
    DetectRdRand();
    CreateSigningContext();
    AcquireSecp256k1VerifyContext();
    SelectChainParams(CHAIN_NAME_REGTEST);

    const std::vector<unsigned char> secret = DecodeHexString(argv[1]);
    CKey key;
    key.Set(secret.begin(), secret.end(), true);
    if (!key.IsValid()) {
        std::fprintf(stderr, "secret outside the curve's range\n");
        return 1;
    }
    const CPubKey pub = key.DerivePubKey();
    CBase58Secret text;
    text.SetKey(key);
    const CScript script = BuildDestinationScript(pub.GetKeyId());
    std::printf("wif %s\n", text.ToString().c_str());
    std::printf("address %s\n", FormatAddressForSelectedNetwork(pub.GetKeyId()).c_str());
    std::printf("pubkey %s\n", HexEncode(pub.begin(), pub.end()).c_str());
    std::printf("script %s\n", HexEncode(script.begin(), script.end()).c_str());
    ReleaseSecp256k1VerifyContext();
    ReleaseSigningContext();
    return 0;
}

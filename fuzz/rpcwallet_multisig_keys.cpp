// The reader of addmultisigaddress's keys and the redeem script built from
// them: the input is the JSON array of the command's parameters (required
// count, keys), the keys read against a key store that holds two known
// keys. A key it takes is a full public key, the one its hex spells or the
// one the store holds for its address, and a script built from the keys
// keeps to the limits and names them in order.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <consensus/address_text.h>
#include <rpcnode/misc.h>
#include <rpcwallet/command_args.h>
#include <script/keystore.h>
#include <util/strencodings.h>

#include <univalue.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace yelt_fuzz;

namespace {

// The store the addresses are looked up in: the keys of the secrets 0x11... and 0x22....
const CBasicKeyStore& KnownKeys()
{
    static const CBasicKeyStore* store = [] {
        auto* s = new CBasicKeyStore();
        for (const unsigned char byte : {0x11, 0x22}) {
            const std::vector<unsigned char> secret(32, byte);
            CKey key;
            key.Set(secret.begin(), secret.end(), true);
            s->AddKeyPubKey(key, key.DerivePubKey());
        }
        return s;
    }();
    return *store;
}

void ExpectCode(const UniValue& error)
{
    const int code = error["code"].get_int();
    FUZZ_CHECK(code == -5 || code == -8 || code == -32603);
    FUZZ_CHECK(!error["message"].get_str().empty());
}

} // namespace

int FuzzRpcWalletMultisigKeys(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    UniValue params;
    if (!params.read(std::string(reinterpret_cast<const char*>(data), size)) || !params.isArray()) return 0;
    if (params.size() < 2) return 0;
    std::vector<CPubKey> keys;
    try {
        keys = ReadMultisigKeys(KnownKeys(), params[1]);
    } catch (const UniValue& error) {
        ExpectCode(error);
        return 0;
    } catch (const std::runtime_error&) {
        return 0;
    }
    FUZZ_CHECK(keys.size() == params[1].size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const CPubKey& key = keys[i];
        FUZZ_CHECK(key.IsValidPoint());
        const std::string& text = params[1][i].get_str();
        if (IsHexString(text) && (text.size() == 66 || text.size() == 130)) {
            std::string lower = text;
            for (char& c : lower) c = (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
            FUZZ_CHECK(HexEncode(key.begin(), key.end()) == lower);
        } else {
            CPubKey stored;
            FUZZ_CHECK(KnownKeys().FindPubKey(key.GetKeyId(), stored) && stored == key);
        }
    }

    if (!params[0].isNum()) return 0;
    int required = 0;
    try {
        required = params[0].get_int();
    } catch (const std::runtime_error&) {
        return 0;
    }
    try {
        const CScript script = BuildMultisigRedeemScript(required, keys);
        FUZZ_CHECK(required >= 1 && static_cast<size_t>(required) <= keys.size() && keys.size() <= 16);
        FUZZ_CHECK(script.size() <= 3072);
        // The standard form: OP_m, each key pushed whole in order, OP_n, OP_CHECKMULTISIG.
        std::vector<unsigned char> expected{static_cast<unsigned char>(0x50 + required)};
        for (const CPubKey& key : keys) {
            expected.push_back(static_cast<unsigned char>(key.size()));
            expected.insert(expected.end(), key.begin(), key.end());
        }
        expected.push_back(static_cast<unsigned char>(0x50 + keys.size()));
        expected.push_back(0xae);
        FUZZ_CHECK(std::vector<unsigned char>(script.begin(), script.end()) == expected);
    } catch (const UniValue& error) {
        ExpectCode(error);
        FUZZ_CHECK(required < 1 || static_cast<size_t>(required) > keys.size() || keys.size() > 16);
    }
    return 0;
}

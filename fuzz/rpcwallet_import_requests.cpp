// The reader of importmulti's requests: the input is the JSON array of the
// command's first parameter, each element read as importmulti reads it
// before it imports anything (its timestamp, its members, its private-key
// texts). What the reader takes is a script the wallet could watch: the
// decoded hex under "internal", else the output script of a valid address,
// and none of the combinations the command refuses.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <consensus/address_text.h>
#include <rpcwallet/command_args.h>
#include <rpcwallet/import_commands.h>
#include <util/strencodings.h>

#include <univalue.h>

#include <stdexcept>
#include <string>

using namespace yelt_fuzz;

namespace {

void ExpectCode(const UniValue& error, bool timestamp)
{
    const int code = error["code"].get_int();
    FUZZ_CHECK(timestamp ? code == -3 : (code == -5 || code == -8));
    FUZZ_CHECK(!error["message"].get_str().empty());
}

} // namespace

int FuzzRpcWalletImportRequests(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    UniValue requests;
    if (!requests.read(std::string(reinterpret_cast<const char*>(data), size)) || !requests.isArray()) return 0;
    const int64_t now = 1500000000;
    for (const UniValue& request : requests.getValues()) {
        try {
            const int64_t timestamp = ReadImportTimestamp(request, now);
            const UniValue& field = request["timestamp"];
            FUZZ_CHECK(field.isNum() ? timestamp == field.get_int64() : (field.get_str() == "now" && timestamp == now));
        } catch (const UniValue& error) {
            ExpectCode(error, true);
        } catch (const std::runtime_error&) {
        }

        try {
            const MultiImportRequest r = ReadMultiImportRequest(request);
            const UniValue& field = request["scriptPubKey"];
            FUZZ_CHECK(r.isHexScript == field.isStr());
            if (r.isHexScript) {
                FUZZ_CHECK(r.internal);
                FUZZ_CHECK(!IsDestinationValid(r.destination));
                const std::vector<unsigned char> bytes = DecodeHexString(field.get_str());
                FUZZ_CHECK(!bytes.empty() && std::vector<unsigned char>(r.script.begin(), r.script.end()) == bytes);
            } else {
                FUZZ_CHECK(IsDestinationValid(r.destination));
                FUZZ_CHECK(ParseAddress(field["address"].get_str()) == r.destination);
                FUZZ_CHECK(r.script == BuildDestinationScript(r.destination));
            }
            if (r.watchOnly) FUZZ_CHECK(r.keys.empty());
            if (r.internal) FUZZ_CHECK(r.label.empty() && !request.exists("label"));
            FUZZ_CHECK(r.pubkeys.size() == (request["pubkeys"].isNull() ? 0 : request["pubkeys"].size()));
            FUZZ_CHECK(r.keys.size() == (request["keys"].isNull() ? 0 : request["keys"].size()));
            for (const std::string& text : r.keys) {
                try {
                    const CKey key = ReadPrivateKey(text);
                    FUZZ_CHECK(key.IsValid());
                    FUZZ_CHECK(key.VerifyPubKey(key.DerivePubKey()));
                    CBase58Secret secret;
                    secret.SetKey(key);
                    // A key text reads back from the text the key writes.
                    FUZZ_CHECK(ReadPrivateKey(secret.ToString()).DerivePubKey() == key.DerivePubKey());
                } catch (const UniValue& error) {
                    ExpectCode(error, false);
                }
            }
        } catch (const UniValue& error) {
            ExpectCode(error, false);
        } catch (const std::runtime_error&) {
        }
    }
    return 0;
}

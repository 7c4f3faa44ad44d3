// Signatures as scripts carry them (DER with a hash-type byte), compact
// signatures of signed messages, and DER private keys of wallet records.
// Input: one byte of rule flags, then the bytes.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <script/interpreter.h>
#include <script/key.h>
#include <script/pubkey.h>

using namespace yelt_fuzz;

namespace {

// A fixed key, so that verification runs to the end for well-formed input.
const CKey& FixedKey()
{
    static const CKey key = [] {
        CKey k;
        unsigned char secret[32] = {};
        secret[31] = 7;
        k.Set(secret, secret + 32, true);
        return k;
    }();
    return key;
}

} // namespace

int FuzzSignature(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    FuzzInput in(data, size);
    const uint8_t ruleByte = in.TakeByte();
    const std::vector<unsigned char> bytes = in.TakeRest();
    const unsigned int flags = (ruleByte & 1 ? SCRIPT_VERIFY_STRICT_ENCODING : 0) |
                               (ruleByte & 2 ? SCRIPT_VERIFY_STRICT_DER : 0) |
                               (ruleByte & 4 ? SCRIPT_VERIFY_LOW_S_ONLY : 0);

    const bool strict = IsStrictDerSignature(bytes);
    ScriptErrorCode error = SE_OK;
    const bool passes = CheckSignatureEncodingRules(bytes, flags, &error);
    FUZZ_CHECK(passes == (error == SE_OK));
    if (!bytes.empty() && (flags & (SCRIPT_VERIFY_STRICT_DER | SCRIPT_VERIFY_LOW_S_ONLY | SCRIPT_VERIFY_STRICT_ENCODING)) &&
        passes) {
        FUZZ_CHECK(strict);
    }
    const std::vector<unsigned char> der(bytes.begin(), bytes.empty() ? bytes.end() : bytes.end() - 1);
    (void)CPubKey::HasLowS(der);
    const CPubKey pub = FixedKey().DerivePubKey();
    const uint256 hash = uint256S("5ca1ab1e");
    (void)pub.VerifyDer(hash, der);
    (void)pub.VerifyDer(hash, bytes);
    ScriptErrorCode keyError = SE_OK;
    (void)CheckPublicKeyEncodingRules(bytes, flags, SIGNATURE_VERSION_WITNESS_V0, &keyError);

    CPubKey recovered;
    if (recovered.RecoverFromCompactSignature(hash, bytes)) {
        FUZZ_CHECK(bytes.size() == CPubKey::COMPACT_SIGNATURE_SIZE);
        FUZZ_CHECK(recovered.IsValidPoint());
    }

    CKey imported;
    const CPrivKey privDer(bytes.begin(), bytes.end());
    if (imported.ImportDer(privDer, pub, true)) {
        FUZZ_CHECK(imported.IsValid());
        FUZZ_CHECK(CKey::IsValidSecret(imported.begin()));
    }
    return 0;
}

/*
 * Turns short test text into scripts, keys, signatures and transactions. Asm reads tokens one by
 * one and appends them to a single CScript, finding opcode names in a table that OpcodesByName
 * builds on first use by asking GetOpcodeName about the values 0 to 0xff. SignInput signs an
 * input's hash with a key such as KeyFromHex returns, and SpendingTx supplies a transaction to
 * sign. An invalid key or a failed signature is recorded as a test expectation instead of being
 * thrown.
 */
#include "script_test_util.h"

#include "common/test_util.h"

#include <script/script_text.h>
#include <util/random.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdexcept>

namespace script_test {

namespace {

const std::map<std::string, ScriptOpcode>& OpcodesByName()
{
    static const std::map<std::string, ScriptOpcode> names = [] {
        std::map<std::string, ScriptOpcode> m;
        for (unsigned int v = 0; v <= 0xff; ++v) {
            const std::string name = GetOpcodeName(v);
            // The names "0", "-1" and "1" to "16" carry no prefix, so they are skipped here and
            // reach Asm as numbers. OP_UNKNOWN is shared by many values and can't be mapped back
            // to one.
            if (name.rfind("OP_", 0) != 0 || name == "OP_UNKNOWN") continue;
            m[name] = static_cast<ScriptOpcode>(v);
            m[name.substr(3)] = static_cast<ScriptOpcode>(v);
        }
        return m;
    }();
    return names;
}

bool IsNumber(const std::string& t)
{
    size_t i = (t[0] == '-') ? 1 : 0;
    if (i == t.size()) return false;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
    }
    return true;
}

} // namespace

Bytes B(const std::string& hex) { return yelt_test::FromHex(hex); }

std::string Hex(const CScript& script) { return yelt_test::ToHex(Bytes(script.begin(), script.end())); }

CScript ScriptFromHex(const std::string& hex)
{
    const Bytes b = B(hex);
    return CScript(b.begin(), b.end());
}

CScript Asm(const std::string& text)
{
    CScript s;
    std::istringstream in(text);
    std::string t;
    while (in >> t) {
        // The bare pair "[]" is too short for this branch and ends as an unknown token; an empty
        // push is written 0 or ''.
        if (t.size() > 2 && t[0] == '[' && t.back() == ']') {
            s.PushData(B(t.substr(1, t.size() - 2)));
        } else if (t.size() >= 2 && t[0] == '\'' && t.back() == '\'') {
            s.PushData(Bytes(t.begin() + 1, t.end() - 1));
        } else if (t.size() > 2 && t[0] == '0' && t[1] == 'x') {
            const Bytes raw = B(t.substr(2));
            s.insert_range(s.end(), raw.begin(), raw.end());
        } else if (IsNumber(t)) {
            // A number outside the 64-bit range makes stoll throw std::out_of_range.
            s.PushInt64(std::stoll(t));
        } else {
            const auto it = OpcodesByName().find(t);
            if (it == OpcodesByName().end()) throw std::invalid_argument("unknown token " + t);
            s << it->second;
        }
    }
    return s;
}

CKey KeyFromHex(const std::string& secretHex, bool compressed)
{
    const Bytes secret = B(secretHex);
    CKey key;
    key.Set(secret.begin(), secret.end(), compressed);
    EXPECT_TRUE(key.IsValid()) << secretHex;
    return key;
}

Bytes SignInput(const CKey& key, const CScript& scriptCode, const CTransaction& tx, uint32_t nIn, int hashType,
                CAmount amount, SignatureVersion sigVersion)
{
    const uint256 hash = ComputeSignatureHash(scriptCode, tx, nIn, hashType, amount, sigVersion);
    Bytes sig;
    EXPECT_TRUE(key.SignDer(hash, sig));
    sig.push_back(static_cast<unsigned char>(hashType));
    return sig;
}

CMutableTransaction SpendingTx(const CScript& scriptSig, const CScriptWitness& witness)
{
    CMutableTransaction tx;
    tx.nVersion = 1;
    tx.nLockTime = 0;
    tx.vin.emplace_back(uint256S("01"), 0, scriptSig, CTxIn::SEQUENCE_FINAL);
    tx.vin[0].scriptWitness = witness;
    tx.vout.emplace_back(1000, CScript());
    return tx;
}

} // namespace script_test

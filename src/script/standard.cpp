/*
 * Recognises the standard forms of output scripts, turns them into destinations and builds scripts
 * from destinations and keys. ClassifyScript is the centre: it looks past a key-value prefix,
 * tries the forms in a fixed order and returns the values found as solutions, whose layout depends
 * on the form. The destination extractors and BuildWitnessWrapperScript read those solutions by
 * position, so a change of layout must reach them too. Building goes the other way, with
 * std::visit choosing the script for the destination type. The only state that changes is the
 * atomic formatter hook; the template table is constant once built.
 */
#include <script/standard.h>

#include <compat/assertions.h>
#include <crypto/sha256.h>
#include <script/pubkey.h>
#include <util/hash.h>

#include <atomic>

namespace {

// Template placeholders. The template scripts are matched operation by
// operation, so these opcode values never stand for themselves.
constexpr unsigned char kSmallNumber = 0xfa;
constexpr unsigned char kKeyList = 0xfb;
constexpr unsigned char kKeyHash = 0xfd;
constexpr unsigned char kKey = 0xfe;

struct FormTemplate {
    ScriptType type;
    CScript script;
};

CScript TemplateScript(std::initializer_list<unsigned char> bytes) { return CScript(bytes.begin(), bytes.end()); }

// In the order they are tried.
const std::vector<FormTemplate>& Templates()
{
    static const std::vector<FormTemplate> templates = {
        {ST_PUBKEY, TemplateScript({kKey, OP_CHECKSIG})},
        {ST_PUBKEYHASH, TemplateScript({OP_DUP, OP_HASH160, kKeyHash, OP_EQUALVERIFY, OP_CHECKSIG})},
        {ST_MULTISIG, TemplateScript({kSmallNumber, kKeyList, kSmallNumber, OP_CHECKMULTISIG})},
    };
    return templates;
}

// A range test only: a 40-byte push passes here and is refused later by CPubKey::IsValid, so a
// pubkey form can classify and still have no destination.
bool IsKeySized(const std::vector<unsigned char>& data) { return data.size() >= 33 && data.size() <= 65; }

// OP_ZERO is accepted too, so a count of 0 can match the template; ClassifyScript refuses it
// afterwards.
bool IsSmallNumberOpcode(ScriptOpcode op) { return op == OP_ZERO || (op >= OP_1 && op <= OP_16); }

// Walks the address script beside one template; on a match the solutions
// hold what the placeholders took.
bool MatchTemplate(const CScript& script, const CScript& form, ScriptSolutions& solutions)
{
    solutions.clear();
    CScript::const_iterator pc = script.begin();
    CScript::const_iterator tpc = form.begin();
    ScriptOpcode op;
    ScriptOpcode top;
    std::vector<unsigned char> data;
    std::vector<unsigned char> tdata;
    while (true) {
        // Both scripts must end together. When only one has ended, its next read fails and the
        // match is refused, so trailing operations are not accepted.
        if (pc == script.end() && tpc == form.end()) return true;
        if (!script.ReadOp(pc, op, data)) return false;
        if (!form.ReadOp(tpc, top, tdata)) return false;

        // The list takes keys greedily and may take none. For a 2-of-3 script it stores three keys
        // and stops with op at OP_3; the template then moves on to its second kSmallNumber, which
        // the checks below compare with that same op.
        if (top == kKeyList) {
            while (IsKeySized(data)) {
                solutions.push_back(data);
                // A failed read leaves OP_INVALIDOPCODE, which nothing below accepts.
                if (!script.ReadOp(pc, op, data)) break;
            }
            if (!form.ReadOp(tpc, top, tdata)) return false;
        }

        if (top == kKey) {
            if (!IsKeySized(data)) return false;
            solutions.push_back(data);
        } else if (top == kKeyHash) {
            if (data.size() != 20) return false;
            solutions.push_back(data);
        } else if (top == kSmallNumber) {
            if (!IsSmallNumberOpcode(op)) return false;
            // Stores the number and not the opcode: OP_2 becomes the single byte 2.
            solutions.push_back({static_cast<unsigned char>(CScript::OpcodeToSmallInt(op))});
        } else if (op != top || data != tdata) {
            return false;
        }
    }
}

bool IsPlainScriptHash(const CScript& s)
{
    // 23 bytes are the opcode, the length byte 0x14, 20 hash bytes and OP_EQUAL. The size test
    // comes first so that the indexing stays in range. Comparing bytes means that a hash pushed
    // through OP_PUSHDATA1 does not count.
    return s.size() == 23 && s[0] == OP_HASH160 && s[1] == 0x14 && s[22] == OP_EQUAL;
}

// One round of SHA-256, as version-0 witness programs require; a double hash would give an output
// that the script cannot spend.
uint256 SingleSha256(const CScript& script)
{
    uint256 out;
    CSha256Context().Update(script.data(), script.size()).Finish(out.begin());
    return out;
}

// Callers pass only solutions whose 20-byte size ClassifyScript has already checked.
Blob160 BlobOf(const std::vector<unsigned char>& twenty) { return Blob160::FromByteVector(twenty); }

CScript KeyHashWitnessOutput(const Blob160& id)
{
    CScript script;
    script << OP_ZERO;
    script.PushData(std::vector<unsigned char>(id.begin(), id.end()));
    return script;
}

std::vector<unsigned char> PubKeyBytes(const CPubKey& key) { return std::vector<unsigned char>(key.begin(), key.end()); }

// Visitor for CTxDestination. std::visit needs a call for every alternative, so a new destination
// type needs its own overload here.
struct DestinationScriptBuilder {
    CScript operator()(const CNoDestination&) const { return CScript(); }
    CScript operator()(const CKeyID& id) const
    {
        CScript script;
        script << OP_DUP << OP_HASH160;
        script.PushData(std::vector<unsigned char>(id.begin(), id.end()));
        script << OP_EQUALVERIFY << OP_CHECKSIG;
        return script;
    }
    CScript operator()(const CScriptID& id) const
    {
        CScript script;
        script << OP_HASH160;
        script.PushData(std::vector<unsigned char>(id.begin(), id.end()));
        script << OP_EQUAL;
        return script;
    }
    CScript operator()(const WitnessV0ScriptHash& hash) const
    {
        CScript script;
        script << OP_ZERO;
        script.PushData(std::vector<unsigned char>(hash.begin(), hash.end()));
        return script;
    }
    CScript operator()(const WitnessV0KeyHash& hash) const { return KeyHashWitnessOutput(hash); }
    CScript operator()(const WitnessUnknown& id) const
    {
        // Checked before the copy below, which would otherwise read past the program array.
        assert(id.length <= sizeof(id.program));
        CScript script;
        // Versions above 16 become 17 before the cast, since a large unsigned value could turn
        // negative as an int. 17 still fails the range check of SmallIntToOpcode.
        script << CScript::SmallIntToOpcode(static_cast<int>(id.version > 16 ? 17 : id.version));
        script.PushData(std::vector<unsigned char>(id.program, id.program + id.length));
        return script;
    }
};

std::string NoAddress(const CTxDestination&) { return std::string(); }

// Never null: it starts at NoAddress and the setter replaces null with it, so FormatAddress can
// call it without a test.
std::atomic<FormatAddressHook> g_format_address{&NoAddress};

} // namespace

CScriptID::CScriptID(const CScript& script) : Blob160(Hash160(script)) {}

const char* GetOutputTypeName(int type)
{
    // Indexed by ScriptType, so the order must follow the enum. A form added at the end needs a
    // name here and a new upper bound below.
    static const char* const kNames[] = {"nonstandard", "pubkey", "pubkeyhash",
                                         "scripthash", "multisig", "nulldata",
                                         "witness_v0_scripthash", "witness_v0_keyhash", "witness_unknown"};
    if (type < 0 || type > ST_WITNESS_UNKNOWN) return nullptr;
    return kNames[type];
}

bool ClassifyScript(const CScript& script, ScriptType& type, ScriptSolutions& solutions)
{
    solutions.clear();
    const CYeltScript parsed(script);
    // Refers into parsed, which must live as long as address is used. Without a well-formed
    // key-value prefix this is the whole script.
    const CScript& address = parsed.GetAddressScript();

    if (IsPlainScriptHash(address)) {
        type = ST_SCRIPTHASH;
        // Skips OP_HASH160 and the length byte, and stops before OP_EQUAL at index 22.
        solutions.emplace_back(address.begin() + 2, address.begin() + 22);
        return true;
    }

    int version = 0;
    std::vector<unsigned char> program;
    if (address.ParseWitnessProgram(version, program)) {
        if (version == 0) {
            if (program.size() == 20) {
                type = ST_WITNESS_V0_KEYHASH;
            } else if (program.size() == 32) {
                type = ST_WITNESS_V0_SCRIPTHASH;
            } else {
                // Leaves type unassigned, which is why the callers here set it to ST_NONSTANDARD
                // beforehand.
                return false;
            }
            solutions.push_back(std::move(program));
            return true;
        }
        type = ST_WITNESS_UNKNOWN;
        solutions.push_back({static_cast<unsigned char>(version)});
        solutions.push_back(std::move(program));
        return true;
    }

    // The whole script, so a key-value operation is never a data carrier.
    if (!script.empty() && script[0] == OP_RETURN && script.HasOnlyPushesFrom(script.begin() + 1)) {
        type = ST_NULLDATA;
        return true;
    }

    for (const FormTemplate& form : Templates()) {
        if (!MatchTemplate(address, form.script, solutions)) continue;
        type = form.type;
        if (type == ST_MULTISIG) {
            // Both number placeholders have matched, so there are at least two solutions and the
            // subtraction below cannot wrap. A 2-of-3 script has five solutions: 5 - 2 = 3 keys,
            // equal to n.
            const unsigned int m = solutions.front()[0];
            const unsigned int n = solutions.back()[0];
            if (m < 1 || n < 1 || m > n || solutions.size() - 2 != n) return false;
        }
        return true;
    }

    // A failed match can leave the values taken before the mismatch.
    solutions.clear();
    type = ST_NONSTANDARD;
    return false;
}

bool GetDestinationFromScript(const CScript& script, CTxDestination& destination)
{
    ScriptType type = ST_NONSTANDARD;
    ScriptSolutions solutions;
    if (!ClassifyScript(script, type, solutions)) return false;

    switch (type) {
    case ST_PUBKEY: {
        const CPubKey key(solutions[0]);
        // The template checked only the length range; here the key itself must be well formed
        // before its id is used.
        if (!key.IsValid()) return false;
        destination = key.GetKeyId();
        return true;
    }
    case ST_PUBKEYHASH:
        destination = CKeyID(BlobOf(solutions[0]));
        return true;
    case ST_SCRIPTHASH:
        destination = CScriptID(BlobOf(solutions[0]));
        return true;
    case ST_WITNESS_V0_KEYHASH:
        destination = WitnessV0KeyHash(BlobOf(solutions[0]));
        return true;
    case ST_WITNESS_V0_SCRIPTHASH:
        destination = WitnessV0ScriptHash(uint256(FixedBlob<256>::FromByteVector(solutions[0])));
        return true;
    case ST_WITNESS_UNKNOWN: {
        WitnessUnknown unknown;
        unknown.version = solutions[0][0];
        unknown.length = static_cast<uint32_t>(solutions[1].size());
        // Needs a program of at most 40 bytes, the size of the array and the longest witness
        // program allowed by BIP 141.
        std::copy(solutions[1].begin(), solutions[1].end(), unknown.program);
        destination = unknown;
        return true;
    }
    case ST_NONSTANDARD:
    case ST_MULTISIG:
    case ST_NULLDATA:
        break;
    }
    return false;
}

bool GetDestinationsFromScript(const CScript& script, ScriptType& type, std::vector<CTxDestination>& destinations,
                               int& required)
{
    destinations.clear();
    type = ST_NONSTANDARD;
    required = 0;

    ScriptSolutions solutions;
    if (!ClassifyScript(script, type, solutions)) return false;
    // Null data classifies successfully but pays to nobody, so required stays 0.
    if (type == ST_NULLDATA) return false;

    if (type == ST_MULTISIG) {
        required = solutions.front()[0];
        // Skips m at the front and n at the back, leaving the keys.
        for (size_t i = 1; i + 1 < solutions.size(); ++i) {
            const CPubKey key(solutions[i]);
            // Malformed keys are left out without lowering required: a 2-of-3 script with two of
            // them gives one destination and required = 2.
            if (!key.IsValid()) continue;
            destinations.emplace_back(key.GetKeyId());
        }
        return !destinations.empty();
    }

    // Set before the extraction, so a pubkey script with a malformed key returns false with
    // required already 1.
    required = 1;
    CTxDestination destination;
    // Classifies the script a second time, from the same input and therefore with the same form.
    if (!GetDestinationFromScript(script, destination)) return false;
    destinations.push_back(destination);
    return true;
}

bool IsDestinationValid(const CTxDestination& destination)
{
    return !std::holds_alternative<CNoDestination>(destination);
}

CScript BuildDestinationScript(const CTxDestination& destination)
{
    return std::visit(DestinationScriptBuilder(), destination);
}

CScript BuildPubKeyScript(const CPubKey& publicKey)
{
    CScript script;
    script.PushData(PubKeyBytes(publicKey));
    script << OP_CHECKSIG;
    return script;
}

CScript BuildMultisigScript(int required, const std::vector<CPubKey>& publicKeys)
{
    CScript script;
    // required must lie in 0..16 here, but it may exceed the number of keys; such a script is
    // built and ClassifyScript then refuses it.
    script << CScript::SmallIntToOpcode(required);
    for (const CPubKey& key : publicKeys) script.PushData(PubKeyBytes(key));
    // A count beyond the int range still fails the 0..16 check.
    const int count = publicKeys.size() > 17 ? 17 : static_cast<int>(publicKeys.size());
    script << CScript::SmallIntToOpcode(count) << OP_CHECKMULTISIG;
    return script;
}

// The key forms reuse the key hash, so a key-value prefix drops out of the result. Every other
// script, including one that fails to classify, is committed to by the hash of all its bytes,
// prefix included.
CScript BuildWitnessWrapperScript(const CScript& redeemScript)
{
    ScriptType type = ST_NONSTANDARD;
    ScriptSolutions solutions;
    if (ClassifyScript(redeemScript, type, solutions)) {
        if (type == ST_PUBKEY) return KeyHashWitnessOutput(CPubKey(solutions[0]).GetKeyId());
        if (type == ST_PUBKEYHASH) return KeyHashWitnessOutput(BlobOf(solutions[0]));
    }
    return BuildDestinationScript(WitnessV0ScriptHash(SingleSha256(redeemScript)));
}

std::string FormatAddress(const CTxDestination& destination) { return g_format_address.load()(destination); }

// Storing NoAddress for null keeps the pointer callable at all times.
void SetFormatAddressHook(FormatAddressHook hook) { g_format_address.store(hook ? hook : &NoAddress); }

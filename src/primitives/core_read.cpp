/*
 * Turns user and RPC text into scripts, transactions, blocks, hashes and byte strings. The hex
 * readers test the text with IsHexString before decoding it. The transaction and block decoders
 * then run the bytes through a stream and turn its exceptions into false, while the script, hash
 * and byte-string parsers report bad text by throwing. The JSON variants first reduce a value to
 * text, and the hash one shares the checks of the plain-text parser.
 */
#include <primitives/core_io.h>

#include <primitives/block.h>
#include <primitives/streams.h>
#include <script/interpreter.h>
#include <script/script_text.h>
#include <util/serialize.h>
#include <util/strencodings.h>
#include <util/version.h>

#include <univalue.h>

#include <cstdint>
#include <exception>
#include <map>
#include <stdexcept>

namespace {

// Opcode names as ParseScriptText accepts them: each name once with and once
// without its "OP_". Only 0x50 and 0x61..0xb9 can be written by name; small
// numbers go through the number rule and key-value opcodes have no key.
const std::map<std::string, ScriptOpcode>& OpcodeNamesByText()
{
    // Built once, on first use; the language makes concurrent first calls wait for it.
    static const std::map<std::string, ScriptOpcode> table = [] {
        std::map<std::string, ScriptOpcode> names;
        for (unsigned int op = 0; op <= LAST_VALID_OPCODE; ++op) {
            if (op < OP_NOP && op != OP_RESERVED) continue;
            std::string name = GetOpcodeName(op);
            // Keeps the placeholder name out of the table, where UNKNOWN would otherwise parse as
            // an opcode.
            if (name == "OP_UNKNOWN") continue;
            names[name] = static_cast<ScriptOpcode>(op);
            const std::string::size_type at = name.find("OP_");
            if (at != std::string::npos) name.erase(at, 3);
            names[name] = static_cast<ScriptOpcode>(op);
        }
        return names;
    }();
    return table;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// All digits, or '-' followed by digits; a lone '-' counts (it reads as 0).
bool IsNumberToken(const std::string& w)
{
    if (w.empty()) return false;
    for (size_t i = 0; i < w.size(); ++i) {
        if (i == 0 && w[0] == '-') continue;
        if (!IsDigit(w[i])) return false;
    }
    return true;
}

std::string NotHexMessage(const std::string& name, const std::string& text)
{
    return name + " must be hexadecimal string (not '" + text + "')";
}

// get_str throws on a value that is not a string, hence the type test first.
std::string StringOrEmpty(const UniValue& value) { return value.isStr() ? value.get_str() : std::string(); }

// Reads a whole transaction at one stream version; false on any failure or
// when bytes are left over.
bool ReadWholeTransaction(CMutableTransaction& tx, const std::vector<unsigned char>& bytes, int version)
{
    try {
        CDataStream s(bytes, SER_TYPE_NETWORK, version);
        s >> tx;
        // Leftover bytes reject the reading, though tx has been filled by then.
        return s.empty();
    } catch (const std::exception&) {
        return false;
    }
}

bool ScriptLooksSane(const CScript& script) { return script.size() <= MAX_SCRIPT_BYTES && HasOnlyValidOpcodes(script); }

} // namespace

CScript ParseScriptText(const std::string& text)
{
    const std::map<std::string, ScriptOpcode>& names = OpcodeNamesByText();
    CScript result;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = text.find_first_not_of(" \t\n", pos);
        if (start == std::string::npos) break;
        size_t stop = text.find_first_of(" \t\n", start);
        if (stop == std::string::npos) stop = text.size();
        const std::string w = text.substr(start, stop - start);
        pos = stop;

        // Rules are tried in order: 2 DUP 0x87 pushes the number 2, adds the opcode found under
        // DUP, then appends the byte 0x87. A bare 0x matches no rule and throws.
        if (IsNumberToken(w)) {
            result.PushInt64(StrToInt64(w));
        } else if (w.size() > 2 && w.compare(0, 2, "0x") == 0 && IsHexString(w.substr(2))) {
            // Raw bytes, not a push: lets a caller write any script at all.
            const std::vector<unsigned char> raw = DecodeHexString(w.substr(2));
            result.insert_range(result.end(), raw.begin(), raw.end());
        } else if (w.size() >= 2 && w.front() == '\'' && w.back() == '\'') {
            // The size test above keeps a lone quote, which is both front and back, from giving a
            // reversed range. Tokens are cut at blanks first, so quoted text cannot contain a
            // space; '' pushes no bytes.
            result.PushData(std::vector<unsigned char>(w.begin() + 1, w.end() - 1));
        } else {
            const auto it = names.find(w);
            if (it == names.end()) throw std::runtime_error("script parse error");
            result << it->second;
        }
    }
    return result;
}

bool TransactionScriptsLookSane(const CMutableTransaction& tx)
{
    // A coinbase has one input with a null prevout, and its input script is free-form data, so
    // only its outputs are checked.
    const bool coinbase = tx.vin.size() == 1 && tx.vin[0].prevout.IsNull();
    if (!coinbase) {
        for (const CTxIn& in : tx.vin) {
            if (!ScriptLooksSane(in.scriptSig)) return false;
        }
    }
    for (const CTxOut& out : tx.vout) {
        if (!ScriptLooksSane(out.scriptPubKey)) return false;
    }
    return true;
}

bool DecodeTransactionHex(CMutableTransaction& tx, const std::string& hex, bool tryNoWitness, bool tryWitness)
{
    if (!IsHexString(hex)) return false;
    const std::vector<unsigned char> bytes = DecodeHexString(hex);

    if (tryNoWitness && ReadWholeTransaction(tx, bytes, PEER_PROTOCOL_VERSION | TX_NO_WITNESS_FLAG)) {
        // Both readings may fit the same bytes; the plain one is kept only
        // when its scripts look like real scripts.
        if (!tryWitness || TransactionScriptsLookSane(tx)) return true;
    }
    // Reached when the plain reading failed, was not allowed or had odd scripts. A plain reading
    // turned down for its scripts is not returned to if this one fails.
    if (tryWitness && ReadWholeTransaction(tx, bytes, PEER_PROTOCOL_VERSION)) return true;
    return false;
}

bool DecodeBlockHex(CBlock& block, const std::string& hex)
{
    if (!IsHexString(hex)) return false;
    const std::vector<unsigned char> bytes = DecodeHexString(hex);
    try {
        CDataStream s(bytes, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
        s >> block;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

uint256 ParseHashText(const std::string& text, const std::string& name)
{
    // Tested before the length, so a non-hex text of any length gets the hexadecimal message.
    if (!IsHexString(text)) throw std::runtime_error(NotHexMessage(name, text));
    if (text.size() != 2 * uint256::WIDTH) {
        throw std::runtime_error(name + " must be of length " + std::to_string(2 * uint256::WIDTH) + " (not " +
                                 std::to_string(text.size()) + ", for '" + text + "')");
    }
    uint256 result;
    result.SetHexString(text);
    return result;
}

uint256 ParseHashValue(const UniValue& value, const std::string& name)
{
    // A number or null arrives as empty text, which cannot have 64 digits, so it throws too.
    return ParseHashText(StringOrEmpty(value), name);
}

std::vector<unsigned char> ParseHexValue(const UniValue& value, const std::string& name)
{
    const std::string text = StringOrEmpty(value);
    // No fixed length is required here, unlike for hashes: abcd gives two bytes.
    if (!IsHexString(text)) throw std::runtime_error(NotHexMessage(name, text));
    return DecodeHexString(text);
}

void ReadScriptFromDataStream(CDataStream& s, CScript& script) { script.Unserialize(s); }

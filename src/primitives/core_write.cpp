/*
 * Turns amounts, scripts and transactions into JSON values, readable script text and hex.
 * TransactionToJson drives most of the rest: it writes the summary fields, then fills the input
 * and output arrays directly inside the caller's object, using the script and amount converters
 * for each entry. The in-place helpers return references into their parent's storage, so each
 * child is finished before its parent gains another member. No mutable state is kept between
 * calls.
 */
#include <primitives/core_io.h>

#include <primitives/streams.h>
#include <script/interpreter.h>
#include <script/script_text.h>
#include <script/standard.h>
#include <util/serialize.h>
#include <util/strencodings.h>
#include <util/strformat.h>
#include <util/version.h>

#include <univalue.h>

#include <cstdint>
#include <map>

namespace {

// Hash-type bytes that the assembly text names.
const std::map<unsigned char, std::string> SigHashTypeNames = {
    {0x01, "ALL"},    {0x81, "ALL|ANYONECANPAY"},    {0x02, "NONE"},
    {0x82, "NONE|ANYONECANPAY"}, {0x03, "SINGLE"}, {0x83, "SINGLE|ANYONECANPAY"},
};

template <typename Bytes>
std::string Hex(const Bytes& bytes)
{
    return HexEncode(bytes.begin(), bytes.end());
}

// A script number of up to 4 bytes, non-minimal forms accepted; an empty
// push and a negative zero are 0.
int64_t ScriptNumberValue(const std::vector<unsigned char>& data)
{
    if (data.empty()) return 0;
    int64_t value = 0;
    // Bytes are little-endian: {0xe8, 0x03} gives 0xe8 + 0x300 = 1000. The 64-bit accumulator
    // holds the full 4-byte range with room for the sign.
    for (size_t i = 0; i < data.size(); ++i) value |= static_cast<int64_t>(data[i]) << (8 * i);
    const size_t top = data.size() - 1;
    // The top bit of the last byte is the sign, not part of the magnitude, so it is cleared before
    // negating. {0x01, 0x80} reads as 0x8001, loses 0x8000 and gives -1, the same as the shorter
    // {0x81}.
    if (data[top] & 0x80) return -(value & ~(static_cast<int64_t>(0x80) << (8 * top)));
    return value;
}

// An output whose script begins with OP_RETURN, or one the interpreter
// would refuse to run, can carry no signature worth decoding.
bool IsSpendable(const CScript& script)
{
    // The size test comes first because an empty script has no first byte to read; an empty script
    // counts as spendable. A script of exactly MAX_SCRIPT_BYTES still passes.
    return (script.size() == 0 || script[0] != OP_RETURN) && script.size() <= MAX_SCRIPT_BYTES;
}

// The hook-supplied type is trusted, but a value without a name must not
// become a null string.
const char* TypeText(ScriptType type)
{
    const char* name = GetOutputTypeName(type);
    return name ? name : GetOutputTypeName(ST_NONSTANDARD);
}

bool IsCoinbase(const CTransaction& tx) { return tx.vin.size() == 1 && tx.vin[0].prevout.IsNull(); }

} // namespace

UniValue AmountToJson(CAmount amount)
{
    // The sign is printed separately because a small negative amount has a whole part of 0, which
    // cannot carry it. Adding 1 before negating avoids signed overflow: -5 becomes -(-4) + 1 = 5.
    const bool negative = amount < 0;
    // Unsigned, so the most negative amount has a magnitude too.
    const uint64_t magnitude = negative ? static_cast<uint64_t>(-(amount + 1)) + 1 : static_cast<uint64_t>(amount);
    const uint64_t whole = magnitude / static_cast<uint64_t>(COIN);
    const uint64_t fraction = magnitude % static_cast<uint64_t>(COIN);
    // The number is stored as formatted text, so no rounding through a double takes place. Zero
    // padding keeps the place value: a fraction of 5 prints as .00000005.
    return UniValue(UniValue::VNUM, FormatString("%s%d.%08d", negative ? "-" : "", whole, fraction));
}

std::string ScriptToAsmText(const CScript& script, bool decodeSigHash)
{
    std::string text;
    CScript::const_iterator pc = script.begin();
    ScriptOpcode op;
    std::vector<unsigned char> data;
    while (pc < script.end()) {
        if (!text.empty()) text += ' ';
        // A push that runs past the end of the script cannot be decoded further, so the text ends
        // with the marker and keeps what was read before it.
        if (!script.ReadOp(pc, op, data)) {
            text += "[error]";
            break;
        }
        // Opcodes up to OP_PUSHDATA4 push data and are shown by their content; those above are
        // shown by name.
        if (op > OP_PUSHDATA4) {
            text += GetOpcodeName(op);
            continue;
        }
        // Short pushes appear as decimal numbers, so a 2-byte push of e8 03 prints as 1000. An
        // empty push takes this path too and prints 0, which also means the data.back() call below
        // has at least 5 bytes to work on.
        if (data.size() <= 4) {
            text += FormatString("%d", ScriptNumberValue(data));
            continue;
        }
        // Only data that passes the strict signature encoding check has its last byte read as a
        // hash type. That byte is then replaced by its name, as in a trailing 01 becoming [ALL]; a
        // byte missing from the map falls through to plain hex of the whole push.
        if (decodeSigHash && IsSpendable(script) &&
            CheckSignatureEncodingRules(data, SCRIPT_VERIFY_STRICT_ENCODING, nullptr)) {
            const auto it = SigHashTypeNames.find(data.back());
            if (it != SigHashTypeNames.end()) {
                text += HexEncode(data.begin(), data.end() - 1) + "[" + it->second + "]";
                continue;
            }
        }
        text += Hex(data);
    }
    return text;
}

std::string ScriptToShortText(const CScript& script)
{
    std::string text;
    CScript::const_iterator pc = script.begin();
    ScriptOpcode op;
    std::vector<unsigned char> data;
    while (pc < script.end()) {
        // ReadOp advances pc, so the start is kept to print the raw bytes of this instruction, or
        // of the whole remainder when reading fails.
        const CScript::const_iterator start = pc;
        if (!script.ReadOp(pc, op, data)) {
            text += "0x" + HexEncode(start, script.end()) + " ";
            break;
        }
        if (op == OP_ZERO) {
            text += "0 ";
        } else if (op == OP_MINUS1 || (op >= OP_1 && op <= OP_16)) {
            // The small-number opcodes sit around OP_RESERVED (0x50), so the difference is the
            // number itself: OP_1 (0x51) gives 1, OP_16 (0x60) gives 16 and OP_MINUS1 (0x4f) gives
            // -1.
            text += FormatString("%i ", static_cast<int>(op) - static_cast<int>(OP_RESERVED));
        } else if (op >= OP_NOP && op <= OP_NOP10 && std::string(GetOpcodeName(op)).compare(0, 3, "OP_") == 0) {
            text += std::string(GetOpcodeName(op)).substr(3) + " ";
        } else if (!data.empty()) {
            // The pushed bytes are the last part of the instruction, so stepping back by their
            // count separates them from the opcode and length. The bytes 02 ab cd print as "0x02
            // 0xabcd", which keeps the form of push visible.
            const CScript::const_iterator data_start = pc - data.size();
            text += "0x" + HexEncode(start, data_start) + " 0x" + HexEncode(data_start, pc) + " ";
        } else {
            text += "0x" + HexEncode(start, pc) + " ";
        }
    }
    // Each item adds a trailing space; the last one is dropped here, and an empty script has none
    // to drop.
    if (!text.empty()) text.pop_back();
    return text;
}

void ScriptPubKeyToJson(const CScript& script, UniValue& out, bool includeHex)
{
    out.pushKV("asm", ScriptToAsmText(script, false));
    if (includeHex) out.pushKV("hex", Hex(script));

    ScriptType type;
    std::vector<CTxDestination> destinations;
    int required;
    // Without destinations the object gets its type but neither reqSigs nor addresses, so readers
    // of the JSON must treat those two as optional.
    if (!GetDestinationsFromScript(script, type, destinations, required)) {
        out.pushKV("type", TypeText(type));
        return;
    }
    out.pushKV("reqSigs", required);
    out.pushKV("type", TypeText(type));
    UniValue addresses(UniValue::VARR);
    for (const CTxDestination& dest : destinations) addresses.push_back(FormatAddress(dest));
    out.pushKV("addresses", addresses);
}

void WriteScript(CDataStream& s, const CScript& script) { script.Serialize(s); }

std::string EncodeTransactionHex(const CTransaction& tx, int serializeFlags)
{
    // The flags share the integer that holds the protocol version, so the transaction serialiser
    // sees them through the stream's version.
    CDataStream s(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION | serializeFlags);
    s << tx;
    return HexEncode(s.begin(), s.end());
}

// The members belong to the caller's non-const container, so writing
// through the library's const accessors is sound.
UniValue& PushKVInPlace(UniValue& object, const std::string& key, const UniValue& empty)
{
    object.pushKV(key, empty); // replaces the value of a key already there
    return const_cast<UniValue&>(object[key]);
}

UniValue& PushBackInPlace(UniValue& array, const UniValue& empty)
{
    array.push_back(empty);
    // The reference points into the array's own vector, so a later push_back that reallocates
    // would leave it dangling.
    return const_cast<UniValue&>(array[array.size() - 1]);
}

void TransactionToJson(const CTransaction& tx, const uint256& hashBlock, UniValue& out, bool includeHex,
                       int serializeFlags)
{
    const uint64_t size = tx.SerializedSizeWithWitness();
    const uint64_t plain_size = GetSerializedSize(tx, PEER_PROTOCOL_VERSION | TX_NO_WITNESS_FLAG);

    out.pushKV("txid", tx.GetHash().HexText());
    out.pushKV("hash", tx.WitnessHash().HexText());
    out.pushKV("version", static_cast<int64_t>(tx.nVersion));
    out.pushKV("size", size);
    // This is a quarter of the weight (3 * plain_size + size), rounded up by the added 3. With
    // plain_size 200 and size 310 it is 913 / 4 = 228; without witness data both sizes match and
    // vsize equals them.
    out.pushKV("vsize", (3 * plain_size + size + 3) / 4);
    out.pushKV("locktime", static_cast<uint64_t>(tx.nLockTime));

    // Built in place: a block's worth of transactions is megabytes of JSON.
    UniValue& vin = PushKVInPlace(out, "vin", UniValue(UniValue::VARR));
    // One slot per input is set aside, so finished entries need not be relocated as the array
    // grows.
    vin.reserve(tx.vin.size());
    const bool coinbase = IsCoinbase(tx);
    for (const CTxIn& in : tx.vin) {
        UniValue& entry = PushBackInPlace(vin, UniValue(UniValue::VOBJ));
        if (coinbase) {
            entry.pushKV("coinbase", Hex(in.scriptSig));
        } else {
            entry.pushKV("txid", in.prevout.hash.HexText());
            entry.pushKV("vout", static_cast<uint64_t>(in.prevout.n));
            UniValue& sig = PushKVInPlace(entry, "scriptSig", UniValue(UniValue::VOBJ));
            sig.pushKV("asm", ScriptToAsmText(in.scriptSig, true));
            sig.pushKV("hex", Hex(in.scriptSig));
            // The key is left out when there is no witness, rather than written as an empty array.
            if (!in.scriptWitness.IsNull()) {
                UniValue& witness = PushKVInPlace(entry, "txinwitness", UniValue(UniValue::VARR));
                for (const std::vector<unsigned char>& item : in.scriptWitness.stack) witness.push_back(Hex(item));
            }
        }
        entry.pushKV("sequence", static_cast<uint64_t>(in.nSequence));
    }

    UniValue& vout = PushKVInPlace(out, "vout", UniValue(UniValue::VARR));
    vout.reserve(tx.vout.size());
    for (size_t i = 0; i < tx.vout.size(); ++i) {
        const CTxOut& txout = tx.vout[i];
        UniValue& entry = PushBackInPlace(vout, UniValue(UniValue::VOBJ));
        entry.pushKV("value", AmountToJson(txout.nValue));
        entry.pushKV("n", static_cast<uint64_t>(i));
        ScriptPubKeyToJson(txout.scriptPubKey, PushKVInPlace(entry, "scriptPubKey", UniValue(UniValue::VOBJ)), true);
    }

    // A zero hashBlock means no block is known for the transaction, and the key is omitted.
    if (!hashBlock.IsZero()) out.pushKV("blockhash", hashBlock.HexText());
    // serializeFlags affects this hex alone; the sizes above are computed without it.
    if (includeHex) out.pushKV("hex", EncodeTransactionHex(tx, serializeFlags));
}

#include <primitives/compressor.h>

#include <primitives/streams.h>

#include <algorithm>
#include <atomic>

namespace {

constexpr unsigned char OP_DUP = 0x76;
constexpr unsigned char OP_HASH160 = 0xa9;
constexpr unsigned char OP_EQUAL = 0x87;
constexpr unsigned char OP_EQUALVERIFY = 0x88;
constexpr unsigned char OP_CHECKSIG = 0xac;
constexpr unsigned char OP_RETURN = 0x6a;

std::atomic<PubKeyDecompressFn> g_decompress{nullptr};

} // namespace

unsigned int CompressedScriptSpecialSize(unsigned int kind)
{
    if (kind == 0 || kind == 1) return 20;
    if (kind >= 2 && kind <= 5) return 32;
    return 0;
}

void SetPubKeyDecompressor(PubKeyDecompressFn fn) { g_decompress.store(fn); }

bool DecompressSpecialScript(ScriptBytes& script, unsigned int kind, const std::vector<unsigned char>& in)
{
    script.clear();
    const unsigned int want = CompressedScriptSpecialSize(kind);
    if (want == 0 || in.size() != want) return false;
    std::vector<unsigned char> out;
    switch (kind) {
    case 0: // OP_DUP OP_HASH160 <20> OP_EQUALVERIFY OP_CHECKSIG
        out = {OP_DUP, OP_HASH160, 20};
        out.insert(out.end(), in.begin(), in.end());
        out.push_back(OP_EQUALVERIFY);
        out.push_back(OP_CHECKSIG);
        break;
    case 1: // OP_HASH160 <20> OP_EQUAL
        out = {OP_HASH160, 20};
        out.insert(out.end(), in.begin(), in.end());
        out.push_back(OP_EQUAL);
        break;
    case 2:
    case 3: // <02|03 x> OP_CHECKSIG: the kind is the key's own prefix byte
        out = {33, static_cast<unsigned char>(kind)};
        out.insert(out.end(), in.begin(), in.end());
        out.push_back(OP_CHECKSIG);
        break;
    default: { // 4 and 5: the parity of y is kind - 4
        const PubKeyDecompressFn fn = g_decompress.load();
        if (fn == nullptr) return false;
        unsigned char compressed[33];
        unsigned char full[65];
        compressed[0] = static_cast<unsigned char>(kind - 2);
        std::copy(in.begin(), in.end(), compressed + 1);
        if (!fn(compressed, full)) return false;
        out = {65};
        out.insert(out.end(), full, full + 65);
        out.push_back(OP_CHECKSIG);
        break;
    }
    }
    script.assign_range(out.begin(), out.end());
    return true;
}

void ReadCompressedScript(CDataStream& s, ScriptBytes& script)
{
    script.clear();
    const uint32_t kind = ReadVarInt<uint32_t>(s);
    if (kind < COMPRESSED_SCRIPT_SPECIAL_KINDS) {
        std::vector<unsigned char> bytes(CompressedScriptSpecialSize(kind));
        s.read(reinterpret_cast<char*>(bytes.data()), bytes.size());
        if (!DecompressSpecialScript(script, kind, bytes)) script.clear();
        return;
    }
    const uint32_t len = kind - COMPRESSED_SCRIPT_SPECIAL_KINDS;
    if (len > MAX_COMPRESSED_SCRIPT_SIZE) {
        // Too big to be spendable: keep the coin but mark it so, and step over
        // its bytes (a length of 2^31 or more fails as a negative skip).
        script.push_back(OP_RETURN);
        s.ignore(static_cast<int>(len));
        return;
    }
    script.resize(len);
    if (len != 0) s.read(reinterpret_cast<char*>(script.data()), len);
}

/*
 * Converts amounts and scripts between their ordinary form and the compact stored form. On the way
 * in, PackScript tries the three matchers and keeps a kind byte and the payload; on the way out,
 * ReadCompressedScript reads the kind and payload and DecompressSpecialScript rebuilds the script.
 * Both directions for uncompressed keys go through the two shared hooks, so these must be
 * installed before such scripts are handled.
 */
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

// Null until installed. Without the decompressor kinds 4 and 5 cannot be rebuilt; without the
// point check 65-byte keys are left to raw storage.
std::atomic<PubKeyDecompressFn> g_decompress{nullptr};
std::atomic<PubKeyPointCheckFn> g_pointCheck{nullptr};

} // namespace

unsigned int CompressedScriptSpecialSize(unsigned int kind)
{
    if (kind == 0 || kind == 1) return 20;
    if (kind >= 2 && kind <= 5) return 32;
    return 0;
}

void SetPubKeyDecompressor(PubKeyDecompressFn fn) { g_decompress.store(fn); }

void SetPubKeyPointChecker(PubKeyPointCheckFn fn) { g_pointCheck.store(fn); }

uint64_t PackAmount(uint64_t n)
{
    if (n == 0) return 0;
    int e = 0;
    while ((n % 10) == 0 && e < 9) {
        n /= 10;
        e++;
    }
    if (e < 9) {
        // With e below 9 the loop stopped at a non-zero digit, so d is 1 to 9 and d - 1 fits base
        // 9. 1200 gives e 2, d 2, n 1, so 1 + (9 + 1) * 10 + 2 = 103.
        const uint64_t d = n % 10;
        n /= 10;
        return 1 + (n * 9 + d - 1) * 10 + e;
    }
    // Here the last digit may be zero, so it is not split off: 5000000000 gives e 9, n 5 and the
    // result 50.
    return 1 + (n - 1) * 10 + 9;
}

uint64_t UnpackAmount(uint64_t x)
{
    if (x == 0) return 0;
    x--;
    int e = static_cast<int>(x % 10);
    x /= 10;
    uint64_t n;
    if (e < 9) {
        // Undoes the packing: 103 becomes 102, e 2 and x 10, so d is 2, x is 1 and n is 12, then
        // two factors of ten give 1200.
        const uint64_t d = (x % 9) + 1;
        x /= 9;
        n = x * 10 + d;
    } else {
        n = x + 1;
    }
    while (e-- > 0) n *= 10;
    return n;
}

bool MatchKeyHashScript(const ScriptBytes& script, std::vector<unsigned char>& hash)
{
    // The size test comes first so the indexes stay in range; script[2] is the push length.
    if (script.size() == 25 && script[0] == OP_DUP && script[1] == OP_HASH160 && script[2] == 20 &&
        script[23] == OP_EQUALVERIFY && script[24] == OP_CHECKSIG) {
        hash.assign(script.begin() + 3, script.begin() + 23);
        return true;
    }
    return false;
}

bool MatchScriptHashScript(const ScriptBytes& script, std::vector<unsigned char>& hash)
{
    if (script.size() == 23 && script[0] == OP_HASH160 && script[1] == 20 && script[22] == OP_EQUAL) {
        hash.assign(script.begin() + 2, script.begin() + 22);
        return true;
    }
    return false;
}

bool MatchPubKeyScript(const ScriptBytes& script, std::vector<unsigned char>& pubkey)
{
    if (script.size() == 35 && script[0] == 33 && script[34] == OP_CHECKSIG && (script[1] == 0x02 || script[1] == 0x03)) {
        pubkey.assign(script.begin() + 1, script.begin() + 34);
        return true;
    }
    if (script.size() == 67 && script[0] == 65 && script[66] == OP_CHECKSIG && script[1] == 0x04) {
        const PubKeyPointCheckFn check = g_pointCheck.load();
        // Packing keeps only x and the parity of y, so a key off the curve could not be rebuilt
        // from it and must stay raw.
        if (check == nullptr || !check(script.data() + 1)) return false;
        pubkey.assign(script.begin() + 1, script.begin() + 66);
        return true;
    }
    return false;
}

bool PackScript(const ScriptBytes& script, std::vector<unsigned char>& out)
{
    std::vector<unsigned char> bytes;
    if (MatchKeyHashScript(script, bytes)) {
        out.assign(1, 0x00);
        out.insert(out.end(), bytes.begin(), bytes.end());
        return true;
    }
    if (MatchScriptHashScript(script, bytes)) {
        out.assign(1, 0x01);
        out.insert(out.end(), bytes.begin(), bytes.end());
        return true;
    }
    if (MatchPubKeyScript(script, bytes)) {
        if (bytes[0] == 0x04) {
            // bytes[64] is the last byte of y: an odd one gives kind 5, an even one kind 4.
            out.assign(1, static_cast<unsigned char>(0x04 | (bytes[64] & 0x01)));
        } else {
            out.assign(1, bytes[0]);
        }
        out.insert(out.end(), bytes.begin() + 1, bytes.begin() + 33);
        return true;
    }
    return false;
}

void ReadCompressedOutput(CDataStream& s, int64_t& amount, ScriptBytes& script)
{
    amount = static_cast<int64_t>(UnpackAmount(ReadVarInt<uint64_t>(s)));
    ReadCompressedScript(s, script);
}

bool DecompressSpecialScript(ScriptBytes& script, unsigned int kind, const std::vector<unsigned char>& in)
{
    script.clear();
    const unsigned int want = CompressedScriptSpecialSize(kind);
    // Also guarantees that the 32 bytes copied for kinds 4 and 5 fit the buffer behind its prefix.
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
    // Filled only after success, so every failure above leaves the script empty.
    script.assign_range(out.begin(), out.end());
    return true;
}

void ReadCompressedScript(CDataStream& s, ScriptBytes& script)
{
    script.clear();
    const uint32_t kind = ReadVarInt<uint32_t>(s);
    if (kind < COMPRESSED_SCRIPT_SPECIAL_KINDS) {
        std::vector<unsigned char> bytes(CompressedScriptSpecialSize(kind));
        // The payload is consumed before rebuilding, so a failed rebuild still leaves the stream
        // at the next item.
        s.read(reinterpret_cast<char*>(bytes.data()), bytes.size());
        if (!DecompressSpecialScript(script, kind, bytes)) script.clear();
        return;
    }
    // Cannot wrap, as kind is at least 6 here: a stored 31 means 25 raw bytes, and 6 an empty
    // script.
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

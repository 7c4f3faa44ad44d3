// The compact stored form of outputs in the coins database and the undo
// data: amounts packed by their trailing decimal zeros, special compact
// forms of the standard scripts, and the writer and reader of both.
//
// Stored form: an unsigned 32-bit VarInt s; for s < 6 the s-th special
// form's bytes follow (20 for kinds 0 and 1, 32 for kinds 2 to 5);
// otherwise s - 6 script bytes.
//
// Thread-safety: the functions are reentrant. The public-key decompressor
// hook is set once at start-up, before other threads run.
#ifndef YELT_PRIMITIVES_COMPRESSOR_H
#define YELT_PRIMITIVES_COMPRESSOR_H

#include <util/prevector.h>
#include <util/serialize.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class CDataStream;

// The byte container of scripts (CScript builds on it).
using ScriptBytes = prevector<28, unsigned char>;

// The number of special forms (kinds 0 to 5).
static constexpr unsigned int COMPRESSED_SCRIPT_SPECIAL_KINDS = 6;

// Stored scripts longer than this are read back as an unspendable script.
static constexpr unsigned int MAX_COMPRESSED_SCRIPT_SIZE = 10000;

/** Bytes that follow special kind `kind`: 20 for 0 and 1, 32 for 2 to 5, 0 otherwise. */
unsigned int CompressedScriptSpecialSize(unsigned int kind);

/**
 * Turns the 33-byte compressed public key at in33 into its 65-byte
 * uncompressed form at out65. Returns false when in33 is not a point of the
 * curve. Provided by the key code, which owns the elliptic-curve library.
 */
using PubKeyDecompressFn = bool (*)(const unsigned char* in33, unsigned char* out65);

/** Installs the decompressor used for kinds 4 and 5 (nullptr removes it). */
void SetPubKeyDecompressor(PubKeyDecompressFn fn);

/**
 * Rebuilds the standard script of special kind `kind` from its bytes:
 * 0 pay-to-key-hash, 1 pay-to-script-hash, 2 and 3 pay-to-compressed-key,
 * 4 and 5 pay-to-uncompressed-key (even and odd y). Returns false, with the
 * script emptied, for a kind above 5, bytes of the wrong length, or a key
 * that cannot be decompressed (also when no decompressor is installed).
 */
[[nodiscard]] bool DecompressSpecialScript(ScriptBytes& script, unsigned int kind, const std::vector<unsigned char>& in);

/**
 * Tells whether the 65-byte uncompressed key at in65 is a point of the
 * curve. Provided by the key code; without one no uncompressed key is packed.
 */
using PubKeyPointCheckFn = bool (*)(const unsigned char* in65);

/** Installs the point check used when packing uncompressed keys (nullptr removes it). */
void SetPubKeyPointChecker(PubKeyPointCheckFn fn);

/** Maps an amount to a smaller number by its trailing decimal zeros (0 stays 0). */
uint64_t PackAmount(uint64_t n);
/** The inverse of PackAmount. */
uint64_t UnpackAmount(uint64_t x);

/** The 25-byte pay-to-key-hash shape; hash gets its 20 bytes. */
[[nodiscard]] bool MatchKeyHashScript(const ScriptBytes& script, std::vector<unsigned char>& hash);
/** The 23-byte pay-to-script-hash shape; hash gets its 20 bytes. */
[[nodiscard]] bool MatchScriptHashScript(const ScriptBytes& script, std::vector<unsigned char>& hash);
/**
 * Pay-to-public-key: the 35-byte shape with a key starting 02 or 03 (not
 * checked further), or the 67-byte shape with a key starting 04 that is a
 * point of the curve. pubkey gets the key's bytes.
 */
[[nodiscard]] bool MatchPubKeyScript(const ScriptBytes& script, std::vector<unsigned char>& pubkey);

/**
 * The special form of a standard script: its kind byte then 20 or 32 bytes
 * (21 or 33 in all). False for every other script, which is stored raw.
 */
[[nodiscard]] bool PackScript(const ScriptBytes& script, std::vector<unsigned char>& out);

/** Writes the stored form of a script. */
template <typename Stream>
void WriteCompressedScript(Stream& s, const ScriptBytes& script)
{
    std::vector<unsigned char> packed;
    if (PackScript(script, packed)) {
        // The kind byte doubles as its own one-byte VarInt.
        s.write(reinterpret_cast<const char*>(packed.data()), packed.size());
        return;
    }
    WriteVarInt(s, static_cast<uint32_t>(script.size() + COMPRESSED_SCRIPT_SPECIAL_KINDS));
    if (!script.empty()) s.write(reinterpret_cast<const char*>(script.data()), script.size());
}

/** Writes VarInt(PackAmount(amount)) then the stored script form. */
template <typename Stream>
void WriteCompressedOutput(Stream& s, int64_t amount, const ScriptBytes& script)
{
    WriteVarInt(s, PackAmount(static_cast<uint64_t>(amount)));
    WriteCompressedScript(s, script);
}

/** Reads what WriteCompressedOutput wrote. Throws StreamFailure on bad data. */
void ReadCompressedOutput(CDataStream& s, int64_t& amount, ScriptBytes& script);

/**
 * Reads the stored form into script. A special form that cannot be rebuilt
 * leaves the script empty. A plain script longer than
 * MAX_COMPRESSED_SCRIPT_SIZE becomes the single byte 0x6a and its bytes are
 * skipped. Throws StreamFailure on short or malformed data.
 */
void ReadCompressedScript(CDataStream& s, ScriptBytes& script);

#endif // YELT_PRIMITIVES_COMPRESSOR_H

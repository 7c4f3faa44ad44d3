// The script field of coins database values: special compact forms of the
// standard scripts, and the reader of the stored form.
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

#include <cstddef>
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
 * Reads the stored form into script. A special form that cannot be rebuilt
 * leaves the script empty. A plain script longer than
 * MAX_COMPRESSED_SCRIPT_SIZE becomes the single byte 0x6a and its bytes are
 * skipped. Throws StreamFailure on short or malformed data.
 */
void ReadCompressedScript(CDataStream& s, ScriptBytes& script);

#endif // YELT_PRIMITIVES_COMPRESSOR_H

// Text forms of core types: reading scripts, transactions, blocks, hashes and
// byte strings from user and RPC text, and rendering amounts, scripts and
// transactions as text, hex and JSON.
//
// Readers of outside text never crash: they return false or throw
// std::runtime_error with a fixed message, as each declaration says.
//
// Thread-safety: every function may run on any thread at the same time; the
// only shared data are constant tables, built before first use.
#ifndef YELT_PRIMITIVES_CORE_IO_H
#define YELT_PRIMITIVES_CORE_IO_H

#include <primitives/transaction.h>
#include <script/script.h>
#include <util/amount.h>
#include <util/uint256.h>

#include <string>
#include <vector>

class CBlock;
class CDataStream;
class UniValue;

// ---------------------------------------------------------------------------
// Reading

/**
 * Builds a script from its text: tokens separated by spaces, tabs and line
 * feeds. A token is a decimal number (pushed as a script number, small
 * numbers as their opcodes), "0x" and hex digits (bytes appended as they
 * are), 'text' (a push of the bytes between the quotes) or an opcode name
 * with or without "OP_". Throws std::runtime_error("script parse error") at
 * the first token that is none of these; no partial script is returned.
 */
CScript ParseScriptText(const std::string& text);

/**
 * Reads a transaction from hex, trying the plain form first (when allowed)
 * and then the witness form (when allowed). A reading counts only when it
 * consumes every byte; with both allowed, the plain reading also needs
 * TransactionScriptsLookSane. Returns false for text that is not hex or for
 * which no allowed reading works; tx is then partly read and must be
 * discarded. Throws nothing.
 */
[[nodiscard]] bool DecodeTransactionHex(CMutableTransaction& tx, const std::string& hex, bool tryNoWitness,
                                        bool tryWitness);

/**
 * True when every script of the transaction (the input scripts unless it is
 * a coinbase) has only valid opcodes and is at most MAX_SCRIPT_BYTES long.
 */
[[nodiscard]] bool TransactionScriptsLookSane(const CMutableTransaction& tx);

/**
 * Reads a block (header, CryptoNote part, transactions with witness) from
 * hex into a fresh block; bytes after the last transaction are ignored.
 * Returns false on text that is not hex or on any reading failure; block is
 * then partly read; discard it. Throws nothing.
 */
[[nodiscard]] bool DecodeBlockHex(CBlock& block, const std::string& hex);

/**
 * Reads a 256-bit hash from exactly 64 hex digits (the text form, last byte
 * first). Throws std::runtime_error "<name> must be hexadecimal string (not
 * '<text>')" for text that is not hex, and "<name> must be of length 64 (not
 * <n>, for '<text>')" for hex of another length, so a short or long id can
 * never name another object.
 */
uint256 ParseHashText(const std::string& text, const std::string& name);

/** ParseHashText of a JSON string; any other JSON value is read as the empty text. */
uint256 ParseHashValue(const UniValue& value, const std::string& name);

/**
 * The bytes of a JSON string of hex digits; any other JSON value is read as
 * the empty text. Throws the hexadecimal-string message of ParseHashText.
 */
std::vector<unsigned char> ParseHexValue(const UniValue& value, const std::string& name);

/**
 * Reads a script (compact size, then its bytes) from the stream, growing it
 * by at most MAX_VECTOR_BATCH_BYTES beyond what was read. Throws the stream's
 * StreamFailure on short data or a bad compact size; the script then holds
 * what was read.
 */
void ReadScriptFromDataStream(CDataStream& s, CScript& script);

// ---------------------------------------------------------------------------
// Rendering

/**
 * In-place building of large JSON trees. The JSON library copies a value on
 * every insertion and gives no writable access to members, so a tree built
 * from the leaves up is copied once per level. These insert `empty` (an empty
 * object or array) and return the inserted member for filling. The
 * reference stays valid until the container itself is changed again.
 */
UniValue& PushKVInPlace(UniValue& object, const std::string& key, const UniValue& empty);
UniValue& PushBackInPlace(UniValue& array, const UniValue& empty);

/** An amount as a JSON number with exactly eight decimals, e.g. -1.23456789. */
UniValue AmountToJson(CAmount amount);

/**
 * The assembly text of a script: operations separated by single spaces,
 * pushes of up to 4 bytes as decimal numbers, longer pushes as hex, other
 * opcodes by name; "[error]" ends the text at an unreadable operation. With
 * decodeSigHash, a push that passes the strict signature encoding check
 * shows its hash type by name ("...[ALL]"), unless the script is
 * unspendable.
 */
std::string ScriptToAsmText(const CScript& script, bool decodeSigHash);

/**
 * The short text of a script, in the token style ParseScriptText reads:
 * small numbers in decimal, named opcodes without "OP_", everything else as
 * "0x" hex.
 */
std::string ScriptToShortText(const CScript& script);

/**
 * Adds "asm", "hex" (when includeHex), then either "type" alone, or
 * "reqSigs", "type" and "addresses" when destinations can be taken from the
 * script.
 */
void ScriptPubKeyToJson(const CScript& script, UniValue& out, bool includeHex);

/** Appends the script as compact size and bytes. */
void WriteScript(CDataStream& s, const CScript& script);

/**
 * Lower-case hex of the transaction's wire form; serializeFlags is 0 or
 * TX_NO_WITNESS_FLAG (to leave witness data out).
 */
std::string EncodeTransactionHex(const CTransaction& tx, int serializeFlags = 0);

/**
 * Adds the JSON fields of a transaction to out: "txid", "hash", "version",
 * "size", "vsize", "locktime", "vin", "vout", then "blockhash" (only when
 * hashBlock is not zero) and "hex" (only when includeHex).
 */
void TransactionToJson(const CTransaction& tx, const uint256& hashBlock, UniValue& out, bool includeHex = true,
                       int serializeFlags = 0);

#endif // YELT_PRIMITIVES_CORE_IO_H

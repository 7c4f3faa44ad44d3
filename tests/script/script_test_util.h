// Helpers of the script tests: scripts from hex or from a small assembly
// text, and signatures made the way a signer makes them.
#ifndef YELT_TESTS_SCRIPT_SCRIPT_TEST_UTIL_H
#define YELT_TESTS_SCRIPT_SCRIPT_TEST_UTIL_H

#include <primitives/transaction.h>
#include <script/interpreter.h>
#include <script/key.h>
#include <script/script.h>

#include <cstdint>
#include <string>
#include <vector>

namespace script_test {

using Bytes = std::vector<unsigned char>;

Bytes B(const std::string& hex);
std::string Hex(const CScript& script);
CScript ScriptFromHex(const std::string& hex);

/**
 * Assembles space-separated tokens: an opcode name with or without "OP_"
 * (as GetOpcodeName prints it), a decimal number (pushed with PushInt64),
 * [hex] (pushed with PushData), 'text' (its ASCII pushed), or 0x<hex>
 * (raw bytes appended as they are).
 */
CScript Asm(const std::string& text);

/** A key from 32 hex secret bytes. */
CKey KeyFromHex(const std::string& secretHex, bool compressed = true);

/** DER signature of input nIn followed by the hash-type byte. */
Bytes SignInput(const CKey& key, const CScript& scriptCode, const CTransaction& tx, uint32_t nIn, int hashType,
                CAmount amount, SignatureVersion sigVersion);

/** A one-input, one-output transaction spending outpoint (00..01, 0), version 1, lock time 0. */
CMutableTransaction SpendingTx(const CScript& scriptSig = CScript(), const CScriptWitness& witness = CScriptWitness());

} // namespace script_test

#endif

// Printed opcode names and the valid-opcode test that the script text forms
// and the raw-transaction reader rely on.
//
// Thread-safety: pure functions over constant tables; safe from any thread.
#ifndef YELT_SCRIPT_SCRIPT_TEXT_H
#define YELT_SCRIPT_SCRIPT_TEXT_H

#include <script/script.h>

#include <cstddef>

// Largest push HasOnlyValidOpcodes accepts, and the last opcode it accepts.
static constexpr size_t MAX_PUSH_BYTES = 3072;
static constexpr unsigned int LAST_VALID_OPCODE = OP_NOP10;

/**
 * The printed name of an opcode: "0", "-1", "1".."16" for the small numbers,
 * "OP_..." for named opcodes, "OP_UNKNOWN" for every other value (direct push
 * lengths 0x01..0x4b and values above 0xff included). Never null; the text is
 * a constant that lives for the whole process.
 */
const char* GetOpcodeName(unsigned int opcode);

/**
 * True when every operation of the script reads completely, no opcode is
 * above LAST_VALID_OPCODE and no push carries more than MAX_PUSH_BYTES.
 * Key-value opcodes (0xd0..0xd2) therefore make it false.
 */
[[nodiscard]] bool HasOnlyValidOpcodes(const CScript& script);

#endif // YELT_SCRIPT_SCRIPT_TEXT_H

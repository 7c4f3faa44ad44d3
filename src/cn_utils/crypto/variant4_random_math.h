// CryptonightR random math: the per-height program of 32-bit arithmetic that
// variant 4 of the CryptoNight slow hash runs in every main-loop iteration,
// its generator, a portable interpreter, and a compiler to x86-64 machine
// code.
//
// Registers r0..r8 are unsigned 32-bit. r0..r3 are the working registers and
// keep their values across the iterations of one hash; r4..r8 are inputs,
// reloaded every iteration and never written by a program.
//
// The compiled routine keeps every program register in a general register
// other than the stack pointer, so a signal delivered while it runs finds a
// valid stack. Its code lives in a page that is writable while it is written
// and executable while it runs, never both (CryptonightRCodePage).
//
// Thread-safety: the generator, interpreter and compiler use only caller
// memory. A code page belongs to one thread.
#ifndef YELT_CN_UTILS_CRYPTO_VARIANT4_RANDOM_MATH_H
#define YELT_CN_UTILS_CRYPTO_VARIANT4_RANDOM_MATH_H

#include <cstddef>
#include <cstdint>

/** Opcodes; all arithmetic is modulo 2^32. */
enum class cryptonight_r_op : uint8_t {
    MUL = 0, // dst = dst * src
    ADD = 1, // dst = dst + src + K
    SUB = 2, // dst = dst - src
    ROR = 3, // dst = dst rotated right by src mod 32
    ROL = 4, // dst = dst rotated left by src mod 32
    XOR = 5, // dst = dst ^ src
    RET = 6, // end of program
};

struct cryptonight_r_instruction {
    cryptonight_r_op opcode = cryptonight_r_op::RET;
    uint8_t dst_index = 0; // 0..3
    uint8_t src_index = 0; // 0..8
    uint32_t constant = 0; // K; used by ADD only, 0 otherwise
};

static constexpr int CRYPTONIGHT_R_MIN_INSTRUCTIONS = 60;
static constexpr int CRYPTONIGHT_R_MAX_INSTRUCTIONS = 70;
/** Program array length: the longest program plus its RET. */
static constexpr int CRYPTONIGHT_R_PROGRAM_SIZE = CRYPTONIGHT_R_MAX_INSTRUCTIONS + 1;
static constexpr int CRYPTONIGHT_R_REGISTERS = 9;
/** Size of the code page a compiled program must fit. */
static constexpr size_t CRYPTONIGHT_R_CODE_SIZE = 4096;

/**
 * Fills program[0..count] with the program for `height`: count (60..70)
 * generated instructions followed by one RET. Returns count. The same height
 * always gives the same program.
 */
int cryptonight_r_generate_program(cryptonight_r_instruction program[CRYPTONIGHT_R_PROGRAM_SIZE], uint64_t height);

/** Runs the program on regs (r0..r8) up to its RET; writes only r0..r3. */
void cryptonight_r_interpret(const cryptonight_r_instruction* program, uint32_t regs[CRYPTONIGHT_R_REGISTERS]);

/**
 * Writes x86-64 machine code for the program (up to its RET) into
 * [code, code + size). The code is a routine that takes the address of the
 * nine registers as its one argument under the System V calling convention,
 * reads r0..r8 and writes back r0..r3. Returns 0, or -1 when the code does
 * not fit `size` (code then holds a partial routine that must not run).
 * When code_length is not null it receives the bytes written on success.
 */
int cryptonight_r_compile(const cryptonight_r_instruction* program, uint8_t* code, size_t size,
                          size_t* code_length = nullptr);

/** The compiled routine. */
using cryptonight_r_routine = void (*)(uint32_t* regs);

/**
 * One page for compiled programs. The page is mapped read-write; Load
 * writes a program into it and then turns it read-execute, and turns it
 * back read-write before the next program is written. Where no page can be
 * mapped, the code block comes from the heap instead and never executes.
 */
class CryptonightRCodePage
{
public:
    CryptonightRCodePage();
    ~CryptonightRCodePage();
    CryptonightRCodePage(const CryptonightRCodePage&) = delete;
    CryptonightRCodePage& operator=(const CryptonightRCodePage&) = delete;

    /**
     * Compiles `program` into the page and makes it executable. Returns the
     * routine, or null when the page cannot be made executable (the caller
     * then interprets the program). A program that does not fit the page is
     * a broken generator: it prints "Error generating CryptonightR code" and
     * aborts.
     */
    cryptonight_r_routine Load(const cryptonight_r_instruction* program);

    /** Whether the code block is a page mapping (false: heap, interpret only). */
    bool IsMapped() const { return m_mapped; }

private:
    uint8_t* m_block = nullptr;     // the mapping, or the heap block
    uint8_t* m_page = nullptr;      // first page-aligned address in m_block
    bool m_mapped = false;
    bool m_executable = false;      // current protection of a mapped page
    bool m_exec_refused = false;    // the system refused execute permission once
};

#endif // YELT_CN_UTILS_CRYPTO_VARIANT4_RANDOM_MATH_H

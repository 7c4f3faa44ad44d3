// Opcode ranges of the program instructions, in instruction order, as the
// running sums of the published instruction frequencies (the same in both
// parameter profiles). Written out here rather than taken from the decoder,
// so tests check the decoder against them.
#ifndef YELT_TESTS_CN_UTILS_RANDOMX_OPCODE_RANGES_H
#define YELT_TESTS_CN_UTILS_RANDOMX_OPCODE_RANGES_H

#include <ostream>

namespace rx_test {

struct OpRange {
    const char* name;
    int first;
    int last;
};

// Test parameters print as their name.
inline void PrintTo(const OpRange& r, std::ostream* os)
{
    *os << r.name;
}

inline constexpr OpRange kRanges[] = {
    {"IADD_RS", 0, 15},    {"IADD_M", 16, 22},    {"ISUB_R", 23, 38},    {"ISUB_M", 39, 45},
    {"IMUL_R", 46, 61},    {"IMUL_M", 62, 65},    {"IMULH_R", 66, 69},   {"IMULH_M", 70, 70},
    {"ISMULH_R", 71, 74},  {"ISMULH_M", 75, 75},  {"IMUL_RCP", 76, 83},  {"INEG_R", 84, 85},
    {"IXOR_R", 86, 100},   {"IXOR_M", 101, 105},  {"IROR_R", 106, 113},  {"IROL_R", 114, 115},
    {"ISWAP_R", 116, 119}, {"FSWAP_R", 120, 123}, {"FADD_R", 124, 139},  {"FADD_M", 140, 144},
    {"FSUB_R", 145, 160},  {"FSUB_M", 161, 165},  {"FSCAL_R", 166, 171}, {"FMUL_R", 172, 203},
    {"FDIV_M", 204, 207},  {"FSQRT_R", 208, 213}, {"CBRANCH", 214, 238}, {"CFROUND", 239, 239},
    {"ISTORE", 240, 255},
};

} // namespace rx_test

#endif // YELT_TESTS_CN_UTILS_RANDOMX_OPCODE_RANGES_H

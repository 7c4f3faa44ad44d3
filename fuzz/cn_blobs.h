// The documented leniency of the CryptoNote varint reader: a varint that is
// overlong (its last group is zero, as in 80 00 or ff 00) or damaged (a
// group too large for its field) is accepted with the value gathered so
// far, and the writer then uses the shortest form. So an accepted blob
// writes back either to the same bytes or to fewer, and that rewrite must
// then read and write back exactly.
#ifndef YELT_FUZZ_CN_BLOBS_H
#define YELT_FUZZ_CN_BLOBS_H

#include <string>

namespace yelt_fuzz {

inline bool IsShortestFormRewrite(const std::string& original, const std::string& written)
{
    return written == original || written.size() < original.size();
}

} // namespace yelt_fuzz

#endif // YELT_FUZZ_CN_BLOBS_H

/*
 * Checks the superscalar program generator, its executor, its instruction tables and the
 * reciprocal helper against results worked out separately here. Expected sizes, latencies and
 * decoder layouts come from JSON, loaded once and shared through Tables(). Generate turns a text
 * key into a program, which the tests then either examine statically or run beside ReferenceRun, a
 * plain integer model of each opcode. Program keys are fixed, while register contents and most
 * divisors come from a random seed.
 */
#include <cn_utils/randomx/blake2_generator.h>
#include <cn_utils/randomx/reciprocal.h>
#include <cn_utils/randomx/superscalar.h>

#include <common/test_util.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace randomx;

namespace {

// Macro-op byte sizes, latencies and port sets of each instruction, read
// from the published tables in randomx.json rather than from the code.
struct PublishedTables {
    // Holds one size per macro-op, so the immediates that come in several widths need the
    // correction made in macroOpSizes.
    std::map<std::string, int> size;    // macro-op -> bytes (first listed)
    std::map<std::string, int> latency; // macro-op -> cycles
    std::map<std::string, std::vector<std::string>> ops;  // instruction -> macro-ops
    std::vector<std::vector<int>> decoders;

    PublishedTables()
    {
        // Kept as a local value because the references taken below point into it and must stay
        // valid until the constructor ends.
        const UniValue ss = yelt_test::ReadJsonData("randomx.json")["superscalarhash_6"];
        const UniValue& mops = ss["table_6_2_1_macro_ops"];
        for (size_t i = 0; i < mops.size(); ++i) {
            size[mops[i]["macro_op"].get_str()] = mops[i]["size_bytes"][0].get_int();
            latency[mops[i]["macro_op"].get_str()] = mops[i]["latency_cycles"].get_int();
        }
        const UniValue& ins = ss["table_6_1_1_instructions"];
        for (size_t i = 0; i < ins.size(); ++i) {
            std::vector<std::string> list;
            for (size_t j = 0; j < ins[i]["macro_op_list"].size(); ++j) list.push_back(ins[i]["macro_op_list"][j].get_str());
            ops[ins[i]["instruction"].get_str()] = list;
        }
        const UniValue& dec = ss["table_6_3_1_decoder_configurations"];
        for (size_t i = 0; i < dec.size(); ++i) {
            std::vector<int> slots;
            for (size_t j = 0; j < dec[i]["slot_sizes"].size(); ++j) slots.push_back(dec[i]["slot_sizes"][j].get_int());
            decoders.push_back(slots);
        }
    }

    // Name in the published instruction table and byte sizes of the
    // instruction's macro-ops (add_ri / xor_ri take 7, 8 or 9 bytes).
    static const char* name(int opcode)
    {
        // Indexed by opcode, so the order must follow the SS_ enumeration and callers must pass 0
        // to 13. Entries 5 to 10 alternate between two names because the three immediate widths
        // share one published row.
        static const char* const kNames[14] = {"ISUB_R", "IXOR_R", "IADD_RS", "IMUL_R", "IROR_C",
                                               "IADD_C", "IXOR_C", "IADD_C", "IXOR_C", "IADD_C",
                                               "IXOR_C", "IMULH_R", "ISMULH_R", "IMUL_RCP"};
        return kNames[opcode];
    }

    // Looks up each macro-op through the instruction's published name; at() throws on a missing
    // entry instead of quietly supplying a zero size.
    std::vector<int> macroOpSizes(int opcode) const
    {
        std::vector<int> sizes;
        for (const std::string& op : ops.at(name(opcode))) sizes.push_back(size.at(op));
        // Opcodes come in add/xor pairs per width, so halving the offset gives the width step:
        // offsets 0 and 1 give 7 bytes, 2 and 3 give 8, 4 and 5 give 9.
        if (opcode >= SS_IADD_C7 && opcode <= SS_IXOR_C9) sizes[0] = 7 + (opcode - SS_IADD_C7) / 2;
        return sizes;
    }
};

// The tables are parsed on the first call and reused by later ones.
const PublishedTables& Tables()
{
    static const PublishedTables t;
    return t;
}

SuperscalarCode Generate(const std::string& key)
{
    Blake2Stream stream(key.data(), key.size());
    SuperscalarCode code;
    generateSuperscalarProgram(code, stream);
    return code;
}

// Zero is handled apart because shifting a 64-bit value by 64 is undefined in C++.
uint64_t Rotr(uint64_t x, unsigned n) { return n == 0 ? x : (x >> n) | (x << (64 - n)); }

// Straight transcription of the published operation column.
void ReferenceRun(uint64_t (&r)[8], const SuperscalarCode& p)
{
    // Opcodes appear below as bare numbers, so a reordered enumeration shows up as a mismatch
    // instead of being followed silently.
    for (uint32_t i = 0; i < p.size; ++i) {
        const SuperscalarInstruction& x = p.instructions[i];
        // Sign-extends the immediate: 0xFFFFFFFF becomes 64 one bits, so adding it subtracts 1.
        const uint64_t imm = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(x.imm32)));
        uint64_t& d = r[x.dst];
        const uint64_t s = r[x.src];
        switch (x.opcode) {
        case 0: d = d - s; break;
        case 1: d = d ^ s; break;
        // The shift is bits 2 and 3 of mod: mod 0x0C gives 3, so s is multiplied by 8 before the
        // addition.
        case 2: d = d + (s << ((x.mod >> 2) % 4)); break;
        case 3: d = d * s; break;
        case 4: d = Rotr(d, x.imm32 % 64); break;
        case 5: case 7: case 9: d = d + imm; break;
        case 6: case 8: case 10: d = d ^ imm; break;
        case 11: d = static_cast<uint64_t>((static_cast<unsigned __int128>(d) * s) >> 64); break;
        case 12: {
            // Both operands are widened as signed values. With d = -1 and s = 1 the product is -1
            // and its high half is all ones, where the unsigned case 11 would give 0.
            const __int128 prod = static_cast<__int128>(static_cast<int64_t>(d)) * static_cast<int64_t>(s);
            d = static_cast<uint64_t>(static_cast<unsigned __int128>(prod) >> 64);
            break;
        }
        case 13: {
            // 2^x / imm32 with x the largest value that keeps the result in 64 bits.
            const unsigned bits = 64 - __builtin_clzll(x.imm32);
            // bits is the bit length of the divisor. For 3 it is 2, and 2^65 / 3 rounds down to
            // 0xAAAAAAAAAAAAAAAA. A power of two would give exactly 2^64, which the cast turns
            // into 0, and a zero divisor has no defined bit count.
            d = d * static_cast<uint64_t>((static_cast<unsigned __int128>(1) << (63 + bits)) / x.imm32);
            break;
        }
        // FAIL returns from this function only, so it needs the void return type, and the calling
        // test carries on.
        default: FAIL() << "bad opcode";
        }
    }
}

} // namespace

TEST(ReciprocalTest, MatchesWideDivision)
{
    EXPECT_EQ(reciprocalOf(3), 0xAAAAAAAAAAAAAAAAULL);
    std::mt19937 rng(yelt_test::RandomSeed());
    // Small divisors plus values next to 2^31 and at the top of the 32-bit range, where the bit
    // length changes or peaks.
    std::vector<uint32_t> divisors = {3, 5, 6, 7, 9, 10, 0x7FFFFFFF, 0x80000001, 0xFFFFFFFF, 0xFFFFFFFE};
    for (int i = 0; i < 2000; ++i) divisors.push_back(rng() | 3); // never 0 or a power of two
    for (uint32_t d : divisors) {
        const unsigned bits = 64 - __builtin_clzll(d);
        const unsigned __int128 q = (static_cast<unsigned __int128>(1) << (63 + bits)) / d;
        // Checked before the narrowing cast below, which would otherwise drop a 65th bit
        // unnoticed.
        ASSERT_LT(q >> 64, 1u) << d;
        ASSERT_EQ(reciprocalOf(d), static_cast<uint64_t>(q)) << d;
    }
}

TEST(ReciprocalDeathTest, ZeroDivisorStops)
{
    EXPECT_DEATH((void)reciprocalOf(0), "divisor != 0");
}

TEST(SuperscalarTest, ProgramsObeyTheGeneratorRules)
{
    const PublishedTables& t = Tables();
    for (int k = 0; k < 40; ++k) {
        const SuperscalarCode p = Generate("program rules " + std::to_string(k));
        SCOPED_TRACE(k);
        ASSERT_GT(p.size, 0u);
        // Bounds the loops below, which index the instruction array up to p.size.
        ASSERT_LE(p.size, SuperscalarMaxSize);

        int codeSize = 0, macroOps = 0, muls = 0;
        std::vector<int> stream; // byte sizes of all macro-ops, in decode order
        for (uint32_t i = 0; i < p.size; ++i) {
            const SuperscalarInstruction& x = p.instructions[i];
            // These are fatal checks because opcode later indexes the name table and dst and src
            // index arrays of eight.
            ASSERT_LT(x.opcode, SS_INSTRUCTION_COUNT);
            ASSERT_LT(x.dst, 8);
            ASSERT_LT(x.src, 8);
            switch (x.opcode) {
            case SS_ISUB_R: case SS_IXOR_R: case SS_IMUL_R:
                // With equal registers, a subtraction or xor would always leave zero and lose the
                // register's contents.
                EXPECT_NE(x.dst, x.src) << i;
                break;
            case SS_IADD_RS:
                EXPECT_NE(x.dst, x.src) << i;
                EXPECT_NE(x.dst, 5) << i;
                break;
            case SS_IROR_C:
                EXPECT_TRUE(x.imm32 >= 1 && x.imm32 <= 63) << i;
                EXPECT_EQ(x.src, x.dst);
                break;
            case SS_IMUL_RCP:
                EXPECT_NE(x.imm32, 0u);
                // Clearing the lowest set bit leaves zero only for powers of two: 12 & 11 is 8,
                // but 8 & 7 is 0. Their reciprocal would not fit in 64 bits.
                EXPECT_NE(x.imm32 & (x.imm32 - 1), 0u) << "power of two " << x.imm32;
                EXPECT_EQ(x.src, x.dst);
                break;
            default:
                break;
            }
            if (x.opcode == SS_IMUL_R || x.opcode == SS_IMULH_R || x.opcode == SS_ISMULH_R || x.opcode == SS_IMUL_RCP) ++muls;
            for (int s : t.macroOpSizes(x.opcode)) {
                codeSize += s;
                ++macroOps;
                stream.push_back(s);
            }
        }
        EXPECT_EQ(p.codeSize, codeSize);
        EXPECT_EQ(p.macroOps, macroOps);
        EXPECT_EQ(p.mulCount, muls);
        EXPECT_LE(p.decodeCycles, RANDOMX_SUPERSCALAR_LATENCY);

        // The macro-ops must tile into 16-byte decode groups of the published
        // configurations (only the very last group may be cut short).
        size_t pos = 0;
        int groups = 0;
        // Each round takes the longest configuration that fits at pos. A configuration counts if
        // all its slots match, or if the stream ends while they still match; a stream ending in 4,
        // 8 would fit the start of a 4-8-4 layout. Requiring n > matched means a match covers at
        // least one macro-op, so pos advances and the loop ends.
        while (pos < stream.size()) {
            const std::vector<int>* match = nullptr;
            size_t matched = 0;
            for (const auto& cfg : t.decoders) {
                size_t n = 0;
                while (n < cfg.size() && pos + n < stream.size() && stream[pos + n] == cfg[n]) ++n;
                if (n == cfg.size() || pos + n == stream.size()) {
                    if (n > matched) {
                        match = &cfg;
                        matched = n;
                    }
                }
            }
            ASSERT_NE(match, nullptr) << "macro-op " << pos << " starts no decoder group";
            pos += matched;
            ++groups;
        }
        EXPECT_LE(groups, p.decodeCycles);

        // Longest dependency chain, one step per instruction.
        int chain[8] = {};
        for (uint32_t i = 0; i < p.size; ++i) {
            const SuperscalarInstruction& x = p.instructions[i];
            // The new depth is one more than the deeper input: with dst at 2 and src at 5, dst
            // becomes 6.
            int v = chain[x.dst] + 1;
            if (x.src != x.dst && chain[x.src] + 1 > v) v = chain[x.src] + 1;
            chain[x.dst] = v;
        }
        int best = 0;
        // The strict comparison gives ties to the lowest register number, and the program's
        // address register must follow the same rule.
        for (int r = 1; r < 8; ++r)
            if (chain[r] > chain[best]) best = r;
        EXPECT_EQ(p.addressRegister, best);
        EXPECT_EQ(p.asicLatency, chain[best]);

        // Results cannot be ready before their inputs plus the published
        // latency of the path through the instruction.
        int ready[8] = {};
        for (uint32_t i = 0; i < p.size; ++i) {
            const SuperscalarInstruction& x = p.instructions[i];
            int v;
            if (x.opcode == SS_IMULH_R || x.opcode == SS_ISMULH_R) {
                // Leaves out the wait for dst, which can only make this lower bound looser, not
                // wrong.
                v = ready[x.src] + 4; // the multiplication reads src
            } else if (x.opcode == SS_IMUL_RCP) {
                // The old dst value enters at the multiplication, so that latency is used and not
                // that of the first macro-op in the list.
                v = ready[x.dst] + t.latency.at("imul_rr");
            } else {
                const int lat = t.latency.at(t.ops.at(PublishedTables::name(x.opcode))[0]);
                v = std::max(ready[x.dst], x.src != x.dst ? ready[x.src] : 0) + lat;
            }
            ready[x.dst] = v;
        }
        // Only a lower bound is tested, as an instruction may be scheduled later than its inputs
        // allow.
        for (int r = 0; r < 8; ++r) EXPECT_GE(p.cpuLatencies[r], ready[r]) << "register " << r;
    }
}

TEST(SuperscalarTest, GenerationIsDeterministicAndKeyed)
{
    const SuperscalarCode a = Generate("same key");
    const SuperscalarCode b = Generate("same key");
    const SuperscalarCode c = Generate("other key");
    ASSERT_EQ(a.size, b.size);
    EXPECT_EQ(0, std::memcmp(a.instructions, b.instructions, a.size * sizeof(SuperscalarInstruction)));
    EXPECT_EQ(a.addressRegister, b.addressRegister);
    // The byte comparison runs only when the sizes are equal, so a.size covers both programs.
    EXPECT_TRUE(a.size != c.size ||
                std::memcmp(a.instructions, c.instructions, a.size * sizeof(SuperscalarInstruction)) != 0);
}

TEST(SuperscalarTest, ExecutionMatchesReferenceWithAndWithoutReciprocalList)
{
    std::mt19937_64 rng(yelt_test::RandomSeed());
    for (int k = 0; k < 20; ++k) {
        const SuperscalarCode p = Generate("exec " + std::to_string(k));
        uint64_t regs[8];
        for (auto& r : regs) r = rng();
        uint64_t expected[8];
        std::copy(regs, regs + 8, expected);
        ReferenceRun(expected, p);

        uint64_t direct[8];
        std::copy(regs, regs + 8, direct);
        // Without a list, imm32 of IMUL_RCP is the divisor itself.
        runSuperscalarProgram(direct, p, nullptr);
        for (int r = 0; r < 8; ++r) ASSERT_EQ(direct[r], expected[r]) << "program " << k << " register " << r;

        // The same program with divisors replaced by list indices.
        SuperscalarCode indexed = p;
        std::vector<uint64_t> list;
        for (uint32_t i = 0; i < indexed.size; ++i) {
            if (indexed.instructions[i].opcode == SS_IMUL_RCP) {
                // The reciprocal has to be taken before the next statement overwrites the divisor
                // with its list position, starting at 0.
                list.push_back(reciprocalOf(indexed.instructions[i].imm32));
                indexed.instructions[i].imm32 = static_cast<uint32_t>(list.size() - 1);
            }
        }
        uint64_t viaList[8];
        std::copy(regs, regs + 8, viaList);
        // With a list, the same field is an index into it, and the registers must still end up
        // identical.
        runSuperscalarProgram(viaList, indexed, &list);
        for (int r = 0; r < 8; ++r) ASSERT_EQ(viaList[r], expected[r]) << "program " << k << " register " << r;
    }
}

TEST(SuperscalarTest, TablesMatchPublishedMacroOps)
{
    const PublishedTables& t = Tables();
    for (int op = 0; op < SS_INSTRUCTION_COUNT; ++op) {
        const superscalar_tables::InstructionInfo& info = superscalar_tables::instructionInfo(op);
        const std::vector<int> sizes = t.macroOpSizes(op);
        // Stops the test on a count mismatch, so the loop below cannot read past the end of sizes.
        ASSERT_EQ(info.opCount, static_cast<int>(sizes.size())) << info.name;
        for (int i = 0; i < info.opCount; ++i) EXPECT_EQ(info.ops[i]->size, sizes[i]) << info.name;
    }
    // Configurations are compared by position, so both tables must list them in the same order.
    for (int d = 0; d < superscalar_tables::DecoderConfigCount; ++d) {
        const superscalar_tables::DecoderConfig& cfg = superscalar_tables::decoderConfig(d);
        ASSERT_EQ(cfg.slotCount, static_cast<int>(t.decoders[d].size()));
        int total = 0;
        for (int s = 0; s < cfg.slotCount; ++s) {
            EXPECT_EQ(cfg.slots[s], t.decoders[d][s]);
            total += cfg.slots[s];
        }
        // Each configuration fills a whole 16-byte group, so none can be the beginning of another,
        // and at most one complete match exists per position in the tiling check.
        EXPECT_EQ(total, 16) << cfg.name;
    }
}

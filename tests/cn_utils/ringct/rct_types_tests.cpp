#include <cn_utils/ringct/rct_types.h>

#include <cn_utils/common/binary_archive.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cn_utils/common/debug_log_capture.h"

namespace {

using yelt_test::DebugLogCapture;

rct::key Key(uint8_t fill)
{
    rct::key k;
    for (int i = 0; i < 32; ++i) k[i] = static_cast<uint8_t>(fill + i);
    return k;
}

rct::keyV Keys(size_t n, uint8_t seed)
{
    rct::keyV v;
    for (size_t i = 0; i < n; ++i) v.push_back(Key(static_cast<uint8_t>(seed + 7 * i)));
    return v;
}

rct::Bulletproof Proof(size_t l, size_t r, size_t v)
{
    rct::Bulletproof p;
    p.L = Keys(l, 1);
    p.R = Keys(r, 2);
    p.V = Keys(v, 3);
    p.A = Key(10), p.S = Key(11), p.T1 = Key(12), p.T2 = Key(13), p.taux = Key(14), p.mu = Key(15);
    p.a = Key(16), p.b = Key(17), p.t = Key(18);
    return p;
}

TEST(RctTypes, BulletproofCounts)
{
    const struct {
        size_t l, r, v;
        size_t amounts, max_amounts;
        const char* logged; // message of an invalid proof, or ""
    } cases[] = {
        {6, 6, 1, 1, 1, ""},
        {7, 7, 2, 2, 2, ""},
        {7, 7, 1, 0, 2, "Invalid bulletproof V/L"},
        {7, 7, 3, 0, 2, "Invalid bulletproof V/L"},
        {8, 8, 3, 3, 4, ""},
        {10, 10, 9, 9, 16, ""},
        {10, 10, 16, 16, 16, ""},
        {10, 10, 8, 0, 16, "Invalid bulletproof V/L"},
        {10, 10, 17, 0, 16, "Invalid bulletproof V/L"},
        {6, 6, 0, 0, 1, "Invalid bulletproof V/L"}, // an empty V is a V/L mismatch
        {11, 11, 32, 0, 0, "Invalid bulletproof L size"},
        {5, 5, 1, 0, 0, "Invalid bulletproof L size"},
        {0, 0, 1, 0, 0, "Invalid bulletproof L size"},
        {6, 7, 1, 0, 0, "Mismatched bulletproof L/R size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.l) + "/" + std::to_string(c.r) + "/" + std::to_string(c.v));
        const rct::Bulletproof p = Proof(c.l, c.r, c.v);
        DebugLogCapture log;
        EXPECT_EQ(rct::n_bulletproof_amounts(p), c.amounts);
        EXPECT_EQ(rct::n_bulletproof_max_amounts(p), c.max_amounts);
        if (*c.logged) {
            EXPECT_GE(log.Count(std::string("[ringct] error: ") + c.logged), 1u) << log.Text();
        } else {
            EXPECT_EQ(log.Text(), "");
        }
    }
}

TEST(RctTypes, BulletproofListCounts)
{
    EXPECT_EQ(rct::n_bulletproof_amounts(std::vector<rct::Bulletproof>{}), 0u);
    EXPECT_EQ(rct::n_bulletproof_max_amounts(std::vector<rct::Bulletproof>{}), 0u);
    const std::vector<rct::Bulletproof> good = {Proof(6, 6, 1), Proof(8, 8, 3), Proof(10, 10, 16)};
    EXPECT_EQ(rct::n_bulletproof_amounts(good), 20u);
    EXPECT_EQ(rct::n_bulletproof_max_amounts(good), 21u);
    // One invalid proof makes the whole list count 0.
    const std::vector<rct::Bulletproof> bad = {Proof(6, 6, 1), Proof(6, 7, 1), Proof(6, 6, 1)};
    EXPECT_EQ(rct::n_bulletproof_amounts(bad), 0u);
    EXPECT_EQ(rct::n_bulletproof_max_amounts(bad), 0u);
}

TEST(RctTypes, TypePredicates)
{
    const struct {
        uint8_t type;
        bool pseudo, bulletproofs, range_proofs;
    } cases[] = {{0, false, false, false}, {1, false, false, true}, {2, true, false, true},
                 {3, true, true, false},   {4, true, true, false},  {5, false, false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(rct::typeUsesPseudoOuts(c.type), c.pseudo) << int(c.type);
        EXPECT_EQ(rct::typeUsesBulletproofs(c.type), c.bulletproofs) << int(c.type);
        EXPECT_EQ(rct::typeUsesRangeProofs(c.type), c.range_proofs) << int(c.type);
    }
}

rct::ringCtBase Base(uint8_t type, size_t inputs, size_t outputs)
{
    rct::ringCtBase b;
    b.type = type;
    b.fee = 300;
    b.message = Key(90); // not serialised
    if (type == rct::RCT_TYPE_SIMPLE) b.pseudoOutputs = Keys(inputs, 40);
    for (size_t i = 0; i < outputs; ++i) {
        rct::maskedAmount m;
        m.mask = Key(static_cast<uint8_t>(50 + i));
        m.amount = Key(static_cast<uint8_t>(60 + i));
        m.reserved = Key(0);
        b.amountInfo.push_back(m);
        b.outputCommitments.push_back({Key(static_cast<uint8_t>(70 + i)), Key(static_cast<uint8_t>(80 + i))});
    }
    return b;
}

std::string WriteBase(const rct::ringCtBase& b, size_t inputs, size_t outputs, bool* ok)
{
    std::ostringstream os;
    BinaryArchiveWriter writer(os);
    *ok = WriteRctSigBase(writer, b, inputs, outputs);
    return os.str();
}

TEST(RctTypes, BaseSectionLayoutPerType)
{
    const size_t I = 2, O = 3;
    const struct {
        uint8_t type;
        size_t bytes;
    } cases[] = {
        {0, 1},
        {1, 1 + 2 + O * 64 + O * 32},
        {2, 1 + 2 + I * 32 + O * 64 + O * 32},
        {3, 1 + 2 + O * 64 + O * 32},
        {4, 1 + 2 + O * 8 + O * 32}, // compact amounts: 8 bytes a record
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        const rct::ringCtBase b = Base(c.type, I, O);
        bool ok = false;
        const std::string blob = WriteBase(b, I, O, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(blob.size(), c.bytes);
        EXPECT_EQ(static_cast<uint8_t>(blob[0]), c.type);

        BlobInputStream is(blob);
        BinaryArchiveReader reader(is);
        rct::ringCtBase back;
        back.amountInfo.assign(O, rct::maskedAmount{Key(200), Key(201), Key(202)});
        ASSERT_TRUE(ReadRctSigBase(reader, back, I, O));
        EXPECT_TRUE(StreamFullyConsumed(is));
        if (c.type == 0) continue;
        EXPECT_EQ(back.fee, 300u);
        EXPECT_EQ(back.pseudoOutputs, b.pseudoOutputs);
        for (size_t i = 0; i < O; ++i) {
            EXPECT_EQ(back.outputCommitments[i].mask, b.outputCommitments[i].mask);
            if (c.type == 4) {
                // The low 8 bytes travel; the rest of the amount reads as zero
                // and the mask is left as it was.
                EXPECT_EQ(std::memcmp(back.amountInfo[i].amount.bytes, b.amountInfo[i].amount.bytes, 8), 0);
                for (int j = 8; j < 32; ++j) EXPECT_EQ(back.amountInfo[i].amount[j], 0);
                EXPECT_EQ(back.amountInfo[i].mask, Key(200));
            } else {
                EXPECT_EQ(back.amountInfo[i].mask, b.amountInfo[i].mask);
                EXPECT_EQ(back.amountInfo[i].amount, b.amountInfo[i].amount);
            }
        }
        bool again = false;
        EXPECT_EQ(WriteBase(back, I, O, &again), blob);
        EXPECT_TRUE(again);
    }
}

TEST(RctTypes, BaseSectionRefusals)
{
    bool ok = true;
    WriteBase(Base(5, 1, 1), 1, 1, &ok);
    EXPECT_FALSE(ok) << "type above 4";
    WriteBase(Base(2, 1, 1), 2, 1, &ok);
    EXPECT_FALSE(ok) << "pseudo outputs for another input count";
    WriteBase(Base(3, 1, 2), 1, 3, &ok);
    EXPECT_FALSE(ok) << "records for another output count";

    const std::string type5 = "\x05";
    BlobInputStream is(type5);
    BinaryArchiveReader reader(is);
    rct::ringCtBase b;
    EXPECT_FALSE(ReadRctSigBase(reader, b, 1, 1));

    // A million outputs promised by a 40-byte section: refused before sizing.
    const std::string blob = std::string("\x03\x01", 2) + std::string(38, '\0');
    BlobInputStream is2(blob);
    BinaryArchiveReader reader2(is2);
    rct::ringCtBase big;
    EXPECT_FALSE(ReadRctSigBase(reader2, big, 1, 1000000));
    EXPECT_LT(big.amountInfo.capacity(), 1000000u);
}

rct::ringCtPrunable Prunable(uint8_t type, size_t inputs, size_t outputs, size_t mixin)
{
    rct::ringCtPrunable p;
    if (rct::typeUsesRangeProofs(type)) {
        p.rangeProofs.resize(outputs);
        for (size_t i = 0; i < outputs; ++i) {
            for (size_t j = 0; j < 64; ++j) {
                p.rangeProofs[i].asig.s0[j] = Key(static_cast<uint8_t>(i + j));
                p.rangeProofs[i].asig.s1[j] = Key(static_cast<uint8_t>(i + 2 * j));
                p.rangeProofs[i].Ci[j] = Key(static_cast<uint8_t>(i + 3 * j));
            }
            p.rangeProofs[i].asig.ee = Key(static_cast<uint8_t>(99 + i));
        }
    } else if (rct::typeUsesBulletproofs(type)) {
        // One proof with room for every output.
        size_t l = 6;
        while ((size_t{1} << (l - 6)) < outputs) ++l;
        p.bulletproofs.push_back(Proof(l, l, outputs));
        p.pseudoOutputs = Keys(inputs, 120);
    }
    const size_t signatures = type == rct::RCT_TYPE_FULL ? 1 : inputs;
    const size_t width = type == rct::RCT_TYPE_FULL ? inputs + 1 : 2;
    for (size_t s = 0; s < signatures; ++s) {
        rct::mgSignature mg;
        for (size_t row = 0; row < mixin + 1; ++row) mg.ss.push_back(Keys(width, static_cast<uint8_t>(s * 16 + row)));
        mg.cc = Key(static_cast<uint8_t>(230 + s));
        mg.II = Keys(1, 0); // not serialised
        p.mgSignatures.push_back(mg);
    }
    return p;
}

std::string WritePrunable(const rct::ringCtPrunable& p, uint8_t type, size_t I, size_t O, size_t M, bool* ok)
{
    std::ostringstream os;
    BinaryArchiveWriter writer(os);
    *ok = WriteRctSigPrunable(writer, p, type, I, O, M);
    return os.str();
}

TEST(RctTypes, PrunableSectionLayoutPerType)
{
    const size_t I = 2, O = 3, M = 4;
    const size_t bp = 6 * 32 + 2 * (1 + 8 * 32) + 3 * 32; // A..mu, L and R of 8 keys, a b t
    const struct {
        uint8_t type;
        size_t bytes;
    } cases[] = {
        {0, 0},
        {1, O * 6176 + 1 * ((M + 1) * (I + 1) * 32 + 32)},
        {2, O * 6176 + I * ((M + 1) * 2 * 32 + 32)},
        {3, 4 + bp + I * ((M + 1) * 2 * 32 + 32) + I * 32},
        {4, 1 + bp + I * ((M + 1) * 2 * 32 + 32) + I * 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        const rct::ringCtPrunable p = Prunable(c.type, I, O, M);
        bool ok = false;
        const std::string blob = WritePrunable(p, c.type, I, O, M, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(blob.size(), c.bytes);
        if (c.type == 3) {
            EXPECT_EQ(blob.substr(0, 4), std::string("\x01\x00\x00\x00", 4));
        }
        if (c.type == 4) {
            EXPECT_EQ(blob[0], '\x01');
        }

        BlobInputStream is(blob);
        BinaryArchiveReader reader(is);
        rct::ringCtPrunable back;
        ASSERT_TRUE(ReadRctSigPrunable(reader, back, c.type, I, O, M));
        EXPECT_TRUE(StreamFullyConsumed(is));
        bool again = false;
        EXPECT_EQ(WritePrunable(back, c.type, I, O, M, &again), blob);
        EXPECT_TRUE(again);
    }
}

TEST(RctTypes, PrunableSectionRefusals)
{
    const size_t I = 1, O = 2, M = 1;
    struct Case {
        const char* name;
        uint8_t type;
        void (*damage)(rct::ringCtPrunable&);
    };
    const Case cases[] = {
        {"type above 4", 5, [](rct::ringCtPrunable&) {}},
        {"no bulletproof for outputs", 3, [](rct::ringCtPrunable& p) { p.bulletproofs.clear(); }},
        {"more proofs than outputs", 4,
         [](rct::ringCtPrunable& p) { p.bulletproofs.assign(3, Proof(6, 6, 1)); }},
        {"empty L", 3, [](rct::ringCtPrunable& p) { p.bulletproofs[0].L.clear(), p.bulletproofs[0].R.clear(); }},
        {"L and R differ", 4, [](rct::ringCtPrunable& p) { p.bulletproofs[0].R.pop_back(); }},
        {"too few amounts covered", 3, [](rct::ringCtPrunable& p) { p.bulletproofs[0] = Proof(6, 6, 1); }},
        {"range proofs short", 1, [](rct::ringCtPrunable& p) { p.rangeProofs.pop_back(); }},
        {"mg rows", 2, [](rct::ringCtPrunable& p) { p.mgSignatures[0].ss.pop_back(); }},
        {"mg width", 1, [](rct::ringCtPrunable& p) { p.mgSignatures[0].ss[0].pop_back(); }},
        {"mg count", 2, [](rct::ringCtPrunable& p) { p.mgSignatures.push_back(p.mgSignatures[0]); }},
        {"pseudo outputs", 4, [](rct::ringCtPrunable& p) { p.pseudoOutputs.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rct::ringCtPrunable p = Prunable(c.type > 4 ? 3 : c.type, I, O, M);
        c.damage(p);
        bool ok = true;
        WritePrunable(p, c.type, I, O, M, &ok);
        EXPECT_FALSE(ok) << "writer";
    }

    // The reader refuses the same shapes: a type-3 section whose count is
    // 0, or above the outputs.
    for (uint32_t count : {0u, 3u}) {
        SCOPED_TRACE(count);
        bool ok = false;
        std::string blob = WritePrunable(Prunable(3, I, O, M), 3, I, O, M, &ok);
        ASSERT_TRUE(ok);
        blob[0] = static_cast<char>(count);
        BlobInputStream is(blob);
        BinaryArchiveReader reader(is);
        rct::ringCtPrunable back;
        EXPECT_FALSE(ReadRctSigPrunable(reader, back, 3, I, O, M));
    }
}

TEST(RctTypes, MixinWithoutOffsetsGivesNoRows)
{
    // mixin = offsets - 1 wraps for a first input without offsets: each
    // signature is its cc alone.
    const size_t no_offsets = static_cast<size_t>(0) - 1;
    const std::string blob = std::string(32, '\x11') + std::string(32, '\x22');
    BlobInputStream is(blob);
    BinaryArchiveReader reader(is);
    rct::ringCtPrunable p;
    p.rangeProofs.clear();
    ASSERT_TRUE(ReadRctSigPrunable(reader, p, 2, 2, 0, no_offsets));
    ASSERT_EQ(p.mgSignatures.size(), 2u);
    EXPECT_TRUE(p.mgSignatures[0].ss.empty());
    EXPECT_EQ(p.mgSignatures[1].cc[0], 0x22);
}

TEST(RctTypes, HugeSignatureShapeIsRefusedBeforeAllocation)
{
    // A first input claiming 10^9 ring members and 10^5 inputs: the
    // signature matrix would need petabytes; a short input must be refused
    // without trying to allocate it.
    const std::string blob(1000, '\0');
    for (uint8_t type : {1, 2}) {
        BlobInputStream is(blob);
        BinaryArchiveReader reader(is);
        rct::ringCtPrunable p;
        EXPECT_FALSE(ReadRctSigPrunable(reader, p, type, 100000, 0, 1000000000));
        EXPECT_TRUE(p.mgSignatures.empty());
    }
}

} // namespace

#include <storage/undo.h>

#include <coins/coins.h>
#include <util/version.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "storage_fixture.h"

using namespace storage_test;

namespace {

uint256 Filled(unsigned char b)
{
    uint256 v;
    std::memset(v.begin(), b, v.size());
    return v;
}

CScript Script(std::initializer_list<unsigned char> bytes)
{
    CScript s;
    for (unsigned char b : bytes) s.push_back(b);
    return s;
}

template <typename T>
std::string Encode(const T& obj)
{
    CDataStream ss(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    ss << obj;
    return Hex(ss.str());
}

template <typename T>
T Decode(const std::string& hex)
{
    CDataStream ss(yelt_test::FromHex(hex), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    T obj;
    ss >> obj;
    EXPECT_TRUE(ss.empty());
    return obj;
}

YeltBytes B(const std::string& s) { return YeltBytes(s.begin(), s.end()); }

} // namespace

TEST(BlockUndoRecord, CoinbaseOnlyBlockIsTwoZeroBytes) { EXPECT_EQ(Encode(CBlockUndo()), "0000"); }

// Each coin: VarInt code, a placeholder VarInt 00 only above height 0, then
// the packed output; checked against the model at the code's boundaries.
TEST(BlockUndoRecord, CoinEncodingAtItsBoundaries)
{
    struct Case {
        uint32_t height;
        bool coinbase;
    };
    const Case cases[] = {{0, false}, {0, true}, {1, false}, {63, true}, {64, false}, {8255, true}, {8256, false},
                          {0x7fffffff, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        CTxUndo tx;
        tx.vprevout.emplace_back(CTxOut(0, Script({0x51})), c.height, c.coinbase);
        const std::string coinHex =
            ModelVarInt(uint64_t{c.height} * 2 + c.coinbase) + (c.height > 0 ? "00" : "") + "00" "0751";
        EXPECT_EQ(Encode(tx), "01" + coinHex);
        const CTxUndo back = Decode<CTxUndo>("01" + coinHex);
        ASSERT_EQ(back.vprevout.size(), 1u);
        EXPECT_EQ(back.vprevout[0], tx.vprevout[0]);
    }
    // The placeholder is read whatever its value, and ignored.
    const CTxUndo back = Decode<CTxUndo>("01" "02" "8000" "00" "0751");
    EXPECT_EQ(back.vprevout[0].nHeight, 1u);
}

TEST(BlockUndoRecord, KeyValueUndoEncoding)
{
    CYeltUndo absent;
    absent.nameSpace = B("ns");
    absent.key = B("k");
    EXPECT_EQ(Encode(absent), "026e73" "016b" "01");

    CYeltUndo present = absent;
    present.fWasAbsent = false;
    present.previous.value = B("val");
    present.previous.nHeight = 0x01020304;
    present.previous.outpoint = COutPoint(Filled(0xab), 0x05060708);
    present.previous.script = Script({0x51, 0x52});
    const std::string presentHex =
        "026e73" "016b" "00" "0376616c" "04030201" + Repeat("ab", 32) + "08070605" "025152";
    EXPECT_EQ(Encode(present), presentHex);

    CBlockUndo undo;
    undo.vyeltundo = {absent, present};
    const std::string whole = "00" "02" "026e73016b01" + presentHex;
    EXPECT_EQ(Encode(undo), whole);
    const CBlockUndo back = Decode<CBlockUndo>(whole);
    ASSERT_EQ(back.vyeltundo.size(), 2u);
    EXPECT_TRUE(back.vyeltundo[0].fWasAbsent);
    EXPECT_EQ(back.vyeltundo[1].previous, present.previous);

    // A flag byte other than 0 or 1 is damage, not a record.
    CDataStream bad(yelt_test::FromHex("026e73016b02"), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    CYeltUndo out;
    EXPECT_THROW(bad >> out, StreamFailure);
}

// A transaction announcing more coins than a block can spend is refused
// before anything is allocated for them.
TEST(BlockUndoRecord, TooManyCoinsAreRefused)
{
    EXPECT_EQ(MAX_UNDO_COINS_PER_TX, 36585u);
    CDataStream over(yelt_test::FromHex("fd" "ea8e"), SER_TYPE_DISK, CLIENT_VERSION_NUMBER); // 36586
    CTxUndo tx;
    try {
        over >> tx;
        ADD_FAILURE() << "read succeeded";
    } catch (const StreamFailure& e) {
        EXPECT_EQ(std::string(e.what()), "Too many input undo records");
    }
    CDataStream limit(yelt_test::FromHex("fd" "e98e"), SER_TYPE_DISK, CLIENT_VERSION_NUMBER); // 36585, no data
    try {
        limit >> tx;
        ADD_FAILURE() << "read succeeded";
    } catch (const StreamFailure& e) {
        EXPECT_EQ(std::string(e.what()), "CDataStream::read(): end of data");
    }
}

namespace {

class UndoViewTest : public ::testing::Test
{
protected:
    CCoinsView m_base;
    CCoinsViewCache m_view{&m_base};
};

} // namespace

TEST_F(UndoViewTest, RestoreSpentCoin)
{
    const uint256 tx = Filled(0x31);
    // Clean: nothing at the outpoint.
    EXPECT_EQ(RestoreSpentCoin(CUnspentCoin(CTxOut(5, Script({0x51})), 10, true), m_view, COutPoint(tx, 2)),
              DISCONNECT_CLEAN);
    EXPECT_EQ(m_view.CoinOrEmpty(COutPoint(tx, 2)), CUnspentCoin(CTxOut(5, Script({0x51})), 10, true));

    // Occupied: written over, and the result says so.
    EXPECT_EQ(RestoreSpentCoin(CUnspentCoin(CTxOut(6, Script({0x52})), 11, false), m_view, COutPoint(tx, 2)),
              DISCONNECT_MISMATCH);
    EXPECT_EQ(m_view.CoinOrEmpty(COutPoint(tx, 2)), CUnspentCoin(CTxOut(6, Script({0x52})), 11, false));

    // Without a height: taken from the transaction's lowest unspent output.
    EXPECT_EQ(RestoreSpentCoin(CUnspentCoin(CTxOut(7, Script({0x53})), 0, false), m_view, COutPoint(tx, 0)),
              DISCONNECT_CLEAN);
    EXPECT_EQ(m_view.CoinOrEmpty(COutPoint(tx, 0)), CUnspentCoin(CTxOut(7, Script({0x53})), 11, false));

    // Without a height and with no sibling to take it from.
    EXPECT_EQ(RestoreSpentCoin(CUnspentCoin(CTxOut(8, Script({0x54})), 0, false), m_view, COutPoint(Filled(0x32), 0)),
              DISCONNECT_ERROR);
    EXPECT_FALSE(m_view.HaveCoin(COutPoint(Filled(0x32), 0)));
}

// Two changes of one key in a block give two undo records; applied in
// reverse they restore the value from before the first.
TEST_F(UndoViewTest, KeyValueChangesUndoInReverse)
{
    const YeltBytes ns = B("ns");
    const YeltBytes key = B("k");
    CYeltRecord before;
    before.value = B("before");
    before.nHeight = 3;
    m_view.SetYeltKeyValue(ns, key, before);
    CYeltRecord other;
    other.value = B("x");
    m_view.SetYeltKeyValue(ns, B("other"), other);

    std::vector<CYeltUndo> undo;
    undo.push_back(CYeltUndo::CaptureOld(ns, key, m_view));
    CYeltRecord middle;
    middle.value = B("middle");
    m_view.SetYeltKeyValue(ns, key, middle);
    undo.push_back(CYeltUndo::CaptureOld(ns, key, m_view));
    m_view.DeleteYeltKey(ns, key);
    const YeltBytes fresh = B("fresh");
    undo.push_back(CYeltUndo::CaptureOld(ns, fresh, m_view));
    m_view.SetYeltKeyValue(ns, fresh, middle);

    EXPECT_FALSE(undo[0].fWasAbsent);
    EXPECT_EQ(undo[0].previous, before);
    EXPECT_EQ(undo[1].previous, middle);
    EXPECT_TRUE(undo[2].fWasAbsent);

    for (auto it = undo.rbegin(); it != undo.rend(); ++it) UndoYeltOperations(*it, m_view);
    CYeltRecord r;
    ASSERT_TRUE(m_view.GetYeltKey(ns, key, r));
    EXPECT_EQ(r, before);
    EXPECT_FALSE(m_view.GetYeltKey(ns, fresh, r));
    ASSERT_TRUE(m_view.GetYeltKey(ns, B("other"), r));
    // Undoing an absence again, with the key absent, changes nothing.
    UndoYeltOperations(undo[2], m_view);
    EXPECT_FALSE(m_view.GetYeltKey(ns, fresh, r));
}

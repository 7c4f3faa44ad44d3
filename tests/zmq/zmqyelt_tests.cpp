// The "yelt" topic: the JSON body as golden strings (member order, the
// optional members, the escaping of every byte class) and one message on a
// real socket.
#include <zmq/zmqpublishnotifier.h>

#include "zmq_test_util.h"

#include <consensus/chain.h>
#include <primitives/transaction.h>
#include <util/uint256.h>

#include <common/test_util.h>

#include <gtest/gtest.h>

using namespace zmq_test;

namespace {

// Each of the 32 bytes is different, so a wrong byte order shows up in the text: byte 0 (0x00)
// ends TXID_TEXT and byte 31 (0x1f) begins it.
uint256 TxId()
{
    uint256 id;
    for (size_t i = 0; i < id.size(); ++i) id.begin()[i] = static_cast<unsigned char>(i);
    return id;
}

// The id's text: bytes reversed, lower-case hex.
const std::string TXID_TEXT = "1f1e1d1c1b1a191817161514131211100f0e0d0c0b0a09080706050403020100";

TEST(YeltBody, GoldenStrings)
{
    const std::string pre = "{\"tx\":\"" + TXID_TEXT + "\",";
    const struct {
        int32_t height;
        uint32_t time;
        // A plain int, so rows can pass values outside the three known operations: 0, 1 and 2 pick
        // the namespace, update and delete names, while 3 and -1 must both give "unknown".
        int kind;
        // Rows holding a zero byte need the std::string constructor with a length:
        // "\x00\x01\x0b\x1f" taken as a C string would end at its first byte and leave the key
        // empty.
        std::string ns, key, value, want;
    } cases[] = {
        {7, 1600000000, 0, "NsText", "", "",
         pre + "\"height\":7,\"timestamp\":1600000000,\"type\":\"yelt_namespace\",\"namespace\":\"NsText\"}"},
        {8, 1, 1, "N", "k", "v",
         pre + "\"height\":8,\"timestamp\":1,\"type\":\"yelt_update\",\"namespace\":\"N\",\"key\":\"k\",\"value\":\"v\"}"},
        {9, 2, 2, "N", "k", "",
         pre + "\"height\":9,\"timestamp\":2,\"type\":\"yelt_delete\",\"namespace\":\"N\",\"key\":\"k\"}"},
        // An update with an empty value has no "value"; one with an empty key no "key".
        {1, 3, 1, "N", "k", "", pre + "\"height\":1,\"timestamp\":3,\"type\":\"yelt_update\",\"namespace\":\"N\",\"key\":\"k\"}"},
        {1, 3, 1, "N", "", "v", pre + "\"height\":1,\"timestamp\":3,\"type\":\"yelt_update\",\"namespace\":\"N\",\"value\":\"v\"}"},
        // A header time above 2^31 - 1 stays positive.
        {0, 4294967295u, 1, "N", "k", "v",
         pre + "\"height\":0,\"timestamp\":4294967295,\"type\":\"yelt_update\",\"namespace\":\"N\",\"key\":\"k\",\"value\":\"v\"}"},
        {-1, 5, 3, "N", "", "", pre + "\"height\":-1,\"timestamp\":5,\"type\":\"unknown\",\"namespace\":\"N\"}"},
        {0, 5, -1, "N", "", "", pre + "\"height\":0,\"timestamp\":5,\"type\":\"unknown\",\"namespace\":\"N\"}"},
        // Quote, backslash, the short escapes, other control bytes and DEL, high bytes unchanged.
        {2, 6, 1, "N", "a\"b\\c\nd", std::string("\b\t\n\f\r", 5),
         pre + "\"height\":2,\"timestamp\":6,\"type\":\"yelt_update\",\"namespace\":\"N\",\"key\":\"a\\\"b\\\\c\\nd\","
               "\"value\":\"\\b\\t\\n\\f\\r\"}"},
        {2, 6, 1, "N", std::string("\x00\x01\x0b\x1f", 4), "x\x7fy",
         pre + "\"height\":2,\"timestamp\":6,\"type\":\"yelt_update\",\"namespace\":\"N\",\"key\":\"\\u0000\\u0001\\u000b\\u001f\","
               "\"value\":\"x\\u007fy\"}"},
        {2, 6, 1, "N\x80", "/ ~", "\xc3\xa9\xff\x80",
         pre + "\"height\":2,\"timestamp\":6,\"type\":\"yelt_update\",\"namespace\":\"N\x80\",\"key\":\"/ ~\","
               "\"value\":\"\xc3\xa9\xff\x80\"}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildYeltOperationBody(TxId(), c.height, c.time, c.kind, c.ns, c.key, c.value), c.want) << c.want;
    }
}

// Every byte against a separate table: which bytes are escaped, and how.
TEST(YeltBody, EveryByteEscapedAsTheTableSays)
{
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end; it also keeps bytes from 0x80 up positive for the comparisons below.
    for (int b = 0; b < 256; ++b) {
        std::string want;
        switch (b) {
        case '"': want = "\\\""; break;
        case '\\': want = "\\\\"; break;
        case 0x08: want = "\\b"; break;
        case 0x09: want = "\\t"; break;
        case 0x0a: want = "\\n"; break;
        case 0x0c: want = "\\f"; break;
        case 0x0d: want = "\\r"; break;
        default:
            if (b < 0x20 || b == 0x7f) {
                static const char* digits = "0123456789abcdef";
                want = std::string("\\u00") + digits[b >> 4] + digits[b & 15];
            } else {
                want = std::string(1, static_cast<char>(b));
            }
        }
        // The string has length 1 even for byte 0, so the value is not empty and its member is
        // present. It is also the last member, so comparing the end of the body is enough.
        const std::string body = BuildYeltOperationBody(TxId(), 0, 0, 1, "N", "k", std::string(1, static_cast<char>(b)));
        const std::string tail = "\"value\":\"" + want + "\"}";
        // Must stop the test here: with a shorter body the unsigned subtraction below would wrap
        // and substr would throw.
        ASSERT_GE(body.size(), tail.size());
        EXPECT_EQ(body.substr(body.size() - tail.size()), tail) << "byte " << b;
    }
}

TEST(YeltPublisher, OneMessagePerOperationWithItsOwnSequence)
{
    yelt_test::TempDir dir;
    void* ctx = zmq_ctx_new();
    const std::string ep = "ipc://" + (dir.path() / "yelt").string();
    CZMQPublishYeltNotifier pub;
    pub.SetType("pubyelt");
    pub.SetAddress(ep);
    ASSERT_TRUE(pub.Initialize(ctx));
    Subscriber sub(ep);
    Probe probe(ep);
    ASSERT_TRUE(probe.Initialize(ctx));
    // A PUB socket drops messages that have no subscriber yet, so nothing may be published through
    // pub before this returns.
    sub.WaitUntilSubscribed(probe);

    CMutableTransaction mtx;
    mtx.nVersion = 0x7100;
    const CTransactionHandle tx = MakeTransactionHandle(std::move(mtx));
    CBlockIndex index;
    index.nHeight = 42;
    // Above 2^31 - 1 (2147483647), so a signed conversion on the way from the index to the body
    // would show as a negative timestamp.
    index.nTime = 3000000000u;
    // The publisher serves only key-value operations.
    EXPECT_TRUE(pub.NotifyBlock(&index));
    // Returning true is not enough: a message sent by either call would arrive first and break the
    // frame checks in the loop.
    EXPECT_TRUE(pub.NotifyTransaction(*tx));
    ASSERT_TRUE(pub.NotifyYeltOperation(tx, &index, YELT_OP_NAMESPACE, "NS", "", ""));
    ASSERT_TRUE(pub.NotifyYeltOperation(tx, &index, YELT_OP_DELETE, "NS", "key", ""));
    // n is both the expected sequence number and the choice of operation: 0 is the namespace
    // message with an empty key, 1 the delete (kind 2) with "key".
    for (uint32_t n = 0; n < 2; ++n) {
        const std::optional<Frames> m = sub.Receive();
        ASSERT_TRUE(m);
        EXPECT_EQ((*m)[0], "yelt");
        // The expected body comes from the same builder, so this checks the arguments the notifier
        // passes on; the text itself is pinned by the golden strings.
        EXPECT_EQ((*m)[1], BuildYeltOperationBody(tx->GetHash(), 42, 3000000000u, n == 0 ? 0 : 2, "NS",
                                                  n == 0 ? "" : "key", ""));
        EXPECT_EQ(SequenceOf(*m), n);
    }
    // zmq_ctx_destroy blocks while sockets of the context are open, so both notifiers set up on
    // ctx are shut down first.
    probe.Shutdown();
    pub.Shutdown();
    zmq_ctx_destroy(ctx);
}

} // namespace

// Cutting received bytes into messages and writing queued messages.
#include <crypto/double_sha256.h>
#include <net/framing.h>
#include <util/hash.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "connman_test_util.h"
#include "net_test_util.h"

namespace {

// Builds a 24-byte header, made of 4 bytes of magic, 12 of command, 4 of length and 4 of checksum,
// followed by the payload. The announced length is a separate argument so that a test can claim a
// size it does not send.
std::vector<unsigned char> Frame(const std::string& command, const std::vector<unsigned char>& payload,
                                 uint32_t announced)
{
    // Built by hand from the wire layout, not through the code under test.
    std::vector<unsigned char> out;
    const auto start = GetGlobalChainParams().MessageStart();
    out.insert(out.end(), start.begin(), start.end());
    // Zero-filled so that short commands are padded; a longer name is cut at 12 bytes.
    unsigned char cmd[12] = {};
    std::memcpy(cmd, command.data(), std::min<size_t>(12, command.size()));
    out.insert(out.end(), cmd, cmd + 12);
    // Low byte first: 6000000 is 0x005b8d80 and goes out as 80 8d 5b 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(announced >> (8 * i)));
    // The checksum is the start of the double SHA-256 of the payload actually given, whatever
    // length is announced.
    const uint256 h = Hash(payload.data(), payload.data() + payload.size());
    out.insert(out.end(), h.begin(), h.begin() + 4);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<unsigned char> Frame(const std::string& command, const std::vector<unsigned char>& payload)
{
    return Frame(command, payload, static_cast<uint32_t>(payload.size()));
}

class FramingTest : public ::testing::Test
{
protected:
    void SetUp() override { connman_test::UseNetwork("regtest"); }
    // Without an argument the node has no socket, which is enough for tests that feed it bytes
    // directly. The id 7 shows up again in the expected log text "peer=7".
    std::unique_ptr<CConnNode> MakeNode(SOCKET s = INVALID_SOCKET)
    {
        return std::unique_ptr<CConnNode>(
            new CConnNode(7, 0, 0, s, CPeerAddress(), 0, 0, CPeerAddress(), "test-peer", false));
    }
};

} // namespace

TEST_F(FramingTest, HeaderByteByByteCompletesAtTheLastByte)
{
    auto node = MakeNode();
    const std::vector<unsigned char> bytes = Frame("verack", {});
    ASSERT_EQ(bytes.size(), 24u);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Set to true before each call, so the check only passes if ReceiveBytes itself writes
        // false for an unfinished message.
        bool complete = true;
        ASSERT_TRUE(node->ReceiveBytes(&bytes[i], 1, complete));
        // There is no payload, so the message is finished with byte 23, the last one of the
        // header.
        EXPECT_EQ(complete, i == 23) << i;
        ASSERT_EQ(node->vRecvMessages.size(), 1u);
        EXPECT_EQ(node->vRecvMessages.back().nHeaderPos, i + 1);
    }
    EXPECT_TRUE(node->vRecvMessages.back().complete());
    EXPECT_EQ(node->mapRecvBytesPerMsgCmd["verack"], 24u);
    EXPECT_EQ(node->nBytesReceived, 24u);
}

TEST_F(FramingTest, TwoMessagesAndAPartialThirdInOneRead)
{
    auto node = MakeNode();
    std::vector<unsigned char> bytes = Frame("ping", {1, 2, 3, 4, 5, 6, 7, 8});
    const std::vector<unsigned char> second = Frame("pong", {9, 9, 9, 9, 9, 9, 9, 9});
    const std::vector<unsigned char> third = Frame("inv", {0});
    bytes.insert(bytes.end(), second.begin(), second.end());
    // Ten bytes end inside the command field, so not even the header of the third message is
    // whole.
    bytes.insert(bytes.end(), third.begin(), third.begin() + 10);
    bool complete = false;
    ASSERT_TRUE(node->ReceiveBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), complete));
    // True means that at least one message was finished by this read, although the last one is
    // still open.
    EXPECT_TRUE(complete);
    ASSERT_EQ(node->vRecvMessages.size(), 3u);
    auto it = node->vRecvMessages.begin();
    EXPECT_TRUE(it->complete());
    EXPECT_EQ(it->header.GetCommandText(), "ping");
    EXPECT_TRUE((++it)->complete());
    ++it;
    EXPECT_FALSE(it->complete());
    EXPECT_EQ(it->nHeaderPos, 10u);

    // Only the complete ones move to the process queue.
    EXPECT_TRUE(node->HandOverCompleteMessages(1000000));
    EXPECT_EQ(node->vProcessQueue.size(), 2u);
    EXPECT_EQ(node->vRecvMessages.size(), 1u);
    // Each queued record counts what it holds: at least its wire bytes and the record itself.
    EXPECT_GE(node->nProcessQueueBytes, 64u + 2 * sizeof(CReceivedMessage));
    // Taken while both messages are queued, so that the count left after the first removal can be
    // compared with it.
    const uint64_t second_cost = node->vProcessQueue.back().MemoryCost();
    CReceivedMessage msg(GetGlobalChainParams().MessageStart());
    ASSERT_TRUE(node->PopProcessMessage(msg, 1000000));
    const std::vector<unsigned char> p = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(std::vector<unsigned char>(msg.PayloadData(), msg.PayloadData() + msg.PayloadSize()), p);
    const uint256 expect = Hash(p.data(), p.data() + p.size());
    EXPECT_EQ(msg.GetPayloadHash(), expect);
    EXPECT_EQ(node->nProcessQueueBytes, second_cost);
    ASSERT_TRUE(node->PopProcessMessage(msg, 1000000));
    EXPECT_EQ(node->nProcessQueueBytes, 0u);
}

TEST_F(FramingTest, AnnouncedSizeLimit)
{
    struct Case {
        uint32_t size;
        bool accepted;
    };
    // 6000000 is the largest accepted size. 33554433 is refused as well, but without the
    // "Oversized message" line, which is expected for 6000001 only.
    for (const Case& c : {Case{6000000, true}, Case{6000001, false}, Case{33554433, false}}) {
        auto node = MakeNode();
        net_test::LogCapture log(static_cast<uint32_t>(LogCategory::Net));
        const std::vector<unsigned char> bytes = Frame("block", {}, c.size);
        bool complete = false;
        // Only the 24 header bytes are passed in, so the decision has to be made from the
        // announced size alone.
        EXPECT_EQ(node->ReceiveBytes(bytes.data(), 24, complete), c.accepted) << c.size;
        EXPECT_FALSE(complete);
        EXPECT_EQ(log.Has("Oversized message from peer=7, disconnecting"), c.size == 6000001) << log.Text();
        // Nothing was allocated for the announced payload.
        EXPECT_TRUE(node->vRecvMessages.back().vPayload.empty());
    }
}

TEST_F(FramingTest, PayloadBufferGrowsOnlyAStepAhead)
{
    auto node = MakeNode();
    std::vector<unsigned char> payload(1 << 20);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<unsigned char>(i * 7 + 3);
    const std::vector<unsigned char> bytes = Frame("block", payload);
    size_t pos = 0;
    bool complete = false;
    // The frame of 1048600 bytes takes 17 reads. The first brings the header and 65512 payload
    // bytes, the last only the remaining 24.
    while (pos < bytes.size()) {
        const size_t n = std::min<size_t>(65536, bytes.size() - pos);
        ASSERT_TRUE(node->ReceiveBytes(&bytes[pos], static_cast<uint32_t>(n), complete));
        pos += n;
        const CReceivedMessage& m = node->vRecvMessages.back();
        // The buffer may run ahead of the bytes received by at most one step, so a peer that
        // announces a large size and sends little cannot make the node hold the full amount.
        EXPECT_LE(m.vPayload.size(), m.nPayloadPos + PAYLOAD_GROWTH_STEP);
        EXPECT_LE(m.vPayload.size(), payload.size());
        // The allocation, too, never passes the announced size.
        EXPECT_LE(m.vPayload.capacity(), payload.size());
        EXPECT_EQ(complete, pos == bytes.size());
    }
    CReceivedMessage& m = node->vRecvMessages.back();
    ASSERT_TRUE(m.complete());
    EXPECT_EQ(m.vPayload, payload);
    EXPECT_EQ(m.GetPayloadHash(), Hash(payload.data(), payload.data() + payload.size()));
    EXPECT_EQ(node->mapRecvBytesPerMsgCmd["block"], payload.size() + 24);
}

TEST_F(FramingTest, UnknownCommandsCountUnderOther)
{
    auto node = MakeNode();
    std::vector<unsigned char> bytes = Frame("frobnicate", {1, 2, 3});
    const std::vector<unsigned char> ping = Frame("ping", {1, 2, 3, 4, 5, 6, 7, 8});
    bytes.insert(bytes.end(), ping.begin(), ping.end());
    bool complete = false;
    ASSERT_TRUE(node->ReceiveBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), complete));
    // 24 header bytes and 3 of payload; the ping below counts 24 + 8 in the same way.
    EXPECT_EQ(node->mapRecvBytesPerMsgCmd[OTHER_COMMAND_KEY], 27u);
    EXPECT_EQ(node->mapRecvBytesPerMsgCmd["ping"], 32u);
    // count() is used because operator[] would create the entry whose absence is checked.
    EXPECT_EQ(node->mapRecvBytesPerMsgCmd.count("frobnicate"), 0u);
}

TEST_F(FramingTest, FloodLimitPausesAndResumesReceiving)
{
    auto node = MakeNode();
    std::vector<unsigned char> bytes = Frame("tx", std::vector<unsigned char>(600, 1));
    const std::vector<unsigned char> second = Frame("tx", std::vector<unsigned char>(600, 2));
    bytes.insert(bytes.end(), second.begin(), second.end());
    bool complete = false;
    ASSERT_TRUE(node->ReceiveBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), complete));
    // Two messages of 624 wire bytes make at least 1248, above the limit of 1000, so receiving is
    // paused.
    ASSERT_TRUE(node->HandOverCompleteMessages(1000));
    EXPECT_GE(node->nProcessQueueBytes, 1248u);
    EXPECT_TRUE(node->fReceivePaused);
    CReceivedMessage msg(GetGlobalChainParams().MessageStart());
    ASSERT_TRUE(node->PopProcessMessage(msg, 1000));
    // Removing one message brings the count back under the limit, and the removal itself clears
    // the pause.
    EXPECT_FALSE(node->fReceivePaused);
    // The payload filled with 1 was received first, so the queue hands out messages in order of
    // arrival.
    EXPECT_EQ(msg.vPayload[0], 1);
}

TEST_F(FramingTest, PayloadAllocationStopsAtTheAnnouncedSize)
{
    // Sizes just past a doubling of the growth step, and reads of odd lengths.
    for (const size_t size :
         {size_t{PAYLOAD_GROWTH_STEP + 1}, size_t{3 * PAYLOAD_GROWTH_STEP + 12345}, size_t{6000000}}) {
        for (const size_t chunk : {size_t{1460}, size_t{65536}, size_t{1000003}}) {
            auto node = MakeNode();
            const std::vector<unsigned char> bytes = Frame("block", std::vector<unsigned char>(size, 0x5a));
            bool complete = false;
            for (size_t pos = 0; pos < bytes.size(); pos += chunk) {
                const size_t n = std::min(chunk, bytes.size() - pos);
                ASSERT_TRUE(node->ReceiveBytes(&bytes[pos], static_cast<uint32_t>(n), complete));
                // A vector left to grow by doubling could reserve more than the announced size, so
                // the capacity is checked after each read and not just at the end.
                ASSERT_LE(node->vRecvMessages.back().vPayload.capacity(), size) << size << " " << chunk << " " << pos;
            }
            ASSERT_TRUE(complete);
            EXPECT_EQ(node->vRecvMessages.back().vPayload.size(), size);
        }
    }
}

TEST_F(FramingTest, FloodOfEmptyMessagesIsBoundedByWhatTheyHold)
{
    // A peer streams empty unknown messages; the socket thread hands them
    // over after each read and stops reading once the queue is paused.
    const uint64_t limit = 100000;
    auto node = MakeNode();
    std::vector<unsigned char> chunk;
    // One read carries 40 messages of 24 bytes, 960 in all. If only wire bytes were counted, about
    // 4167 such messages would fit under the limit, while the records themselves take far more
    // memory.
    for (int i = 0; i < 40; ++i) {
        const std::vector<unsigned char> m = Frame("zzz", {});
        chunk.insert(chunk.end(), m.begin(), m.end());
    }
    int reads = 0;
    // The cap on reads ends the loop with a failed assertion below if the queue never pauses.
    while (!node->fReceivePaused && reads < 100000) {
        bool complete = false;
        ASSERT_TRUE(node->ReceiveBytes(chunk.data(), static_cast<uint32_t>(chunk.size()), complete));
        ASSERT_TRUE(complete);
        node->HandOverCompleteMessages(limit);
        ++reads;
    }
    ASSERT_TRUE(node->fReceivePaused);
    // What the queue holds is at most the limit plus one read's records.
    const uint64_t held = node->vProcessQueue.size() * (sizeof(CReceivedMessage) + 2 * sizeof(void*));
    // The pause is only noticed after a whole read is handed over, hence the room for 40 more
    // records, with 64 spare bytes for each.
    EXPECT_LE(held, limit + 40 * (sizeof(CReceivedMessage) + 2 * sizeof(void*) + 64)) << node->vProcessQueue.size();
    // The node's own count must not be lower than this estimate, or the limit would not bound the
    // memory.
    EXPECT_GE(node->nProcessQueueBytes, held);
    // Draining the queue resumes reading and returns the count to zero.
    CReceivedMessage msg(GetGlobalChainParams().MessageStart());
    // The loop ends when the call returns false on the empty queue.
    while (node->PopProcessMessage(msg, limit)) {
    }
    EXPECT_FALSE(node->fReceivePaused);
    EXPECT_EQ(node->nProcessQueueBytes, 0u);
}

// A connected pair of local stream sockets. Side a is non-blocking, so a full socket makes a write
// return at once, while b stays blocking for the reader.
class SocketPair
{
public:
    SocketPair()
    {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        a = fds[0];
        b = fds[1];
        ::fcntl(a, F_SETFL, O_NONBLOCK);
    }
    // Closes only b, because the tests hand a to a node. A test that closes b itself sets it to
    // -1, so that the descriptor is not closed a second time.
    ~SocketPair()
    {
        if (b >= 0) ::close(b);
    }
    int a;
    int b;
};

TEST_F(FramingTest, EmptyVerackQueuesOnlyTheHeader)
{
    SocketPair sp;
    auto node = MakeNode(sp.a);
    const size_t sent = QueuePeerMessage(*node, COutgoingMessage("verack", {}), 1000000);
    // The queueing call also tries to write, so the 24 bytes are already sent when it returns.
    EXPECT_EQ(sent, 24u);
    const std::vector<unsigned char> got = net_test::ReadN(sp.b, 24);
    ASSERT_EQ(got.size(), 24u);
    // Bytes 20 to 23 of the header, which for an empty payload are the first four bytes of the
    // double SHA-256 of no data.
    const std::vector<unsigned char> checksum(got.begin() + 20, got.end());
    EXPECT_EQ(checksum, (std::vector<unsigned char>{0x5d, 0xf6, 0xe0, 0xe2}));
    EXPECT_EQ(got, Frame("verack", {}));
    EXPECT_EQ(node->mapSentBytesPerMsgCmd["verack"], 24u);
    EXPECT_TRUE(node->vSendBuffers.empty());
    EXPECT_EQ(node->nSendSize, 0u);
}

TEST_F(FramingTest, PartialWritesContinueWhereTheyStopped)
{
    SocketPair sp;
    // A small send buffer makes sure that 300000 bytes cannot go out in one call.
    int small = 4096;
    ::setsockopt(sp.a, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    auto node = MakeNode(sp.a);
    std::vector<unsigned char> payload(300000);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<unsigned char>(i % 251);
    const std::vector<unsigned char> expect = Frame("block", payload);

    // Held while the queue fields are read. The mutex is recursive, so the send functions can take
    // it again on this thread, and the lock is declared after the node so that it is released
    // before the node is destroyed.
    std::lock_guard<std::recursive_mutex> lock(node->cs_sendBuffers);
    size_t total = QueuePeerMessage(*node, COutgoingMessage("block", payload), 100);
    ASSERT_LT(total, expect.size()); // the socket took only a part
    // What remains queued is far above the limit of 100, so sending is paused.
    EXPECT_TRUE(node->fSendPaused);
    // The header went whole; the payload buffer stays queued with its written part noted.
    ASSERT_GT(total, 24u);
    EXPECT_EQ(node->vSendBuffers.size(), 1u);
    // The offset counts only into the front buffer, without the finished header. With a total of
    // 5024 it would be 5000, while nSendSize still counts the whole 300000 because a buffer is
    // only subtracted once it is fully written.
    EXPECT_EQ(node->nSendOffset, total - 24);
    EXPECT_EQ(node->nSendSize, payload.size());

    std::vector<unsigned char> got;
    // The reader empties the far end so that writes can go on. It touches only the socket and got,
    // not the held mutex, and got is read only after the join.
    std::thread reader([&] { got = net_test::ReadN(sp.b, expect.size()); });
    while (total < expect.size()) {
        const size_t w = WritePeerSendQueue(*node, 100);
        total += w;
        EXPECT_FALSE(node->fMarkedForDisconnect);
        // Zero bytes means that the socket is full for now, so the reader gets a chance to run.
        if (w == 0) std::this_thread::yield();
    }
    reader.join();
    EXPECT_EQ(got, expect);
    EXPECT_TRUE(node->vSendBuffers.empty());
    EXPECT_EQ(node->nSendOffset, 0u);
    EXPECT_EQ(node->nSendSize, 0u);
    EXPECT_FALSE(node->fSendPaused);
    EXPECT_EQ(node->nBytesSent, expect.size());
}

TEST_F(FramingTest, WouldBlockKeepsTheQueueAndClosedPeerIsASendError)
{
    SocketPair sp;
    auto node = MakeNode(sp.a);
    // Fill the socket until it would block.
    std::vector<unsigned char> junk(65536, 0);
    // The loop stops when the non-blocking send returns -1 because the buffer is full.
    while (::send(sp.a, junk.data(), junk.size(), MSG_NOSIGNAL) > 0) {
    }
    std::lock_guard<std::recursive_mutex> lock(node->cs_sendBuffers);
    EXPECT_EQ(QueuePeerMessage(*node, COutgoingMessage("ping", std::vector<unsigned char>(8, 1)), 1000000), 0u);
    // Nothing could be written, so the 24-byte header and the 8-byte payload wait as two buffers,
    // 32 bytes together. A full socket is not an error, and the node stays connected.
    EXPECT_EQ(node->vSendBuffers.size(), 2u);
    EXPECT_EQ(node->nSendSize, 32u);
    EXPECT_FALSE(node->fMarkedForDisconnect);

    // The far end goes away: the next write fails without a signal and closes.
    ::close(sp.b);
    sp.b = -1;
    net_test::LogCapture log;
    EXPECT_EQ(WritePeerSendQueue(*node, 1000000), 0u);
    EXPECT_TRUE(node->fMarkedForDisconnect);
    EXPECT_TRUE(log.Has("socket send error")) << log.Text();
    // A failed write marks the node for disconnect but leaves the queued bytes and their count as
    // they were.
    EXPECT_EQ(node->nSendSize, 32u);
}

// Peers that reset their connections while we write, many of them: each is
// closed, and the lines they make stay bounded.
TEST_F(FramingTest, SendErrorsOfManyPeersWriteBoundedLines)
{
    net_test::LogCapture log;
    const int peers = 40;
    for (int i = 0; i < peers; ++i) {
        SocketPair sp;
        auto node = MakeNode(sp.a);
        ::close(sp.b);
        sp.b = -1;
        // Declared after the node, so it is destroyed first; the mutex is a member of the node and
        // must still exist when it is unlocked.
        std::lock_guard<std::recursive_mutex> lock(node->cs_sendBuffers);
        (void)QueuePeerMessage(*node, COutgoingMessage("ping", std::vector<unsigned char>(8, 1)), 1000000);
        EXPECT_TRUE(node->fMarkedForDisconnect) << i;
    }
    const size_t written = yelt_test::CountOf(log.Text(), "socket send error");
    // The first failure must still be logged, and the burst size caps how many of the 40 may
    // follow.
    EXPECT_GE(written, 1u);
    EXPECT_LE(written, LogRateLimiter::DEFAULT_BURST);
}

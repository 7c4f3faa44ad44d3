// The ban list records and the framed peer data files.
#include <net/addrman.h>
#include <net/banlist.h>
#include <net/netbase.h>
#include <net/peerfiles.h>
#include <util/hash.h>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "common/test_util.h"
#include "connman_test_util.h"
#include "net_test_util.h"

namespace fs = boost::filesystem;

namespace {

// EXPECT is used because ASSERT needs a function that returns void. A bad text therefore marks the
// test as failed but still returns a subnet.
CNetSubnet Subnet(const std::string& text)
{
    CNetSubnet s;
    EXPECT_TRUE(ParseSubnet(text, s)) << text;
    return s;
}

// A file that cannot be opened gives an empty vector, so callers notice it by the size or content.
std::vector<unsigned char> ReadAll(const fs::path& p)
{
    std::ifstream in(p.string(), std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncating matters when one broken file replaces a longer one, which would otherwise leave its
// tail behind.
void WriteAllBytes(const fs::path& p, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(p.string(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// googletest builds a new fixture for each test, so each starts with its own directory. SetUp
// selects the network again because the file's first four bytes depend on it.
class BanFileTest : public ::testing::Test
{
protected:
    void SetUp() override { connman_test::UseNetwork("regtest"); }
    yelt_test::TempDir dir;
    fs::path Dir() const { return fs::path(dir.path().string()); }
};

} // namespace

TEST_F(BanFileTest, EmptyAndOneEntrySizes)
{
    CBanListFile file(Dir());
    BanMap bans;
    ASSERT_TRUE(file.Write(bans));
    std::vector<unsigned char> bytes = ReadAll(file.Path());
    // 4 bytes of network magic, 1 byte for the count of zero, and 32 bytes of checksum.
    ASSERT_EQ(bytes.size(), 37u);
    const auto start = GetGlobalChainParams().MessageStart();
    EXPECT_TRUE(std::equal(start.begin(), start.end(), bytes.begin()));
    EXPECT_EQ(bytes[4], 0x00);
    // The checksum is the double SHA-256 of the 5 bytes before it.
    uint256 sum = Hash(bytes.data(), bytes.data() + 5);
    EXPECT_TRUE(std::equal(sum.begin(), sum.end(), bytes.begin() + 5));

    bans[Subnet("10.1.2.0/24")] = CBanRecord(1000, 2000, BAN_REASON_MANUAL);
    ASSERT_TRUE(file.Write(bans));
    bytes = ReadAll(file.Path());
    // One entry adds 54 bytes: 16 + 16 + 1 + 4 + 8 + 8 + 1, so 37 + 54 = 91.
    ASSERT_EQ(bytes.size(), 91u);
    EXPECT_EQ(bytes[4], 0x01);
    // Entry layout: 16 base bytes, 16 mask bytes, valid flag, version, created, until, reason.
    const unsigned char* e = bytes.data() + 5;
    EXPECT_EQ(e[12], 10);
    EXPECT_EQ(e[15], 0);
    // A /24 mask leaves only the last byte zero, with 0xff just before it.
    EXPECT_EQ(e[16 + 15], 0x00);
    EXPECT_EQ(e[16 + 14], 0xff);
    EXPECT_EQ(e[32], 1);
    EXPECT_EQ(e[33], 1);
    // Numbers are stored low byte first: 1000 is 0x03e8, so e8 is at offset 37 and 03 at 38. Two
    // bytes are enough for the values used here.
    EXPECT_EQ(e[37] | (e[38] << 8), 1000);
    EXPECT_EQ(e[45] | (e[46] << 8), 2000);
    EXPECT_EQ(e[53], BAN_REASON_MANUAL);
}

TEST_F(BanFileTest, RoundTripKeepsOrderAndFields)
{
    CBanListFile file(Dir());
    BanMap bans;
    bans[Subnet("192.168.0.0/16")] = CBanRecord(5, 6, BAN_REASON_MISBEHAVING);
    bans[Subnet("1.2.3.4")] = CBanRecord(7, 8, BAN_REASON_MANUAL);
    bans[Subnet("2001:db8::/32")] = CBanRecord(9, 10, BAN_REASON_UNKNOWN);
    ASSERT_TRUE(file.Write(bans));
    BanMap back;
    back[Subnet("8.8.8.8")] = CBanRecord(1, 1, BAN_REASON_MANUAL); // replaced by the read
    ASSERT_TRUE(file.Read(back));
    // The sizes must agree before the loop, which moves both iterators but tests only the end of
    // back.
    ASSERT_EQ(back.size(), bans.size());
    auto a = bans.begin();
    for (auto b = back.begin(); b != back.end(); ++a, ++b) {
        EXPECT_EQ(a->first, b->first);
        EXPECT_EQ(a->second.nBanCreated, b->second.nBanCreated);
        EXPECT_EQ(a->second.nBannedUntil, b->second.nBannedUntil);
        EXPECT_EQ(a->second.nBanReason, b->second.nBanReason);
        EXPECT_EQ(b->second.nBanVersion, 1);
    }
}

// The stream is written by hand because a BanMap cannot hold the same subnet twice. The second
// entry is read but does not overwrite the first, so the end time stays 100 and not 200.
TEST_F(BanFileTest, DuplicateSubnetKeepsFirstEntry)
{
    CDataStream s(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    WriteCompactSize(s, 2);
    Subnet("5.6.7.8").Serialize(s);
    CBanRecord(1, 100, BAN_REASON_MANUAL).Serialize(s);
    Subnet("5.6.7.8").Serialize(s);
    CBanRecord(2, 200, BAN_REASON_MISBEHAVING).Serialize(s);
    BanMap bans;
    UnserializeBanMap(s, bans);
    ASSERT_EQ(bans.size(), 1u);
    EXPECT_EQ(bans.begin()->second.nBannedUntil, 100);
}

TEST_F(BanFileTest, BrokenFilesFailWithTheirErrorLine)
{
    CBanListFile file(Dir());
    BanMap bans;
    bans[Subnet("10.0.0.0/8")] = CBanRecord(1000, 2000, BAN_REASON_MANUAL);
    ASSERT_TRUE(file.Write(bans));
    const std::vector<unsigned char> good = ReadAll(file.Path());

    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* line;
    };
    std::vector<unsigned char> flipped = good;
    // Offset 45 in the entry is the low byte of the end time, so 2000 becomes 2001. The file still
    // parses, and only the checksum can tell.
    flipped[5 + 45] ^= 0x01; // inside the ban-until time
    // 40 bytes leave 35 of the entry's 54, so the data stops inside the version field.
    std::vector<unsigned char> cut(good.begin(), good.begin() + 40);
    std::vector<unsigned char> magic = good;
    magic[0] ^= 0xff;
    // The prefix 0xfe announces a four-byte count, here 0x7fffffff. It has to be refused for its
    // size, before entries are read.
    std::vector<unsigned char> hugeCount = {good[0], good[1], good[2], good[3], 0xfe, 0xff, 0xff, 0xff, 0x7f};
    const Case cases[] = {
        {"checksum", flipped, "ERROR: DeserializeDB: Checksum mismatch, data corrupted\n"},
        {"truncated", cut, "ERROR: DeserializeDB: Deserialize or I/O error - CAutoFile::read: end of file"},
        {"magic", magic, "ERROR: DeserializeDB: Invalid network magic number\n"},
        {"count", hugeCount, "ERROR: DeserializeDB: Deserialize or I/O error - ReadCompactSize(): size too large"},
    };
    for (const Case& c : cases) {
        WriteAllBytes(file.Path(), c.bytes);
        // A new capture per case keeps a line logged for one broken file from satisfying the check
        // of the next.
        net_test::LogCapture log;
        BanMap out;
        EXPECT_FALSE(file.Read(out)) << c.name;
        EXPECT_TRUE(log.Has(c.line)) << c.name << ": " << log.Text();
    }

    // A missing file is reported by a different function from the one that reports bad content.
    fs::remove(file.Path());
    net_test::LogCapture log;
    BanMap out;
    EXPECT_FALSE(file.Read(out));
    EXPECT_TRUE(log.Has("ERROR: DeserializeFileDB: Failed to open file")) << log.Text();
}

TEST_F(BanFileTest, FileOfAnotherNetworkIsRefused)
{
    connman_test::UseNetwork("test");
    CBanListFile file(Dir());
    // The file is complete and has a valid checksum, so the magic is the only reason left to
    // refuse it.
    ASSERT_TRUE(file.Write(BanMap()));
    connman_test::UseNetwork("main");
    net_test::LogCapture log;
    BanMap out;
    EXPECT_FALSE(file.Read(out));
    EXPECT_TRUE(log.Has("Invalid network magic number"));
    connman_test::UseNetwork("regtest");
}

TEST_F(BanFileTest, TemporaryNameIsPrefixDotFourHexDigits)
{
    // The number is written in lower-case hex padded to four digits: 10 becomes 000a.
    EXPECT_EQ(peerfiles::TemporaryFileName("banlist", 10), "banlist.000a");
    EXPECT_EQ(peerfiles::TemporaryFileName("peers", 0xBEEF), "peers.beef");
    EXPECT_EQ(peerfiles::TemporaryFileName("peers", 0), "peers.0000");
}

TEST_F(BanFileTest, TemporaryFileIsCreatedExclusively)
{
    // A name that is already taken (a writer in progress) is never opened again.
    fs::path first;
    // The first file stays open and on disk during the second call, which therefore has to settle
    // on another name.
    FILE* a = peerfiles::CreateTemporaryFile(Dir(), "banlist", first);
    ASSERT_NE(a, nullptr);
    fs::path second;
    FILE* b = peerfiles::CreateTemporaryFile(Dir(), "banlist", second);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(first, second);
    std::fclose(a);
    std::fclose(b);
}

TEST_F(BanFileTest, ConcurrentWritersLeaveOneCompleteFile)
{
    CBanListFile file(Dir());
    // Writer id stores id + 1 subnets, so the two threads write maps of 1 and 4 entries. They
    // share one CBanListFile by reference and are joined before it goes out of scope.
    auto writer = [&](int id) {
        for (int i = 0; i < 40; ++i) {
            BanMap bans;
            for (int k = 0; k <= id; ++k) {
                bans[Subnet("10.0." + std::to_string(k) + ".0/24")] = CBanRecord(i, i + 1, BAN_REASON_MANUAL);
            }
            EXPECT_TRUE(file.Write(bans));
        }
    };
    std::thread t1(writer, 0), t2(writer, 3);
    t1.join();
    t2.join();
    BanMap out;
    ASSERT_TRUE(file.Read(out));
    // Either writer may finish last, but any other size would mean that their contents were mixed.
    EXPECT_TRUE(out.size() == 1 || out.size() == 4);
    // No temporary file is left behind by the successful writes.
    int others = 0;
    for (const auto& e : fs::directory_iterator(Dir())) {
        if (e.path().filename() != "banlist.dat") ++others;
    }
    EXPECT_EQ(others, 0);
}

TEST_F(BanFileTest, ReasonTexts)
{
    EXPECT_EQ(CBanRecord(0, 0, BAN_REASON_UNKNOWN).BanReasonText(), "unknown");
    EXPECT_EQ(CBanRecord(0, 0, BAN_REASON_MISBEHAVING).BanReasonText(), "node misbehaving");
    EXPECT_EQ(CBanRecord(0, 0, BAN_REASON_MANUAL).BanReasonText(), "manually added");
}

namespace {

// Writes past this many bytes of any file fail, as on a full disk.
class FileSizeLimit
{
public:
    // The signal is ignored before the limit is set, because by default SIGXFSZ ends the process;
    // when it is ignored, the write returns an error instead. Only the soft limit is lowered, so
    // it can be raised again without privileges.
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_old_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        struct rlimit lim = m_old;
        lim.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    }
    // Undone in reverse order, so the default signal action is not back while the small limit
    // still applies. The limit holds for the whole process, so instances should live briefly.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_old_handler);
    }

private:
    struct rlimit m_old {};
    void (*m_old_handler)(int);
};

// Returns bare file names. Directory order is unspecified, so comparing with a list is only
// reliable for a single entry.
std::vector<fs::path> DirEntries(const fs::path& dir)
{
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    return out;
}

} // namespace

TEST_F(BanFileTest, FailedWriteOnFullDiskKeepsTheOldFile)
{
    // Few entries stay in the stream buffer and fail at the flush; many fail
    // in the middle of the writes.
    for (int entries : {1, 400}) {
        SCOPED_TRACE(entries);
        CBanListFile file(Dir());
        BanMap good;
        good[Subnet("10.9.8.0/24")] = CBanRecord(11, 22, BAN_REASON_MANUAL);
        ASSERT_TRUE(file.Write(good));
        const std::vector<unsigned char> before = ReadAll(file.Path());

        BanMap bigger;
        for (int k = 0; k < entries; ++k) {
            bigger[Subnet("10." + std::to_string(k / 250) + "." + std::to_string(k % 250) + ".0/24")] =
                CBanRecord(k, k + 1, BAN_REASON_MANUAL);
        }
        {
            // 16 bytes is less than the smallest ban file of 37, so both sizes must fail. The
            // scope lifts the limit before the next round writes its good file.
            FileSizeLimit full(16);
            EXPECT_FALSE(file.Write(bigger));
        }
        EXPECT_EQ(ReadAll(file.Path()), before);
        // The failed write must also remove its temporary file.
        EXPECT_EQ(DirEntries(Dir()), std::vector<fs::path>{"banlist.dat"});
        BanMap back;
        ASSERT_TRUE(file.Read(back));
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back.begin()->second.nBannedUntil, 22);
    }
}

TEST_F(BanFileTest, FailedPeersFileWriteOnFullDiskKeepsTheOldFile)
{
    CPeersFile file(Dir());
    CAddrMan addrman;
    ASSERT_TRUE(file.Write(addrman));
    const std::vector<unsigned char> before = ReadAll(file.Path());
    {
        FileSizeLimit full(16);
        // Even the file of an empty address manager is longer than 16 bytes, so this write runs
        // into the limit.
        EXPECT_FALSE(file.Write(addrman));
    }
    EXPECT_EQ(ReadAll(file.Path()), before);
    EXPECT_EQ(DirEntries(Dir()), std::vector<fs::path>{"peers.dat"});
}

// The block import thread on the regtest chain fixture: "bootstrap.dat" and
// its renaming, missing "-loadblock" files, the pool file and the stop
// after the import.
#include "validation/activate_fixture.h"

#include <node/import.h>
#include <node/init.h>

#include <consensus/validation.h>
#include <primitives/streams.h>
#include <util/args.h>
#include <util/serialize.h>
#include <util/version.h>
#include <validation/shutdown.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Prepares three linked blocks on top of genesis without connecting them, so the import thread is
// what raises the chain to height 3. The tests write them to disk in the block file format and
// call the thread's function directly, which means it has finished when the call returns and no
// join is needed.
class ImportThreadTest : public activate_test::ActivateFixture
{
protected:
    void SetUp() override
    {
        ActivateFixture::SetUp();
        TEST_ClearShutdownRequest();
        // This flag and the shutdown request are process-wide and changed by an import, so both
        // are reset before and after each test.
        g_dumpMempoolAtShutdown = false;
        m_blocks.push_back(MakeBlock(Genesis()));
        for (int i = 0; i < 2; ++i) {
            const CBlock& prev = m_blocks.back();
            // The parents are not in the chain yet, so their data is passed by hand. For i = 0 the
            // parent is the first prepared block at height 1, for i = 1 the second at height 2.
            // The values are copied out of `prev` here, before `push_back` may move the vector's
            // elements and invalidate that reference.
            chain_test::ParentInfo info{prev.GetHash(), static_cast<int32_t>(i + 1), prev.nTime, prev.nBits};
            m_blocks.push_back(MakeBlockOn(info, {}, [](uint64_t) { return uint256(); }));
        }
    }
    void TearDown() override
    {
        TEST_ClearShutdownRequest();
        g_dumpMempoolAtShutdown = false;
        ActivateFixture::TearDown();
    }

    // Builds the content of a block file: for each block the network's message start bytes, the
    // body length in four bytes, then the serialized block.
    Bytes Records() const
    {
        Bytes out;
        for (const CBlock& block : m_blocks) {
            Bytes body;
            CByteVectorWriter w(SER_TYPE_DISK, CLIENT_VERSION_NUMBER, body, 0);
            w << block;
            out.insert(out.end(), Params().MessageStart().begin(), Params().MessageStart().end());
            // Lowest byte first: a body of 300 bytes (0x012C) gives 2C 01 00 00.
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(body.size() >> (8 * i)));
            out.insert(out.end(), body.begin(), body.end());
        }
        return out;
    }
    static void Write(const std::filesystem::path& path, const Bytes& content)
    {
        // Binary mode keeps the bytes unchanged on every platform. The stream closes when the
        // function returns, so the content is on file before the import opens it.
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    }
    int Height() const
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        return chainActive.Height();
    }

    std::vector<CBlock> m_blocks;
};

TEST_F(ImportThreadTest, BootstrapReplacesTheOldCopyAndMissingFilesOnlyWarn)
{
    const Bytes records = Records();
    Write(NetDir() / "bootstrap.dat", records);
    // Three bytes, so its size can't be mistaken for that of the records when the renamed file is
    // measured below.
    Write(NetDir() / "bootstrap.dat.old", Bytes{'o', 'l', 'd'});
    const std::filesystem::path missing = NetDir() / "no-such-file.dat";
    g_argStore.OverrideArg("-persistmempool", "0");

    ImportBlocksThread({boost::filesystem::path(missing.string())});

    EXPECT_EQ(Height(), 3);
    EXPECT_FALSE(fImporting.load());
    EXPECT_FALSE(std::filesystem::exists(NetDir() / "bootstrap.dat"));
    // The size of the records under the old name shows that the rename replaced the earlier copy.
    EXPECT_EQ(std::filesystem::file_size(NetDir() / "bootstrap.dat.old"), records.size());
    const std::string log = Log();
    EXPECT_NE(log.find("Importing bootstrap.dat...\n"), std::string::npos);
    EXPECT_NE(log.find("Warning: Could not open blocks file " + missing.string() + "\n"), std::string::npos);
    // -persistmempool=0: the pool file is neither read nor written back.
    EXPECT_EQ(log.find("mempool"), std::string::npos);
    EXPECT_FALSE(g_dumpMempoolAtShutdown.load());
}

TEST_F(ImportThreadTest, LoadblockFilesAreImportedInOrderAndThePoolFileIsRead)
{
    const Bytes records = Records();
    const std::filesystem::path file = NetDir() / "extra.dat";
    Write(file, records);
    // The absent file comes first, so reaching height 3 shows that the import went on to the next
    // one.
    ImportBlocksThread({boost::filesystem::path((NetDir() / "missing.dat").string()), boost::filesystem::path(file.string())});
    EXPECT_EQ(Height(), 3);
    EXPECT_NE(Log().find("Importing blocks file " + file.string() + "...\n"), std::string::npos);
    // The file is not renamed, and shutdown will write the pool back.
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(g_dumpMempoolAtShutdown.load());
}

TEST_F(ImportThreadTest, StopAfterImportRequestsShutdownEvenWithNothingImported)
{
    g_argStore.OverrideArg("-stopafterblockimport", "1");
    ImportBlocksThread({});
    EXPECT_TRUE(IsShutdownRequested());
    EXPECT_NE(Log().find("Stopping after block import\n"), std::string::npos);
    // The flag stays as `SetUp` left it: a run that stops after the import doesn't arrange for the
    // pool to be written back.
    EXPECT_FALSE(g_dumpMempoolAtShutdown.load());
    EXPECT_FALSE(fImporting.load());
}

} // namespace

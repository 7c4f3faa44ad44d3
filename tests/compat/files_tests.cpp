/*
 * Checks the file helpers on real files in a temporary folder. Contents and sizes are read back
 * through the path, with ReadAll or file_size, while the helper's stream is often still open, so
 * data left in that stream's buffer does not count as written. The order of steps inside a test
 * matters, since later steps work on the file that earlier ones left.
 */
#include <compat/files.h>

#include <common/test_util.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace {

std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const std::filesystem::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

bool IsCloseOnExec(FILE* f)
{
    // fcntl gives -1 on error, and -1 has every bit set, so without the sign check a failure would
    // look like close-on-exec.
    const int flags = fcntl(fileno(f), F_GETFD);
    return flags >= 0 && (flags & FD_CLOEXEC) != 0;
}

TEST(CompatFiles, OpenedStreamsAreCloseOnExec)
{
    yelt_test::TempDir dir;
    const std::string path = (dir.path() / "a.dat").string();
    // "w" comes first because it creates the file, which "r+" and "rb" need to exist.
    for (const char* mode : {"w", "ab", "r+", "rb"}) {
        FILE* f = compat::OpenFileCloexec(path, mode);
        ASSERT_NE(f, nullptr) << mode;
        EXPECT_TRUE(IsCloseOnExec(f)) << mode;
        std::fclose(f);
    }
    FILE* f = compat::OpenFileCloexec(path, "r");
    ASSERT_NE(f, nullptr);
    // The flag must hold on the reopened stream too. f takes the result, and only that stream is
    // closed afterwards.
    f = compat::ReopenFileCloexec(path, "a", f);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(IsCloseOnExec(f));
    std::fclose(f);
}

TEST(CompatFiles, OpenMissingFileForReadingFails)
{
    yelt_test::TempDir dir;
    EXPECT_EQ(compat::OpenFileCloexec((dir.path() / "missing").string(), "rb"), nullptr);
}

TEST(CompatFiles, TouchCreatesButNeverChanges)
{
    yelt_test::TempDir dir;
    const auto path = dir.path() / "t";
    ASSERT_TRUE(compat::TouchFile(path.string()));
    EXPECT_TRUE(std::filesystem::exists(path));
    WriteAll(path, "keep");
    ASSERT_TRUE(compat::TouchFile(path.string()));
    EXPECT_EQ(ReadAll(path), "keep");
    EXPECT_FALSE(compat::TouchFile((dir.path() / "no" / "t").string()));
}

TEST(CompatFiles, RenameReplacesExistingDestination)
{
    yelt_test::TempDir dir;
    const auto src = dir.path() / "peers.dat.new";
    const auto dst = dir.path() / "peers.dat";
    WriteAll(src, "new");
    // The old text is longer than the new, so writing over it in place would leave a tail that the
    // comparison catches.
    WriteAll(dst, "old contents");
    ASSERT_TRUE(compat::RenameReplace(src.string(), dst.string()));
    EXPECT_FALSE(std::filesystem::exists(src));
    EXPECT_EQ(ReadAll(dst), "new");
    // The source is gone now, so a second attempt must say so.
    EXPECT_FALSE(compat::RenameReplace(src.string(), dst.string()));
    EXPECT_EQ(ReadAll(dst), "new");
}

TEST(CompatFiles, FlushMakesBufferedDataVisible)
{
    yelt_test::TempDir dir;
    const auto path = dir.path() / "f";
    FILE* f = compat::OpenFileCloexec(path.string(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("abc", f);
    EXPECT_TRUE(compat::FlushToDisk(f));
    // Read before fclose, because closing flushes by itself and would hide a flush that did
    // nothing.
    EXPECT_EQ(ReadAll(path), "abc");
    std::fclose(f);
}

TEST(CompatFiles, FlushOfReadOnlyStreamWithoutPendingDataSucceeds)
{
    yelt_test::TempDir dir;
    WriteAll(dir.path() / "r", "x");
    FILE* f = compat::OpenFileCloexec((dir.path() / "r").string(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(compat::FlushToDisk(f));
    std::fclose(f);
    EXPECT_FALSE(compat::FlushToDisk(nullptr));
}

TEST(CompatFiles, TruncateCutsAndGrows)
{
    yelt_test::TempDir dir;
    const auto path = dir.path() / "blk";
    WriteAll(path, "0123456789");
    FILE* f = compat::OpenFileCloexec(path.string(), "rb+");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(compat::TruncateFile(f, 4));
    EXPECT_EQ(ReadAll(path), "0123");
    ASSERT_TRUE(compat::TruncateFile(f, 6));
    // The length is given because the literal would otherwise end at its first zero byte. The
    // bytes cut off before must come back as zeros, not as the old "45".
    EXPECT_EQ(ReadAll(path), std::string("0123\0\0", 6));
    std::fclose(f);
}

TEST(CompatFiles, AllocateOnlyExtends)
{
    yelt_test::TempDir dir;
    const auto path = dir.path() / "rev";
    WriteAll(path, "0123456789");
    FILE* f = compat::OpenFileCloexec(path.string(), "rb+");
    ASSERT_NE(f, nullptr);

    struct Case {
        uint64_t offset, length, sizeAfter;
    };
    // Each row runs on the file as the rows before left it.
    const Case cases[] = {
        {0, 4, 10},      // inside the file: nothing is cut
        {8, 8, 16},      // past the end: grows to offset + length
        {100, 0, 16},    // an empty range changes nothing
        {20, 12, 32},
        {0, 1, 32},
    };
    // A range matters only by where it ends: 8 + 8 = 16 is past 10, so the file grows, while 0 + 1
    // = 1 leaves 32 alone. The row 20 + 12 starts beyond the end at 16, so the gap is covered as
    // well and the size becomes 32.
    for (const Case& c : cases) {
        ASSERT_TRUE(compat::AllocateFileRange(f, c.offset, c.length)) << c.offset;
        EXPECT_EQ(std::filesystem::file_size(path), c.sizeAfter) << c.offset << "+" << c.length;
    }
    EXPECT_EQ(ReadAll(path).substr(0, 10), "0123456789");
    std::fclose(f);
}

} // namespace

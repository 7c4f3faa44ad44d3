// Private files: mode 0600 whatever the umask, close-on-exec descriptors,
// replacing copies and the same-file test by device and inode.
#include <compat/privatefiles.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_util.h"

namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const fs::path& p)
{
    struct stat st;
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
}

std::string Contents(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void Write(const fs::path& p, const std::string& text)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// Runs the body under the given umask and puts the old one back.
class Umask
{
public:
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }

private:
    mode_t m_old;
};

TEST(PrivateFiles, CreatedFilesAre0600WhateverTheUmask)
{
    yelt_test::TempDir dir;
    int n = 0;
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        const Umask scoped(mask);
        const fs::path created = dir.path() / ("created" + std::to_string(n));
        const int fd = compat::OpenPrivateCloexec(created.c_str(), O_RDWR | O_CREAT, 0666);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(ModeOf(created), 0600u);
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        ::close(fd);

        const fs::path appended = dir.path() / ("appended" + std::to_string(n));
        FILE* f = compat::OpenPrivateAppend(appended.string());
        ASSERT_NE(f, nullptr);
        EXPECT_NE(::fcntl(fileno(f), F_GETFD) & FD_CLOEXEC, 0);
        std::fputs("line\n", f);
        std::fclose(f);
        EXPECT_EQ(ModeOf(appended), 0600u);
        ++n;
    }

    // An existing file keeps its mode and content; O_TRUNC still empties it.
    const fs::path existing = dir.path() / "existing";
    Write(existing, "old");
    ASSERT_EQ(::chmod(existing.c_str(), 0640), 0);
    int fd = compat::OpenPrivateCloexec(existing.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(ModeOf(existing), 0640u);
    EXPECT_EQ(Contents(existing), "old");
    fd = compat::OpenPrivateCloexec(existing.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(Contents(existing), "");
    // Without O_CREAT nothing is made.
    EXPECT_LT(compat::OpenPrivateCloexec((dir.path() / "missing").c_str(), O_RDONLY), 0);
}

TEST(PrivateFiles, CopyReplacesTheTargetAsAPrivateFile)
{
    yelt_test::TempDir dir;
    const fs::path src = dir.path() / "src";
    const fs::path dst = dir.path() / "dst";
    std::string big(200000, 'x');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
    Write(src, big);
    Write(dst, "an older copy");
    ASSERT_EQ(::chmod(dst.c_str(), 0644), 0);

    std::string error;
    ASSERT_TRUE(compat::CopyFileReplacing(src.string(), dst.string(), &error)) << error;
    EXPECT_EQ(Contents(dst), big);
    EXPECT_EQ(ModeOf(dst), 0600u);
    // Nothing is left beside it.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2u);

    // A missing source leaves the target alone and says why.
    EXPECT_FALSE(compat::CopyFileReplacing((dir.path() / "none").string(), dst.string(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Contents(dst), big);
    // A target in a missing directory fails the same way.
    error.clear();
    EXPECT_FALSE(compat::CopyFileReplacing(src.string(), (dir.path() / "no" / "dst").string(), &error));
    EXPECT_FALSE(error.empty());
}

TEST(PrivateFiles, SameFileByDeviceAndInode)
{
    yelt_test::TempDir dir;
    const fs::path a = dir.path() / "a";
    Write(a, "a");
    const fs::path b = dir.path() / "b";
    Write(b, "a");
    const fs::path link = dir.path() / "link";
    fs::create_symlink(a, link);
    const fs::path hard = dir.path() / "hard";
    fs::create_hard_link(a, hard);

    EXPECT_TRUE(compat::IsSameFile(a.string(), a.string()));
    EXPECT_TRUE(compat::IsSameFile(a.string(), (dir.path() / "." / "a").string()));
    EXPECT_TRUE(compat::IsSameFile(a.string(), link.string()));
    EXPECT_TRUE(compat::IsSameFile(a.string(), hard.string()));
    EXPECT_FALSE(compat::IsSameFile(a.string(), b.string()));
    EXPECT_FALSE(compat::IsSameFile(a.string(), (dir.path() / "missing").string()));
    std::string error;
    EXPECT_FALSE(compat::IsSameFile((dir.path() / "missing").string(), a.string(), &error));
    EXPECT_TRUE(error.empty());
}

TEST(PrivateFiles, RenameAndSecondName)
{
    yelt_test::TempDir dir;
    const fs::path a = dir.path() / "a";
    const fs::path b = dir.path() / "b";
    Write(a, "new");
    Write(b, "old");
    ASSERT_TRUE(compat::SyncAndRename(a.string(), b.string()));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(Contents(b), "new");

    const fs::path c = dir.path() / "c";
    ASSERT_TRUE(compat::AddFileName(b.string(), c.string()));
    EXPECT_EQ(Contents(c), "new");
    EXPECT_TRUE(compat::IsSameFile(b.string(), c.string()));
    std::string error;
    EXPECT_FALSE(compat::AddFileName(b.string(), c.string(), &error));
    EXPECT_FALSE(error.empty());

    EXPECT_TRUE(compat::RemoveFileIfPresent(c.string()));
    EXPECT_TRUE(compat::RemoveFileIfPresent(c.string()));
    EXPECT_FALSE(fs::exists(c));
}

} // namespace

namespace {

TEST(PrivateFiles, LibraryHeapBlocksStartZeroedAndKeepTheirBytesWhenGrown)
{
    for (const size_t size : {size_t{0}, size_t{1}, size_t{100}, size_t{5000}}) {
        SCOPED_TRACE(size);
        unsigned char* block = static_cast<unsigned char*>(compat::AllocZeroed(size));
        ASSERT_NE(block, nullptr);
        for (size_t i = 0; i < size; ++i) ASSERT_EQ(block[i], 0);
        for (size_t i = 0; i < size; ++i) block[i] = static_cast<unsigned char>(i + 1);
        unsigned char* grown = static_cast<unsigned char*>(compat::ReallocZeroed(block, size * 2 + 10));
        ASSERT_NE(grown, nullptr);
        for (size_t i = 0; i < size; ++i) ASSERT_EQ(grown[i], static_cast<unsigned char>(i + 1));
        for (size_t i = size; i < size * 2 + 10; ++i) ASSERT_EQ(grown[i], 0);
        unsigned char* shrunk = static_cast<unsigned char*>(compat::ReallocZeroed(grown, size / 2));
        ASSERT_NE(shrunk, nullptr);
        for (size_t i = 0; i < size / 2; ++i) ASSERT_EQ(shrunk[i], static_cast<unsigned char>(i + 1));
        compat::FreeWiped(shrunk);
    }
    compat::FreeWiped(nullptr);
    void* fresh = compat::ReallocZeroed(nullptr, 16);
    ASSERT_NE(fresh, nullptr);
    // An ordinary malloc block: free(3) takes it too.
    std::free(fresh);
}

} // namespace

namespace {

// The process's peak resident memory in KiB, or -1 when it cannot be read.
long PeakResidentKiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

// Starts the peak over from what is resident now.
bool ResetPeakResident()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

size_t ResidentPages(const unsigned char* block, size_t size)
{
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(block) / page * page;
    const size_t length = reinterpret_cast<uintptr_t>(block) + size - start;
    std::vector<unsigned char> resident((length + page - 1) / page);
    if (::mincore(reinterpret_cast<void*>(start), length, resident.data()) != 0) return SIZE_MAX;
    size_t count = 0;
    for (const unsigned char r : resident) count += r & 1;
    return count;
}

// A damaged page can make the database library ask for gigabytes, of which
// it writes a few bytes: growing and freeing such a block must not touch
// the rest of it, or a check of one wallet file takes that memory for real.
TEST(PrivateFiles, LibraryHeapBlocksCostOnlyWhatWasWrittenInThem)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's calloc writes every page of the block";
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    GTEST_SKIP() << "ThreadSanitizer's calloc writes every page of the block";
#endif
#endif
    constexpr size_t SIZE = size_t{512} << 20;
    if (PeakResidentKiB() < 0 || !ResetPeakResident()) GTEST_SKIP() << "the peak resident memory cannot be read here";
    const long before = PeakResidentKiB();

    unsigned char* block = static_cast<unsigned char*>(compat::AllocZeroed(SIZE));
    ASSERT_NE(block, nullptr);
    const size_t written[] = {0, 1, 5000, SIZE / 3, SIZE / 2 + 7, SIZE - 2, SIZE - 1};
    for (const size_t at : written) block[at] = static_cast<unsigned char>(0xa0 + at % 16);
    unsigned char* grown = static_cast<unsigned char*>(compat::ReallocZeroed(block, SIZE + 100000));
    ASSERT_NE(grown, nullptr);
    // Before anything reads it: only the pages that received written bytes hold memory.
    EXPECT_LT(ResidentPages(grown, SIZE + 100000), 64u);
    for (const size_t at : written) EXPECT_EQ(grown[at], static_cast<unsigned char>(0xa0 + at % 16)) << at;
    for (const size_t at : {size_t{2}, size_t{4999}, SIZE / 3 + 1, SIZE / 2, SIZE, SIZE + 99999}) {
        EXPECT_EQ(grown[at], 0) << at;
    }
    compat::FreeWiped(grown);

    // A sanitizer's shadow of the block (an eighth of it) may be written
    // as it is freed; copying or wiping the whole block costs all of it.
    const long grownKiB = PeakResidentKiB() - before;
    EXPECT_LT(grownKiB, static_cast<long>(SIZE / 1024 / 2)) << "peak resident memory grew by " << grownKiB << " KiB";
}

} // namespace

// The records a salvage of a damaged wallet file recovers, and the reader of
// the database library's salvage dump.
//
// A dump is text: header lines, "HEADER=END", then one line per key and
// one per value, each the bytes in hexadecimal after leading blanks, and
// "DATA=END". The dump holds every private key of the file, so it is parsed
// as the library writes it and never kept as text; the decoded records live
// in locked memory that is wiped before release.
//
// Not thread-safe; one salvage uses one reader.
#ifndef YELT_WALLET_SALVAGE_H
#define YELT_WALLET_SALVAGE_H

#include <support/allocators.h>
#include <support/lockedpool.h>

#include <cstddef>
#include <streambuf>
#include <vector>

/**
 * Locked, wiped memory for blocks the locked pool can serve; a larger block
 * (a record longer than one pool arena) comes from the ordinary heap and is
 * still wiped before release. The choice depends on the size alone, so a
 * block goes back to where it came from.
 */
template <typename T>
struct SalvageAllocator {
    using value_type = T;

    SalvageAllocator() noexcept = default;
    template <typename U>
    SalvageAllocator(const SalvageAllocator<U>&) noexcept {}

    static bool Locked(std::size_t n) { return n <= LockedPool::ARENA_BYTES / sizeof(T); }

    T* allocate(std::size_t n)
    {
        return Locked(n) ? SecureAllocator<T>().allocate(n) : ZeroAfterFreeAllocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n)
    {
        if (Locked(n)) {
            SecureAllocator<T>().deallocate(p, n);
        } else {
            ZeroAfterFreeAllocator<T>().deallocate(p, n);
        }
    }

    template <typename U>
    bool operator==(const SalvageAllocator<U>&) const noexcept { return true; }
    template <typename U>
    bool operator!=(const SalvageAllocator<U>&) const noexcept { return false; }
};

using SalvageBytes = std::vector<unsigned char, SalvageAllocator<unsigned char>>;

/** One salvaged record: its key and value bytes. */
struct CSalvagedRecord {
    SalvageBytes key;
    SalvageBytes value;
};

/**
 * Reads a salvage dump fed in chunks of any size. Header lines are skipped
 * up to "HEADER=END"; then lines pair up as key and value (decoded like
 * DecodeHexString: blanks skipped before each pair, decoding stops at the
 * first pair that is not hexadecimal) until "DATA=END". Whatever follows is
 * ignored. Every whole pair is appended to the list as it completes.
 */
class SalvageDumpReader
{
public:
    explicit SalvageDumpReader(std::vector<CSalvagedRecord>& records);
    ~SalvageDumpReader();
    SalvageDumpReader(const SalvageDumpReader&) = delete;
    SalvageDumpReader& operator=(const SalvageDumpReader&) = delete;

    void Feed(const char* data, std::size_t n);

    /**
     * Ends the dump (a last line without its newline still counts). True
     * when the data ended with "DATA=END" after whole pairs. Otherwise logs
     * "CDBEnv::Salvage: WARNING: Unexpected end of file while reading
     * salvage output." (after the count warning when "DATA=END" came where a
     * value was due) and returns false; the pairs read so far stay listed.
     */
    bool Finish();

private:
    enum class Section { Header, Data, Done };
    enum class Hex { High, Low, Stopped };

    void Take(char c);
    void EndLine();
    bool LineIs(const char* marker) const;
    void ResetLine();

    std::vector<CSalvagedRecord>& m_records;
    Section m_section = Section::Header;
    bool m_dataEnded = false; // "DATA=END" came where a key was due
    bool m_valueDue = false;
    // The line so far: its length and first characters (enough to tell the
    // markers), and the bytes its hexadecimal decodes to.
    std::size_t m_lineLength = 0;
    char m_lineStart[16];
    Hex m_hex = Hex::High;
    unsigned char m_high = 0;
    SalvageBytes m_key;
    SalvageBytes m_value;
};

/** A stream buffer that hands everything written to it to a SalvageDumpReader, keeping none of it. */
class SalvageDumpSink : public std::streambuf
{
public:
    explicit SalvageDumpSink(SalvageDumpReader& reader) : m_reader(reader) {}

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    SalvageDumpReader& m_reader;
};

#endif // YELT_WALLET_SALVAGE_H

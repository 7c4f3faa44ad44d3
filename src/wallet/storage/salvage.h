// The records a salvage of a damaged wallet file recovers, and the reader of
// the database library's salvage dump.
//
// A dump is text: header lines, "HEADER=END", then one line per key and
// one per value, each the bytes in hexadecimal after leading blanks, and
// "DATA=END". In an aggressive dump a line may stand alone (a key without its
// value or a value without its key), so the wallet's reading pairs lines on
// what every wallet key starts with, its record kind. The dump holds every
// private key of the file, so it is parsed
// as the library writes it and never kept as text; the decoded records live
// in locked memory that is wiped before release.
//
// Not thread-safe; one salvage uses one reader.
#ifndef YELT_WALLET_STORAGE_SALVAGE_H
#define YELT_WALLET_STORAGE_SALVAGE_H

#include <support/allocators.h>
#include <support/lockedpool.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <streambuf>
#include <string>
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

class DbEnv;

/** One salvaged record: its key and value bytes. */
struct CSalvagedRecord {
    SalvageBytes key;
    SalvageBytes value;
};

/** Whether the decoded bytes of a dump line can be the key of a record. */
using SalvageKeyTest = bool (*)(const SalvageBytes& line);


/**
 * Reads a salvage dump fed in chunks of any size. Header lines are skipped
 * up to "HEADER=END" (with a key test, lines of hexadecimal before it are
 * held, and taken as the data when "DATA=END" or the end of the dump comes
 * before any header: see Headerless); then lines (decoded like DecodeHexString: blanks
 * skipped before each pair, decoding stops at the first pair that is not
 * hexadecimal) pair up as key and value until "DATA=END". Whatever follows
 * is ignored. Every whole pair is appended to the list as it completes.
 *
 * Without a key test every two lines are a pair. With one, a pair's key
 * must pass the test, and the data lines are paired once they are all read
 * (at "DATA=END" or at the end of a cut dump) so that the fewest lines are
 * left out, and among such pairings the one with the fewest values that
 * pass the test is taken: one lone line costs at most its own record, never
 * the pairs after it. Such a dump is whole when "DATA=END" ends it, however
 * many lines were left out (each is logged as a count).
 */
class SalvageDumpReader
{
public:
    explicit SalvageDumpReader(std::vector<CSalvagedRecord>& records, SalvageKeyTest isKey = nullptr);
    ~SalvageDumpReader();
    SalvageDumpReader(const SalvageDumpReader&) = delete;
    SalvageDumpReader& operator=(const SalvageDumpReader&) = delete;

    void Feed(const char* data, std::size_t n);

    /**
     * Ends the dump (a last line without its newline still counts). True
     * when the data ended with "DATA=END" (without a key test: after whole
     * pairs). Otherwise logs
     * "CDBEnv::Salvage: WARNING: Unexpected end of file while reading
     * salvage output." (after the count warning when "DATA=END" came where a
     * value was due) and returns false; the pairs read so far stay listed.
     */
    bool Finish();

    /** Data lines that paired with no other line and were left out. */
    std::size_t SkippedLines() const { return m_skipped; }

    /**
     * With a key test: the dump gave its data lines with no header before
     * them (the database's first page is damaged), and they were read as
     * the records' lines; the list of databases' own lines that come before
     * any header then pair with none and are left out.
     */
    bool Headerless() const { return m_headerless; }

private:
    enum class Section { Header, Data, Done };
    enum class Hex { High, Low, Stopped };

    void Take(char c);
    void EndLine();
    void TakeDataLine();
    void PairLines();
    void Emit(SalvageBytes& key, SalvageBytes& value);
    void EndData();
    bool LineIs(const char* marker) const;
    void ResetLine();

    std::vector<CSalvagedRecord>& m_records;
    const SalvageKeyTest m_isKey;
    Section m_section = Section::Header;
    bool m_dataEnded = false; // "DATA=END" came where a key was due
    bool m_valueDue = false;  // without a key test: m_key holds a key that waits for its value
    bool m_headerless = false;
    bool m_decode = false; // the line is decoded as a data line
    std::size_t m_skipped = 0;
    // The line so far: its length and first characters (enough to tell the
    // markers), and the bytes its hexadecimal decodes to.
    std::size_t m_lineLength = 0;
    char m_lineStart[16];
    Hex m_hex = Hex::High;
    unsigned char m_high = 0;
    SalvageBytes m_line;
    SalvageBytes m_key;
    std::vector<SalvageBytes> m_lines; // with a key test: the data lines read so far
};

/**
 * Reads every record of a wallet file that the library verified sound, in
 * key order through a cursor of its own, and appends them to records.
 * False (records as they were) when the file cannot be opened or a read
 * fails before the end. REQUIRES: no handle of env is open on the file.
 */
[[nodiscard]] bool ReadSoundFile(DbEnv* env, const std::string& file, std::vector<CSalvagedRecord>& records);

/**
 * Whether page (pageSize bytes, numbered pageNumber in its file) is a leaf
 * page of a btree, as the database library lays one out, that lists a
 * record whose key is key (with prefix: begins with key). Only the page's
 * own list of items is read, at even places (a leaf lists key, value, key,
 * value...), so a value holding the same bytes, or an item erased from the
 * list whose bytes are still on the page, never counts; nor does a page
 * whose header does not name it (pageNumber) or a damaged list. An item's
 * kind byte is not read, so a key whose kind the damage changed counts.
 * bigEndian: the file's numbers are stored most significant byte first.
 */
[[nodiscard]] bool LeafPageListsKey(const unsigned char* page, std::size_t pageSize, uint32_t pageNumber,
                                    bool bigEndian, const std::string& key, bool prefix);

/**
 * Whether page (pageSize bytes, numbered pageNumber in its file) reads as a
 * page the database library writes into a btree file: its header names it
 * (pageNumber), its kind is one such a file holds, and what its header
 * says fits the page (the list of items ends before the free area, which
 * ends inside the page; the length a long item's page carries; a first
 * page's kind mark and page size). Random bytes over a header fail it.
 * The wallet's files carry no page checksums. bigEndian as for
 * LeafPageListsKey.
 */
[[nodiscard]] bool PageReadsAsPage(const unsigned char* page, std::size_t pageSize, uint32_t pageNumber,
                                   bool bigEndian);

/**
 * A database file as the storage layer's own readers read it, page by page:
 * opened read-only with close-on-exec and read with pread, so that no byte
 * of it (key records included) passes through a buffer of the C library's;
 * what is read lands in the caller's memory, which the caller wipes. Or an
 * image of such a file in memory, read the same way.
 *
 * Its layout comes from its first page: a first page that carries a
 * btree's kind mark in one byte order gives the page size in that order
 * (Confirmed()); one without the mark whose size field, least significant
 * byte first, names a size the library uses gives that size, as a damaged
 * first page may still name it; otherwise the file has no page size.
 */
class CPageFile
{
public:
    explicit CPageFile(const std::string& path);
    CPageFile(const unsigned char* image, std::size_t size);
    ~CPageFile();
    CPageFile(const CPageFile&) = delete;
    CPageFile& operator=(const CPageFile&) = delete;

    /** The file could be opened (an image always is). */
    bool IsOpen() const { return m_fd >= 0 || m_image != nullptr; }
    /** The descriptor of an opened file, -1 for an image or a file that did not open. */
    int Descriptor() const { return m_fd; }
    /** Its length in bytes when it was opened. */
    uint64_t Size() const { return m_size; }
    /** n bytes from offset into out; false unless all n could be read. */
    bool Read(uint64_t offset, unsigned char* out, std::size_t n) const;

    /** The kind byte of the first page; false when the file is shorter than a page header. */
    bool FirstPageKind(unsigned char& kind) const;
    /** The page size, 0 when the first page names none. */
    std::size_t PageSize() const { return m_pageSize; }
    /** The first page carries a btree's kind mark, so its size and byte order are the file's. */
    bool Confirmed() const { return m_confirmed; }
    /** The file's numbers are stored most significant byte first. */
    bool BigEndian() const { return m_bigEndian; }
    /** The whole pages the file holds at its page size (0 without one). */
    uint32_t PageCount() const;
    /** Page n (PageSize() bytes) into page; false when it cannot be read whole. */
    bool ReadPage(uint32_t n, unsigned char* page) const;

private:
    void ReadLayout();

    int m_fd = -1;
    const unsigned char* m_image = nullptr;
    uint64_t m_size = 0;
    std::size_t m_pageSize = 0;
    bool m_confirmed = false;
    bool m_bigEndian = false;
};

/**
 * Whether a page of the database file has a kind byte naming a queue's
 * first page or a heap page, which a wallet file (one B-tree) never holds
 * and which the library's check and salvage cannot read without ending the
 * process: the check takes such a file for damaged and the salvage reads a
 * copy with those pages marked unused. Pages are sized as file gives them;
 * with no size only the first page is looked at.
 */
[[nodiscard]] bool HoldsForeignPageKind(const CPageFile& file);

/**
 * A copy of the database file at path, at copy (readable by its owner
 * only), in which every page of a kind HoldsForeignPageKind looks for is
 * marked unused, so that the library's salvage reads the other pages. Read
 * and written page by page through memory that is wiped after use. False,
 * and no copy, when the first page is of such a kind, names no page size,
 * or a read or a write fails.
 */
[[nodiscard]] bool CopyWithForeignPagesUnused(const std::string& path, const std::string& copy);

/**
 * Whether a leaf page of the database file at path lists a record whose key
 * is key (with prefix: begins with key), as LeafPageListsKey reads each
 * page. The page size and byte order come from the file's first page; when
 * that page is damaged, every page size the library may use is tried. Read
 * page by page into memory that is wiped after use; false when the file
 * cannot be read.
 */
[[nodiscard]] bool FileListsRecordKey(const std::string& path, const std::string& key, bool prefix);

/**
 * Why the system could not read the whole file at path (its error's text,
 * such as a disk's input/output error), empty when every byte read or the
 * file is not there. Read through memory that is wiped after use.
 */
[[nodiscard]] std::string FileReadFailure(const std::string& path);

/**
 * Whether the database "main" of the file at path holds a record whose key
 * is exactly key, read by the library without any environment's logs (the
 * value is wiped at once); false when the file cannot be opened so.
 */
[[nodiscard]] bool FileHoldsRecord(const std::string& path, const std::string& key);

/** Records by their key bytes. */
using SalvageRecordMap = std::map<SalvageBytes, SalvageBytes>;

/** What the tree of a database file still holds. */
struct CLiveRecords {
    /** Every key the leaves reached list (record keys hold no secret). */
    std::set<std::string> keys;
    /** The values of the keys asked for, where the leaves list one value that can be read. */
    SalvageRecordMap values;
    /**
     * Every page and item the walk met read as the tree's (no page it
     * names is missing or damaged, no leaf is reached only along the links,
     * every value could be read): the tree holds every record of the file.
     */
    bool whole = false;
};

/**
 * The records the tree of the database "main" in a database file still
 * holds, as a lookup of their keys would find them: the leaf pages reached
 * from the tree's root, and along the links between leaves from there,
 * list them. Not the copies an aggressive dump also finds, in the freed
 * room of a page or on a freed page, from before a record was replaced or
 * erased. Values are given for the keys in wanted only (every key when
 * wanted is null); a key two reached pages list with different values, or
 * whose value cannot be read (a damaged item or overflow chain), gets
 * none. The root is found through the tree's first page, or without it
 * when the damage hit that page. readPage reads page n (of pageCount,
 * pageSize bytes each, numbers in the byte order bigEndian) into the
 * buffer and says whether it could. Every number read from a page is
 * checked against the page and the file, no page is read twice on one
 * path, and the overflow chains read hold no more bytes than the file
 * (pageCount pages) in all. False when the tree's root cannot be found.
 */
[[nodiscard]] bool ReadLiveRecords(const std::function<bool(uint32_t, unsigned char*)>& readPage, uint32_t pageCount,
                                   std::size_t pageSize, bool bigEndian, const std::set<SalvageBytes>* wanted,
                                   CLiveRecords& found);

/**
 * ReadLiveRecords over the pages of file, at the page size and byte order
 * its first page confirms. False without them.
 */
[[nodiscard]] bool ReadLiveRecordsOfFile(const CPageFile& file, const std::set<SalvageBytes>* wanted,
                                         CLiveRecords& found);

/** ReadLiveRecordsOfFile over a database file image in memory. */
[[nodiscard]] bool ReadLiveRecordsFromImage(const unsigned char* image, std::size_t size,
                                            const std::set<SalvageBytes>* wanted, CLiveRecords& found);

/** ReadLiveRecordsOfFile over the database file at path (read into memory that is wiped after use). */
[[nodiscard]] bool ReadLiveRecordsOfFile(const std::string& path, const std::set<SalvageBytes>* wanted,
                                         CLiveRecords& found);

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

#endif // YELT_WALLET_STORAGE_SALVAGE_H

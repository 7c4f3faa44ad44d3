#include <wallet/storage/salvage.h>

#include <support/cleanse.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <wallet/storage/db.h>

#include <db_cxx.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

const char* const HEADER_END = "HEADER=END";
const char* const DATA_END = "DATA=END";

// What the library handed back in its own memory, wiped before it goes.
void WipeAndRelease(Dbt& dbt)
{
    if (dbt.get_data() == nullptr) return;
    CleanseMemory(dbt.get_data(), dbt.get_size());
    std::free(dbt.get_data());
    dbt.set_data(nullptr);
}

// The blanks DecodeHexString skips.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

} // namespace

bool ReadSoundFile(DbEnv* env, const std::string& file, std::vector<CSalvagedRecord>& records)
{
    Db db(env, DB_CXX_NO_EXCEPTIONS);
    if (db.open(nullptr, file.c_str(), WALLET_DATABASE_NAME, DB_BTREE, DB_RDONLY | DB_THREAD, 0) != 0) {
        (void)db.close(0);
        return false;
    }
    std::vector<CSalvagedRecord> found;
    Dbc* cursor = nullptr;
    int ret = db.cursor(nullptr, &cursor, 0);
    while (ret == 0 && cursor != nullptr) {
        Dbt key;
        Dbt value;
        key.set_flags(DB_DBT_MALLOC);
        value.set_flags(DB_DBT_MALLOC);
        ret = cursor->get(&key, &value, DB_NEXT);
        if (ret == 0 && key.get_data() != nullptr) {
            const auto* k = static_cast<const unsigned char*>(key.get_data());
            const auto* v = static_cast<const unsigned char*>(value.get_data());
            CSalvagedRecord record;
            record.key.assign(k, k + key.get_size());
            if (v != nullptr) record.value.assign(v, v + value.get_size());
            found.push_back(std::move(record));
        }
        WipeAndRelease(key);
        WipeAndRelease(value);
    }
    if (cursor != nullptr) (void)cursor->close();
    const bool whole = ret == DB_NOTFOUND;
    if (db.close(0) != 0 || !whole) return false;
    for (CSalvagedRecord& record : found) records.push_back(std::move(record));
    return true;
}

namespace {

// The library's page layout, as every file it writes holds it: a header of
// 26 bytes (the page's log number, its own number at byte 8, its
// neighbours, the count of listed items at byte 20, the free area's start,
// its level, its kind at byte 25), then the list of the items' places,
// two bytes each. An item on a leaf page: its length (two bytes), its kind
// (a byte), then its bytes.
constexpr std::size_t PAGE_NUMBER_AT = 8;
constexpr std::size_t PAGE_ITEMS_AT = 20;
constexpr std::size_t PAGE_FREE_AT = 22;
constexpr std::size_t PAGE_KIND_AT = 25;
constexpr std::size_t PAGE_HEADER_SIZE = 26;
constexpr unsigned char LEAF_PAGE_KIND = 5;
// The other kinds a btree file holds: a free page, an inner page of the
// tree (of keys, of record numbers), a leaf of record numbers, a page of a
// long item, a database's first page, a leaf of duplicates.
constexpr unsigned char FREE_PAGE_KIND = 0;
constexpr unsigned char INNER_PAGE_KIND = 3;
constexpr unsigned char INNER_NUMBERED_PAGE_KIND = 4;
constexpr unsigned char LEAF_NUMBERED_PAGE_KIND = 6;
constexpr unsigned char OVERFLOW_PAGE_KIND = 7;
constexpr unsigned char META_PAGE_KIND = 9;
constexpr unsigned char DUPLICATE_LEAF_PAGE_KIND = 12;
constexpr std::size_t ITEM_HEADER_SIZE = 3;
// The first page: the database's kind mark at byte 12, the page size at byte 20.
constexpr std::size_t META_MAGIC_AT = 12;
constexpr std::size_t META_PAGE_SIZE_AT = 20;
constexpr uint32_t BTREE_MAGIC = 0x053162;
constexpr std::size_t SMALLEST_PAGE = 512;
constexpr std::size_t LARGEST_PAGE = 64 * 1024;

uint32_t Number(const unsigned char* at, std::size_t bytes, bool bigEndian)
{
    uint32_t n = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        const unsigned char b = at[bigEndian ? i : bytes - 1 - i];
        n = (n << 8) | b;
    }
    return n;
}

bool IsPageSize(uint32_t size)
{
    return size >= SMALLEST_PAGE && size <= LARGEST_PAGE && (size & (size - 1)) == 0;
}

// Scans the file's pages of one size from its start.
bool PagesListKey(const CPageFile& file, std::size_t pageSize, bool bigEndian, const std::string& key, bool prefix)
{
    SalvageBytes page(pageSize);
    bool found = false;
    for (uint32_t number = 0; !found && file.Read(uint64_t{number} * pageSize, page.data(), pageSize); ++number) {
        found = LeafPageListsKey(page.data(), pageSize, number, bigEndian, key, prefix);
    }
    CleanseMemory(page.data(), page.size());
    return found;
}

} // namespace

CPageFile::CPageFile(const std::string& path)
{
    do {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (m_fd < 0 && errno == EINTR);
    struct stat st;
    if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && st.st_size > 0) m_size = static_cast<uint64_t>(st.st_size);
    ReadLayout();
}

CPageFile::CPageFile(const unsigned char* image, std::size_t size) : m_image(image), m_size(size) { ReadLayout(); }

CPageFile::~CPageFile()
{
    if (m_fd >= 0) ::close(m_fd);
}

bool CPageFile::Read(uint64_t offset, unsigned char* out, std::size_t n) const
{
    if (offset > m_size || n > m_size - offset) return false;
    if (m_image != nullptr) {
        if (n > 0) std::memcpy(out, m_image + offset, n);
        return true;
    }
    if (m_fd < 0 || offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()) - n) return false;
    for (std::size_t done = 0; done < n;) {
        const ssize_t got = ::pread(m_fd, out + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool CPageFile::FirstPageKind(unsigned char& kind) const { return Read(PAGE_KIND_AT, &kind, 1); }

uint32_t CPageFile::PageCount() const
{
    return m_pageSize == 0 ? 0 : static_cast<uint32_t>(std::min<uint64_t>(m_size / m_pageSize, UINT32_MAX));
}

bool CPageFile::ReadPage(uint32_t n, unsigned char* page) const
{
    return m_pageSize != 0 && Read(uint64_t{n} * m_pageSize, page, m_pageSize);
}

void CPageFile::ReadLayout()
{
    // The first page's header holds no record.
    unsigned char first[META_PAGE_SIZE_AT + 4];
    if (!Read(0, first, sizeof(first))) return;
    for (const bool big : {false, true}) {
        if (Number(first + META_MAGIC_AT, 4, big) != BTREE_MAGIC) continue;
        const uint32_t size = Number(first + META_PAGE_SIZE_AT, 4, big);
        if (!IsPageSize(size)) return;
        m_pageSize = size;
        m_bigEndian = big;
        m_confirmed = true;
        return;
    }
    const uint32_t size = Number(first + META_PAGE_SIZE_AT, 4, false);
    if (IsPageSize(size)) m_pageSize = size;
}

bool LeafPageListsKey(const unsigned char* page, std::size_t pageSize, uint32_t pageNumber, bool bigEndian,
                      const std::string& key, bool prefix)
{
    if (pageSize < PAGE_HEADER_SIZE || page[PAGE_KIND_AT] != LEAF_PAGE_KIND) return false;
    if (Number(page + PAGE_NUMBER_AT, 4, bigEndian) != pageNumber) return false;
    const std::size_t items = Number(page + PAGE_ITEMS_AT, 2, bigEndian);
    const std::size_t listEnd = PAGE_HEADER_SIZE + 2 * items;
    if (listEnd > pageSize) return false;
    for (std::size_t i = 0; i < items; i += 2) {
        const std::size_t at = Number(page + PAGE_HEADER_SIZE + 2 * i, 2, bigEndian);
        if (at < listEnd || at + ITEM_HEADER_SIZE > pageSize) continue;
        const std::size_t length = Number(page + at, 2, bigEndian);
        if (at + ITEM_HEADER_SIZE + length > pageSize) continue;
        if (prefix ? length < key.size() : length != key.size()) continue;
        if (std::memcmp(page + at + ITEM_HEADER_SIZE, key.data(), key.size()) == 0) return true;
    }
    return false;
}

bool PageReadsAsPage(const unsigned char* page, std::size_t pageSize, uint32_t pageNumber, bool bigEndian)
{
    if (pageSize < PAGE_HEADER_SIZE || Number(page + PAGE_NUMBER_AT, 4, bigEndian) != pageNumber) return false;
    const std::size_t items = Number(page + PAGE_ITEMS_AT, 2, bigEndian);
    std::size_t freeStart = Number(page + PAGE_FREE_AT, 2, bigEndian);
    switch (page[PAGE_KIND_AT]) {
    case META_PAGE_KIND:
        return Number(page + META_MAGIC_AT, 4, bigEndian) == BTREE_MAGIC &&
               Number(page + META_PAGE_SIZE_AT, 4, bigEndian) == pageSize;
    case OVERFLOW_PAGE_KIND:
        // There the field holds the length of the bytes the page carries.
        return freeStart <= pageSize - PAGE_HEADER_SIZE;
    case FREE_PAGE_KIND:
    case INNER_PAGE_KIND:
    case INNER_NUMBERED_PAGE_KIND:
    case LEAF_PAGE_KIND:
    case LEAF_NUMBERED_PAGE_KIND:
    case DUPLICATE_LEAF_PAGE_KIND:
        // Two bytes hold the free area's start: an empty page of the
        // largest size stores its size as 0.
        if (freeStart == 0 && pageSize > 0xffff) freeStart = pageSize;
        // The list of items ends where the free area begins, inside the page.
        return PAGE_HEADER_SIZE + 2 * items <= freeStart && freeStart <= pageSize;
    default:
        return false;
    }
}

std::string FileReadFailure(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? std::string() : std::strerror(errno);
    std::string failure;
    std::vector<unsigned char> chunk(1 << 16);
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, chunk.data(), chunk.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failure = std::strerror(errno);
        if (got <= 0) break;
        at += got;
    }
    // The file's pages hold its keys.
    CleanseMemory(chunk.data(), chunk.size());
    (void)::close(fd);
    return failure;
}

bool FileListsRecordKey(const std::string& path, const std::string& key, bool prefix)
{
    const CPageFile file(path);
    if (!file.IsOpen()) return false;
    if (file.Confirmed()) return PagesListKey(file, file.PageSize(), file.BigEndian(), key, prefix);
    // A first page the damage hit names no size: each one the library may use.
    for (std::size_t size = SMALLEST_PAGE; size <= LARGEST_PAGE; size *= 2) {
        if (PagesListKey(file, size, false, key, prefix) || PagesListKey(file, size, true, key, prefix)) return true;
    }
    return false;
}

namespace {

// Kinds the library's check and salvage cannot read without ending the
// process: a queue's first page, the pages of a heap.
bool ForeignPageKind(unsigned char kind)
{
    constexpr unsigned char QUEUE_FIRST_PAGE_KIND = 10;
    constexpr unsigned char HEAP_FIRST_PAGE_KIND = 14;
    constexpr unsigned char HEAP_INNER_PAGE_KIND = 16;
    return kind == QUEUE_FIRST_PAGE_KIND || (kind >= HEAP_FIRST_PAGE_KIND && kind <= HEAP_INNER_PAGE_KIND);
}

} // namespace

bool HoldsForeignPageKind(const CPageFile& file)
{
    unsigned char kind = 0;
    if (!file.FirstPageKind(kind)) return false;
    if (ForeignPageKind(kind)) return true;
    const std::size_t size = file.PageSize();
    if (size == 0) return false;
    for (uint64_t at = size + PAGE_KIND_AT; file.Read(at, &kind, 1); at += size) {
        if (ForeignPageKind(kind)) return true;
    }
    return false;
}

bool CopyWithForeignPagesUnused(const std::string& path, const std::string& copy)
{
    const CPageFile in(path);
    unsigned char kind = 0;
    if (!in.FirstPageKind(kind) || ForeignPageKind(kind) || in.PageSize() == 0) return false;
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::size_t size = in.PageSize();
    SalvageBytes page(size);
    bool made = true;
    for (uint64_t at = 0; made && at < in.Size(); at += size) {
        // The last part of a file cut inside a page is copied as it is.
        const std::size_t got = static_cast<std::size_t>(std::min<uint64_t>(size, in.Size() - at));
        made = in.Read(at, page.data(), got);
        if (!made) break;
        if (got > PAGE_KIND_AT && ForeignPageKind(page[PAGE_KIND_AT])) page[PAGE_KIND_AT] = FREE_PAGE_KIND;
        for (std::size_t done = 0; made && done < got;) {
            const ssize_t n = ::write(fd, page.data() + done, got - done);
            if (n < 0 && errno == EINTR) continue;
            made = n > 0;
            if (made) done += static_cast<std::size_t>(n);
        }
    }
    CleanseMemory(page.data(), page.size());
    made = ::close(fd) == 0 && made;
    if (!made) (void)std::remove(copy.c_str());
    return made;
}

namespace {

// More of the page layout, for walking a file's tree: a page's
// neighbours at bytes 12 and 16 (leaves of one level are linked in key
// order), its level at byte 24 (leaves: 1). On an overflow page the field
// at byte 22, elsewhere the free area's start, counts the bytes it carries
// from byte 26.
constexpr std::size_t PAGE_PREV_AT = 12;
constexpr std::size_t PAGE_NEXT_AT = 16;
constexpr std::size_t PAGE_LEVEL_AT = 24;
constexpr unsigned char LEAF_LEVEL = 1;
// A btree's first page names its root at byte 88.
constexpr std::size_t META_ROOT_AT = 88;
// An item's kind byte: its bytes follow, or lie on a chain of overflow
// pages; the top bit marks an erased item.
constexpr unsigned char ITEM_ON_PAGE = 1;
constexpr unsigned char ITEM_ON_OVERFLOW = 3;
constexpr unsigned char ITEM_ERASED = 0x80;
// An item of an internal page: length, kind, a spare byte, the child's
// number at byte 4, a count, the separating key.
constexpr std::size_t INTERNAL_CHILD_AT = 4;
constexpr std::size_t INTERNAL_ITEM_SIZE = 12;
// An item kept on overflow pages: the first page at byte 4, the length at byte 8.
constexpr std::size_t OVERFLOW_FIRST_AT = 4;
constexpr std::size_t OVERFLOW_LENGTH_AT = 8;
constexpr std::size_t OVERFLOW_ITEM_SIZE = 12;

// One walk over a file's pages: every page read is checked to carry its
// own number, and every number it holds is checked before it is used.
class TreeWalk
{
public:
    TreeWalk(const std::function<bool(uint32_t, unsigned char*)>& readPage, uint32_t pageCount, std::size_t pageSize,
             bool bigEndian)
        : m_readPage(readPage), m_count(pageCount), m_size(pageSize), m_bigEndian(bigEndian), m_page(pageSize),
          m_overflowLeft(static_cast<uint64_t>(pageCount) * pageSize)
    {
    }
    ~TreeWalk() { CleanseMemory(m_page.data(), m_page.size()); }

    /** A page or item the walk met since the last ClearDamage could not be read as the tree's. */
    bool Damaged() const { return m_damaged; }
    void ClearDamage() { m_damaged = false; }
    TreeWalk(const TreeWalk&) = delete;
    TreeWalk& operator=(const TreeWalk&) = delete;

    /** Page n into page, when it can be read and names itself n. */
    bool Read(uint32_t n, SalvageBytes& page) const
    {
        if (n >= m_count || page.size() != m_size || !m_readPage(n, page.data())) return false;
        return Number(page.data() + PAGE_NUMBER_AT, 4, m_bigEndian) == n;
    }

    uint32_t At(const SalvageBytes& page, std::size_t at, std::size_t bytes) const
    {
        return Number(page.data() + at, bytes, m_bigEndian);
    }

    /** The root of the btree whose first page is meta. */
    bool RootOf(uint32_t meta, uint32_t& root)
    {
        if (m_size <= META_ROOT_AT + 4 || !Read(meta, m_page) || m_page[PAGE_KIND_AT] != META_PAGE_KIND) {
            return false;
        }
        root = At(m_page, META_ROOT_AT, 4);
        return root != meta && root < m_count;
    }

    /**
     * The leaves of the tree from root, in key order, and then those their
     * links reach that the tree did not (an internal page the damage hit).
     */
    std::vector<uint32_t> Leaves(uint32_t root)
    {
        std::vector<uint32_t> leaves;
        // Each leaf's neighbours, as its page names them.
        std::vector<std::pair<uint32_t, uint32_t>> links;
        std::vector<bool> seen(m_count, false);
        std::vector<uint32_t> stack{root};
        const auto takeLeaf = [&](uint32_t n) {
            leaves.push_back(n);
            links.emplace_back(At(m_page, PAGE_PREV_AT, 4), At(m_page, PAGE_NEXT_AT, 4));
        };
        while (!stack.empty()) {
            const uint32_t n = stack.back();
            stack.pop_back();
            if (n < m_count && seen[n]) continue;
            if (n >= m_count || !Read(n, m_page)) {
                m_damaged = true;
                continue;
            }
            seen[n] = true;
            if (IsLeaf(m_page)) {
                takeLeaf(n);
                continue;
            }
            if (m_page[PAGE_KIND_AT] != INNER_PAGE_KIND || m_page[PAGE_LEVEL_AT] <= LEAF_LEVEL) {
                m_damaged = true;
                continue;
            }
            const std::size_t items = At(m_page, PAGE_ITEMS_AT, 2);
            const std::size_t listEnd = PAGE_HEADER_SIZE + 2 * items;
            if (listEnd > m_size) {
                m_damaged = true;
                continue;
            }
            // Pushed last to first, so the first child is walked first.
            for (std::size_t i = items; i-- > 0;) {
                const std::size_t at = At(m_page, PAGE_HEADER_SIZE + 2 * i, 2);
                if (at < listEnd || at + INTERNAL_ITEM_SIZE > m_size) {
                    m_damaged = true;
                    continue;
                }
                stack.push_back(At(m_page, at + INTERNAL_CHILD_AT, 4));
            }
        }
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            for (const uint32_t n : {links[i].first, links[i].second}) {
                if (n == 0 || (n < m_count && seen[n])) continue;
                // A leaf the tree did not reach, or a link to no leaf.
                m_damaged = true;
                if (n >= m_count || !Read(n, m_page) || !IsLeaf(m_page)) continue;
                seen[n] = true;
                takeLeaf(n);
            }
        }
        return leaves;
    }

    /** Calls take(key, value, readable) for every record page n lists that is not erased. */
    template <typename Take>
    void Records(uint32_t n, Take take)
    {
        SalvageBytes page(m_size);
        const bool leaf = Read(n, page) && IsLeaf(page);
        if (!leaf) m_damaged = true;
        if (leaf) {
            const std::size_t items = At(page, PAGE_ITEMS_AT, 2);
            const std::size_t listEnd = PAGE_HEADER_SIZE + 2 * items;
            // A leaf lists a key and a value for each record.
            if (listEnd > m_size || items % 2 != 0) m_damaged = true;
            for (std::size_t i = 0; listEnd <= m_size && i + 1 < items; i += 2) {
                const std::size_t keyAt = At(page, PAGE_HEADER_SIZE + 2 * i, 2);
                const std::size_t valueAt = At(page, PAGE_HEADER_SIZE + 2 * i + 2, 2);
                if (keyAt < listEnd || keyAt + ITEM_HEADER_SIZE > m_size || valueAt < listEnd ||
                    valueAt + ITEM_HEADER_SIZE > m_size) {
                    m_damaged = true;
                    continue;
                }
                const unsigned char keyKind = page[keyAt + 2];
                const unsigned char valueKind = page[valueAt + 2];
                if (((keyKind | valueKind) & ITEM_ERASED) != 0) continue;
                const std::size_t keyLength = At(page, keyAt, 2);
                if (keyKind != ITEM_ON_PAGE || keyAt + ITEM_HEADER_SIZE + keyLength > m_size) {
                    m_damaged = true;
                    continue;
                }
                const unsigned char* keyBytes = page.data() + keyAt + ITEM_HEADER_SIZE;
                SalvageBytes key(keyBytes, keyBytes + keyLength);
                SalvageBytes value;
                bool readable = false;
                if (valueKind == ITEM_ON_PAGE) {
                    const std::size_t length = At(page, valueAt, 2);
                    readable = valueAt + ITEM_HEADER_SIZE + length <= m_size;
                    if (readable) {
                        const unsigned char* bytes = page.data() + valueAt + ITEM_HEADER_SIZE;
                        value.assign(bytes, bytes + length);
                    }
                } else if (valueKind == ITEM_ON_OVERFLOW && valueAt + OVERFLOW_ITEM_SIZE <= m_size) {
                    readable = Overflow(At(page, valueAt + OVERFLOW_FIRST_AT, 4),
                                        At(page, valueAt + OVERFLOW_LENGTH_AT, 4), value);
                }
                if (!readable) m_damaged = true;
                take(std::move(key), std::move(value), readable);
            }
        }
        CleanseMemory(page.data(), page.size());
    }

private:
    bool IsLeaf(const SalvageBytes& page) const
    {
        return page[PAGE_KIND_AT] == LEAF_PAGE_KIND && page[PAGE_LEVEL_AT] == LEAF_LEVEL;
    }

    // The bytes of an item on the chain of overflow pages from first.
    bool Overflow(uint32_t first, uint32_t length, SalvageBytes& out)
    {
        out.clear();
        // The chains of one walk hold no more than the file, however many
        // items of a damaged page name the same chain.
        if (length > m_overflowLeft) return false;
        m_overflowLeft -= length;
        std::vector<bool> seen(m_count, false);
        uint32_t n = first;
        while (out.size() < length) {
            if (n == 0 || n >= m_count || seen[n] || !Read(n, m_page) ||
                m_page[PAGE_KIND_AT] != OVERFLOW_PAGE_KIND) {
                return false;
            }
            seen[n] = true;
            const std::size_t held = At(m_page, PAGE_FREE_AT, 2);
            if (held == 0 || PAGE_HEADER_SIZE + held > m_size) return false;
            const std::size_t take = std::min<std::size_t>(held, length - out.size());
            out.insert(out.end(), m_page.data() + PAGE_HEADER_SIZE, m_page.data() + PAGE_HEADER_SIZE + take);
            n = At(m_page, PAGE_NEXT_AT, 4);
        }
        return true;
    }

    const std::function<bool(uint32_t, unsigned char*)>& m_readPage;
    const uint32_t m_count;
    const std::size_t m_size;
    const bool m_bigEndian;
    SalvageBytes m_page;
    uint64_t m_overflowLeft;
    bool m_damaged = false;
};

// The first page of the database "main": the file's list of databases
// names it, as a number most significant byte first; when that list is
// damaged, the one other btree first page in the file.
// Without the first page of "main" (the damage hit it), its root is the
// one page of the highest level among the pages of a tree that no internal
// page lists as its child, but for the pages of the file's list of
// databases (skip): the library marks a page it frees as free, so no page
// of an older tree counts.
bool RootWithoutMeta(TreeWalk& walk, uint32_t pageCount, std::size_t pageSize, const std::set<uint32_t>& skip,
                     uint32_t& root)
{
    SalvageBytes page(pageSize);
    std::vector<bool> listed(pageCount, false);
    std::vector<std::pair<unsigned char, uint32_t>> tops; // level, page
    for (uint32_t n = 1; n < pageCount; ++n) {
        if (skip.count(n) != 0 || !walk.Read(n, page)) continue;
        const unsigned char kind = page[PAGE_KIND_AT];
        const unsigned char level = page[PAGE_LEVEL_AT];
        if (!(kind == LEAF_PAGE_KIND && level == LEAF_LEVEL) && !(kind == INNER_PAGE_KIND && level > LEAF_LEVEL)) {
            continue;
        }
        tops.emplace_back(level, n);
        if (kind != INNER_PAGE_KIND) continue;
        const std::size_t items = walk.At(page, PAGE_ITEMS_AT, 2);
        const std::size_t listEnd = PAGE_HEADER_SIZE + 2 * items;
        for (std::size_t i = 0; listEnd <= pageSize && i < items; ++i) {
            const std::size_t at = walk.At(page, PAGE_HEADER_SIZE + 2 * i, 2);
            if (at < listEnd || at + INTERNAL_ITEM_SIZE > pageSize) continue;
            const uint32_t child = walk.At(page, at + INTERNAL_CHILD_AT, 4);
            if (child < pageCount) listed[child] = true;
        }
    }
    CleanseMemory(page.data(), page.size());
    const auto unlisted = std::remove_if(tops.begin(), tops.end(), [&](const auto& top) { return listed[top.second]; });
    tops.erase(unlisted, tops.end());
    std::sort(tops.begin(), tops.end());
    if (tops.empty() || (tops.size() > 1 && tops[tops.size() - 2].first == tops.back().first)) return false;
    root = tops.back().second;
    return true;
}

// The root of the tree of the database "main": its first page is named by
// the file's list of databases, as a number most significant byte first;
// when that list is damaged, it is the one other btree first page in the
// file; when that page is damaged, the root is found without it.
bool MainDatabaseRoot(TreeWalk& walk, uint32_t pageCount, std::size_t pageSize, uint32_t& root)
{
    uint32_t listRoot = 0;
    std::set<uint32_t> listPages;
    if (walk.RootOf(0, listRoot)) {
        const std::string name(WALLET_DATABASE_NAME);
        listPages.insert(listRoot);
        for (const uint32_t leaf : walk.Leaves(listRoot)) {
            listPages.insert(leaf);
            bool found = false;
            walk.Records(leaf, [&](SalvageBytes key, SalvageBytes value, bool readable) {
                if (found || !readable || value.size() != 4 || key.size() != name.size() ||
                    !std::equal(key.begin(), key.end(), name.begin())) {
                    return;
                }
                const uint32_t meta = Number(value.data(), 4, true);
                found = walk.RootOf(meta, root);
                listPages.insert(meta);
            });
            if (found) return true;
        }
    }
    uint32_t only = 0;
    size_t metas = 0;
    for (uint32_t n = 1; n < pageCount && metas < 2; ++n) {
        uint32_t r = 0;
        if (walk.RootOf(n, r)) {
            ++metas;
            only = n;
        }
    }
    if (metas == 1) return walk.RootOf(only, root);
    // Only a file whose list of databases could be read: which pages are
    // the list's own is known then.
    return metas == 0 && !listPages.empty() && RootWithoutMeta(walk, pageCount, pageSize, listPages, root);
}

} // namespace

bool ReadLiveRecords(const std::function<bool(uint32_t, unsigned char*)>& readPage, uint32_t pageCount,
                     std::size_t pageSize, bool bigEndian, const std::set<SalvageBytes>* wanted, CLiveRecords& found)
{
    if (pageSize < PAGE_HEADER_SIZE) return false;
    TreeWalk walk(readPage, pageCount, pageSize, bigEndian);
    uint32_t root = 0;
    if (!MainDatabaseRoot(walk, pageCount, pageSize, root)) return false;
    // Only what the walk of "main" meets counts.
    walk.ClearDamage();
    std::set<SalvageBytes> unclear;
    for (const uint32_t leaf : walk.Leaves(root)) {
        walk.Records(leaf, [&](SalvageBytes key, SalvageBytes value, bool readable) {
            found.keys.emplace(key.begin(), key.end());
            if ((wanted != nullptr && wanted->count(key) == 0) || unclear.count(key) != 0) return;
            const auto it = found.values.find(key);
            if (readable && it == found.values.end()) {
                found.values.emplace(std::move(key), std::move(value));
            } else if (!readable || it->second != value) {
                if (it != found.values.end()) found.values.erase(it);
                unclear.insert(std::move(key));
            }
        });
    }
    found.whole = !walk.Damaged();
    return true;
}

bool ReadLiveRecordsFromImage(const unsigned char* image, std::size_t size, const std::set<SalvageBytes>* wanted,
                              CLiveRecords& found)
{
    return ReadLiveRecordsOfFile(CPageFile(image, size), wanted, found);
}

bool ReadLiveRecordsOfFile(const CPageFile& file, const std::set<SalvageBytes>* wanted, CLiveRecords& found)
{
    if (!file.Confirmed()) return false;
    const std::function<bool(uint32_t, unsigned char*)> readPage = [&](uint32_t n, unsigned char* page) {
        return file.ReadPage(n, page);
    };
    return ReadLiveRecords(readPage, file.PageCount(), file.PageSize(), file.BigEndian(), wanted, found);
}

bool ReadLiveRecordsOfFile(const std::string& path, const std::set<SalvageBytes>* wanted, CLiveRecords& found)
{
    return ReadLiveRecordsOfFile(CPageFile(path), wanted, found);
}

SalvageDumpReader::SalvageDumpReader(std::vector<CSalvagedRecord>& records, SalvageKeyTest isKey)
    : m_records(records), m_isKey(isKey)
{
    ResetLine();
}

SalvageDumpReader::~SalvageDumpReader() { CleanseMemory(m_lineStart, sizeof(m_lineStart)); }

void SalvageDumpReader::ResetLine()
{
    m_lineLength = 0;
    CleanseMemory(m_lineStart, sizeof(m_lineStart));
    m_hex = Hex::High;
    m_high = 0;
    m_decode = false;
}

bool SalvageDumpReader::LineIs(const char* marker) const
{
    const std::size_t n = std::strlen(marker);
    return m_lineLength == n && std::memcmp(m_lineStart, marker, n) == 0;
}

void SalvageDumpReader::Feed(const char* data, std::size_t n)
{
    for (std::size_t i = 0; i < n && m_section != Section::Done; ++i) Take(data[i]);
}

void SalvageDumpReader::Take(char c)
{
    if (c == '\n') {
        EndLine();
        return;
    }
    // Before a header, a line of hexadecimal (its blank first) is a data
    // line of no database's header: a dump of a file whose database's first
    // page is damaged gives its records so.
    if (m_lineLength == 0 && m_section == Section::Header && m_isKey != nullptr && c == ' ') m_decode = true;
    if (m_lineLength < sizeof(m_lineStart)) m_lineStart[m_lineLength] = c;
    ++m_lineLength;
    if (m_section != Section::Data && !m_decode) return;

    // A NUL ends the text DecodeHexString sees.
    const int8_t digit = c == '\0' ? -1 : HexDigitValue(c);
    switch (m_hex) {
    case Hex::High:
        if (IsBlank(c)) return;
        if (digit < 0) {
            m_hex = Hex::Stopped;
            return;
        }
        m_high = static_cast<unsigned char>(digit);
        m_hex = Hex::Low;
        return;
    case Hex::Low:
        if (digit < 0) {
            m_hex = Hex::Stopped;
            return;
        }
        m_line.push_back(static_cast<unsigned char>(m_high * 16 + digit));
        m_hex = Hex::High;
        return;
    case Hex::Stopped:
        return;
    }
}

void SalvageDumpReader::Emit(SalvageBytes& key, SalvageBytes& value)
{
    m_records.push_back(CSalvagedRecord{std::move(key), std::move(value)});
    key = SalvageBytes();
    value = SalvageBytes();
}

void SalvageDumpReader::TakeDataLine()
{
    if (m_isKey == nullptr) {
        if (m_valueDue) {
            Emit(m_key, m_line);
        } else {
            m_key = std::move(m_line);
        }
        m_valueDue = !m_valueDue;
        return;
    }
    m_lines.push_back(std::move(m_line));
    m_line = SalvageBytes();
}

void SalvageDumpReader::PairLines()
{
    // The pairing that leaves out the fewest lines, and among those the one
    // with the fewest values that read like keys, found backwards: best[i]
    // is the cost of the lines from i on, pairs[i] whether line i starts a
    // pair in it.
    const std::size_t n = m_lines.size();
    std::vector<bool> keyLike(n);
    for (std::size_t i = 0; i < n; ++i) keyLike[i] = m_isKey(m_lines[i]);
    using Cost = std::pair<std::size_t, std::size_t>; // lines left out, key-like values
    std::vector<Cost> best(n + 1, Cost{0, 0});
    std::vector<bool> pairs(n + 1, false);
    for (std::size_t i = n; i-- > 0;) {
        best[i] = Cost{best[i + 1].first + 1, best[i + 1].second};
        if (keyLike[i] && i + 1 < n) {
            const Cost paired{best[i + 2].first, best[i + 2].second + (keyLike[i + 1] ? 1 : 0)};
            if (paired <= best[i]) {
                best[i] = paired;
                pairs[i] = true;
            }
        }
    }
    for (std::size_t i = 0; i < n;) {
        if (pairs[i]) {
            Emit(m_lines[i], m_lines[i + 1]);
            i += 2;
        } else {
            m_lines[i] = SalvageBytes();
            ++m_skipped;
            ++i;
        }
    }
    m_lines.clear();
    if (m_skipped > 0) {
        LogMessage("CDBEnv::Salvage: WARNING: %u lines of the dump belong to no record and were skipped.\n",
                   static_cast<unsigned>(m_skipped));
    }
}

void SalvageDumpReader::EndData()
{
    // Lines paired on their keys need no even count: a lone line is left
    // out and the library's own verdict says whether the file was damaged.
    if (m_isKey != nullptr) {
        PairLines();
        m_dataEnded = true;
    } else if (m_valueDue) {
        LogMessage("CDBEnv::Salvage: WARNING: Number of keys in data does not match number of values.\n");
    } else {
        m_dataEnded = true;
    }
    m_section = Section::Done;
}

void SalvageDumpReader::EndLine()
{
    if (m_section == Section::Header) {
        if (LineIs(HEADER_END)) {
            // What came before a header was the file's list of databases.
            m_lines.clear();
            m_section = Section::Data;
        } else if (m_isKey != nullptr && LineIs(DATA_END)) {
            m_headerless = true;
            EndData();
        } else if (m_decode) {
            TakeDataLine();
        }
    } else if (m_section == Section::Data) {
        if (LineIs(DATA_END)) {
            EndData();
        } else {
            TakeDataLine();
        }
    }
    // A marker line decodes to nothing, but may have started a key or value.
    m_line = SalvageBytes();
    if (m_section == Section::Done) m_key = SalvageBytes();
    ResetLine();
}

bool SalvageDumpReader::Finish()
{
    if (m_section != Section::Done && m_lineLength > 0) EndLine();
    if (m_dataEnded) return true;
    // A dump cut short: what its lines make still counts. Lines before a
    // header of a dump that ended without one are taken as its data.
    if (m_section != Section::Done && m_isKey != nullptr) {
        m_headerless = m_section == Section::Header && !m_lines.empty();
        PairLines();
    }
    LogMessage("CDBEnv::Salvage: WARNING: Unexpected end of file while reading salvage output.\n");
    m_line = SalvageBytes();
    m_key = SalvageBytes();
    m_lines.clear();
    m_section = Section::Done;
    return false;
}

SalvageDumpSink::int_type SalvageDumpSink::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    m_reader.Feed(&ch, 1);
    return c;
}

std::streamsize SalvageDumpSink::xsputn(const char* s, std::streamsize n)
{
    if (n > 0) m_reader.Feed(s, static_cast<std::size_t>(n));
    return n;
}

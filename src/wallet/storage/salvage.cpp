#include <wallet/storage/salvage.h>

#include <support/cleanse.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <wallet/storage/db.h>
#include <wallet/storage/recordkinds.h>

#include <db_cxx.h>

#include <algorithm>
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

// Scans the open file's pages of one size from its start.
bool PagesListKey(std::FILE* f, std::size_t pageSize, bool bigEndian, const std::string& key, bool prefix)
{
    if (std::fseek(f, 0, SEEK_SET) != 0) return false;
    SalvageBytes page(pageSize);
    bool found = false;
    for (uint32_t number = 0; !found && std::fread(page.data(), 1, pageSize, f) == pageSize; ++number) {
        found = LeafPageListsKey(page.data(), pageSize, number, bigEndian, key, prefix);
    }
    CleanseMemory(page.data(), page.size());
    return found;
}

} // namespace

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

bool FileListsRecordKey(const std::string& path, const std::string& key, bool prefix)
{
    std::FILE* f = std::fopen(path.c_str(), "rbe");
    if (f == nullptr) return false;
    // No buffer of the C library's: every byte read is in ours, which is wiped.
    (void)std::setvbuf(f, nullptr, _IONBF, 0);
    unsigned char first[META_PAGE_SIZE_AT + 4] = {};
    const bool headerRead = std::fread(first, 1, sizeof(first), f) == sizeof(first);
    bool found = false;
    bool sized = false;
    for (const bool bigEndian : {false, true}) {
        if (!headerRead || Number(first + META_MAGIC_AT, 4, bigEndian) != BTREE_MAGIC) continue;
        const uint32_t size = Number(first + META_PAGE_SIZE_AT, 4, bigEndian);
        if (!IsPageSize(size)) continue;
        sized = true;
        found = PagesListKey(f, size, bigEndian, key, prefix);
        break;
    }
    // A first page the damage hit names no size: each one the library may use.
    for (std::size_t size = SMALLEST_PAGE; !sized && !found && size <= LARGEST_PAGE; size *= 2) {
        found = PagesListKey(f, size, false, key, prefix) || PagesListKey(f, size, true, key, prefix);
    }
    std::fclose(f);
    CleanseMemory(first, sizeof(first));
    return found;
}

bool OwesEncryptionRewrite(const std::string& path, const std::vector<CSalvagedRecord>& records, bool damaged)
{
    const std::string mark = SerializedRecordKind(walletrecord::PENDINGREWRITE);
    const std::string masterKey = SerializedRecordKind(walletrecord::MKEY);
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const auto startsWith = [](const CSalvagedRecord& record, const std::string& bytes) {
        return record.key.size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), record.key.begin());
    };
    bool owed = false;
    bool encrypted = false;
    for (const CSalvagedRecord& record : records) {
        encrypted = encrypted || startsWith(record, masterKey);
        owed = owed || (record.key.size() == mark.size() && startsWith(record, mark));
    }
    // The dump of a damaged file may end early, or skip a page.
    if ((!owed || !encrypted) && damaged) {
        encrypted = encrypted || FileListsRecordKey(path, masterKey, true);
        if (encrypted && !owed) {
            owed = FileListsRecordKey(path, mark, false);
            if (owed) {
                LogMessage("The salvage's reading of %s lacks records, and a page of the file lists the mark of an "
                           "owed rewrite\n",
                           name);
            }
        }
    }
    if (owed && !encrypted) {
        LogMessage("%s holds the mark of an owed encryption rewrite but no master key: nothing to rewrite\n", name);
        return false;
    }
    return owed;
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
    if (m_lineLength < sizeof(m_lineStart)) m_lineStart[m_lineLength] = c;
    ++m_lineLength;
    if (m_section != Section::Data) return;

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
        if (LineIs(HEADER_END)) m_section = Section::Data;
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
    // A dump cut short: what its lines make still counts.
    if (m_section == Section::Data && m_isKey != nullptr) PairLines();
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

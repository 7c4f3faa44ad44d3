#include <primitives/streams.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace streams_detail {

void AssertFail(const char* expr)
{
    std::fprintf(stderr, "Assertion failed: %s (streams)\n", expr);
    std::abort();
}

} // namespace streams_detail

// ---------------------------------------------------------------------------
// CDataStream

void CDataStream::insert(iterator pos, const char* first, const char* last)
{
    if (last == first) return;
    if (last < first) streams_detail::AssertFail("last - first > 0");
    const size_t n = static_cast<size_t>(last - first);
    if (pos == begin() && n <= m_readPos) {
        // Reuse the consumed area instead of moving the unread bytes.
        m_readPos -= static_cast<uint32_t>(n);
        std::memcpy(m_data.data() + m_readPos, first, n);
        return;
    }
    m_data.insert(pos, first, last);
}

void CDataStream::read(char* p, size_t n)
{
    if (n == 0) return;
    const size_t avail = m_data.size() - m_readPos;
    if (n > avail) throw StreamFailure("CDataStream::read(): end of data");
    std::memcpy(p, m_data.data() + m_readPos, n);
    if (n == avail) {
        clear();
        return;
    }
    m_readPos += static_cast<uint32_t>(n);
}

void CDataStream::ignore(int n)
{
    if (n < 0) throw StreamFailure("CDataStream::ignore(): nSize negative");
    const size_t avail = m_data.size() - m_readPos;
    const size_t want = static_cast<size_t>(n);
    if (want > avail) throw StreamFailure("CDataStream::ignore(): end of data");
    if (want == avail) {
        clear();
        return;
    }
    m_readPos += static_cast<uint32_t>(want);
}

void CDataStream::XorWithKey(const std::vector<unsigned char>& key)
{
    if (key.empty()) return;
    const size_t n = size();
    char* p = data();
    for (size_t i = 0, k = 0; i < n; ++i) {
        p[i] = static_cast<char>(static_cast<unsigned char>(p[i]) ^ key[k]);
        if (++k == key.size()) k = 0;
    }
}

// ---------------------------------------------------------------------------
// CAutoFile

void CAutoFile::fclose()
{
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

void CAutoFile::read(char* p, size_t n)
{
    if (m_file == nullptr) throw StreamFailure("CAutoFile::read: file handle is nullptr");
    if (n == 0) return;
    if (std::fread(p, 1, n, m_file) != n) {
        throw StreamFailure(std::feof(m_file) ? "CAutoFile::read: end of file" : "CAutoFile::read: fread failed");
    }
}

void CAutoFile::write(const char* p, size_t n)
{
    if (m_file == nullptr) throw StreamFailure("CAutoFile::write: file handle is nullptr");
    if (n == 0) return;
    if (std::fwrite(p, 1, n, m_file) != n) throw StreamFailure("CAutoFile::write: write failed");
}

// ---------------------------------------------------------------------------
// CBufferedFile

CBufferedFile::CBufferedFile(FILE* file, uint64_t bufferSize, uint64_t rewind, int type, int version)
    : m_src(file), m_type(type), m_version(version), m_rewind(rewind)
{
    if (rewind >= bufferSize) {
        // Nothing is owned yet from the caller's point of view once we throw,
        // so close the handle here rather than leak it.
        if (m_src != nullptr) std::fclose(m_src);
        throw StreamFailure("CBufferedFile: rewind limit must be less than buffer size");
    }
    m_buf.assign(static_cast<size_t>(bufferSize), 0);
}

CBufferedFile::~CBufferedFile()
{
    if (m_src != nullptr) std::fclose(m_src);
}

void CBufferedFile::Fill()
{
    const uint64_t size = m_buf.size();
    const uint64_t start = m_srcPos % size;
    const uint64_t held = m_srcPos - m_readPos; // handed-out bytes still ahead of the reader
    if (held + m_rewind >= size) return;
    const uint64_t amount = std::min(size - start, size - held - m_rewind);
    if (amount == 0) return;
    size_t got = 0;
    if (m_src != nullptr) got = std::fread(m_buf.data() + start, 1, static_cast<size_t>(amount), m_src);
    if (got == 0) {
        const bool atEnd = m_src == nullptr || std::feof(m_src);
        throw StreamFailure(atEnd ? "CBufferedFile::Fill: end of file" : "CBufferedFile::Fill: fread failed");
    }
    m_srcPos += got;
}

void CBufferedFile::ReadInto(char* p, size_t n)
{
    if (m_readPos > m_readLimit || n > m_readLimit - m_readPos) {
        throw StreamFailure("Read attempted past buffer limit");
    }
    const uint64_t size = m_buf.size();
    if (n > size - m_rewind) throw StreamFailure("Read larger than buffer size");
    while (n > 0) {
        if (m_readPos == m_srcPos) Fill();
        const uint64_t index = m_readPos % size;
        uint64_t piece = std::min<uint64_t>(n, size - index);
        piece = std::min<uint64_t>(piece, m_srcPos - m_readPos);
        std::memcpy(p, m_buf.data() + index, static_cast<size_t>(piece));
        p += piece;
        n -= static_cast<size_t>(piece);
        m_readPos += piece;
    }
}

bool CBufferedFile::SetPos(uint64_t pos)
{
    m_readPos = pos;
    if (m_srcPos > m_rewind && pos < m_srcPos - m_rewind) {
        m_readPos = m_srcPos - m_rewind;
        return false;
    }
    if (pos > m_srcPos) {
        m_readPos = m_srcPos;
        return false;
    }
    return true;
}

bool CBufferedFile::SetLimit(uint64_t pos)
{
    if (pos < m_readPos) return false;
    m_readLimit = pos;
    return true;
}

void CBufferedFile::FindByte(char ch)
{
    const uint64_t size = m_buf.size();
    while (true) {
        if (m_readPos == m_srcPos) Fill();
        if (m_buf[m_readPos % size] == ch) return;
        ++m_readPos;
    }
}

bool CBufferedFile::eof() const
{
    return m_readPos == m_srcPos && (m_src == nullptr || std::feof(m_src));
}

// ---------------------------------------------------------------------------
// CByteVectorWriter

void CByteVectorWriter::write(const char* p, size_t n)
{
    if (m_pos > m_data.size()) streams_detail::AssertFail("nPos <= vchData.size()");
    const size_t overwrite = std::min(n, m_data.size() - m_pos);
    if (overwrite > 0) std::memcpy(m_data.data() + m_pos, p, overwrite);
    if (overwrite < n) m_data.insert(m_data.end(), p + overwrite, p + n);
    m_pos += n;
}

// ---------------------------------------------------------------------------
// CHashingStream

uint256 CHashingStream::GetHash() const
{
    CDoubleSHA256 ctx = m_ctx; // keep ours open for more writes
    uint256 out;
    ctx.Finalize(out.begin());
    return out;
}

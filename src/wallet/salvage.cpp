#include <wallet/salvage.h>

#include <support/cleanse.h>
#include <util/logging.h>
#include <util/strencodings.h>

#include <cstring>
#include <utility>

namespace {

const char* const HEADER_END = "HEADER=END";
const char* const DATA_END = "DATA=END";

// The blanks DecodeHexString skips.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

} // namespace

SalvageDumpReader::SalvageDumpReader(std::vector<CSalvagedRecord>& records) : m_records(records) { ResetLine(); }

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
        (m_valueDue ? m_value : m_key).push_back(static_cast<unsigned char>(m_high * 16 + digit));
        m_hex = Hex::High;
        return;
    case Hex::Stopped:
        return;
    }
}

void SalvageDumpReader::EndLine()
{
    if (m_section == Section::Header) {
        if (LineIs(HEADER_END)) m_section = Section::Data;
    } else if (m_section == Section::Data) {
        if (LineIs(DATA_END)) {
            if (m_valueDue) {
                LogMessage("CDBEnv::Salvage: WARNING: Number of keys in data does not match number of values.\n");
            } else {
                m_dataEnded = true;
            }
            m_section = Section::Done;
        } else if (!m_valueDue) {
            m_valueDue = true;
        } else {
            m_records.push_back(CSalvagedRecord{std::move(m_key), std::move(m_value)});
            m_key = SalvageBytes();
            m_value = SalvageBytes();
            m_valueDue = false;
        }
    }
    // A marker line decodes to nothing, but may have started a key or value.
    if (m_section == Section::Done) {
        m_key = SalvageBytes();
        m_value = SalvageBytes();
    }
    ResetLine();
}

bool SalvageDumpReader::Finish()
{
    if (m_section != Section::Done && m_lineLength > 0) EndLine();
    if (m_dataEnded) return true;
    LogMessage("CDBEnv::Salvage: WARNING: Unexpected end of file while reading salvage output.\n");
    m_key = SalvageBytes();
    m_value = SalvageBytes();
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

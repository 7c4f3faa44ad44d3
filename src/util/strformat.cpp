#include <util/strformat.h>

#include <compat/assertions.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>

namespace strformat {
namespace {

[[noreturn]] void Fail(const char* message)
{
    throw format_error(message);
}

bool IsIntegerConversion(char conv)
{
    switch (conv) {
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'p':
        return true;
    default:
        return false;
    }
}

// A fresh stream in the default state, independent of the global locale.
struct ClassicStringStream : std::ostringstream {
    ClassicStringStream() { imbue(std::locale::classic()); }
};

void WriteLimited(std::ostream& out, const std::string& text, int limit)
{
    const size_t n = std::min(text.size(), static_cast<size_t>(limit));
    out.write(text.data(), static_cast<std::streamsize>(n));
}

template <typename Int>
void WriteIntegerImpl(std::ostream& out, char conv, int trunc_len, Int v)
{
    if (conv == 'c') {
        out << static_cast<char>(static_cast<unsigned char>(v & 0xff));
    } else if (trunc_len >= 0) {
        ClassicStringStream tmp;
        tmp << v;
        WriteLimited(out, tmp.str(), trunc_len);
    } else {
        out << v;
    }
}

// Literal text up to the next single '%' or the end; returns that position.
const char* WriteLiteralRun(std::ostream& out, const char* fmt)
{
    const char* run = fmt;
    const char* c = fmt;
    for (;; ++c) {
        if (*c == '\0') {
            out.write(run, c - run);
            return c;
        }
        if (*c == '%') {
            out.write(run, c - run);
            if (c[1] != '%') return c;
            // "%%": the second '%' starts the next run, so one is written.
            ++c;
            run = c;
        }
    }
}

// Accumulates decimal digits, saturating instead of overflowing.
int32_t ReadDigits(const char*& c)
{
    int64_t value = 0;
    while (*c >= '0' && *c <= '9') {
        value = value * 10 + (*c - '0');
        if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
        ++c;
    }
    return static_cast<int32_t>(value);
}

void CheckSlot(const ArgSlot& slot)
{
    assert(slot.m_value != nullptr && slot.m_formatImpl != nullptr && slot.m_toIntImpl != nullptr &&
           "strformat argument slot has a missing reference");
}

} // namespace

const char* ParseFormatSpec(std::ostream& out, bool& space_for_plus, int32_t& trunc_len,
                            const char* spec, const ArgSlot* args, int32_t& next_arg, int32_t count)
{
    if (*spec != '%') Fail("strformat: Not enough conversion specifiers in format string");
    const char* c = spec + 1;

    out.width(0);
    out.precision(6);
    out.fill(' ');
    out.unsetf(std::ios::boolalpha | std::ios::basefield | std::ios::floatfield | std::ios::adjustfield |
               std::ios::showbase | std::ios::showpoint | std::ios::showpos | std::ios::uppercase);

    int32_t extra_width = 0;
    for (bool in_flags = true; in_flags; ) {
        switch (*c) {
        case '-':
            out.fill(' ');
            out.setf(std::ios::left, std::ios::adjustfield);
            ++c;
            break;
        case '0':
            if (!(out.flags() & std::ios::left)) {
                out.fill('0');
                out.setf(std::ios::internal, std::ios::adjustfield);
            }
            ++c;
            break;
        case '+':
            out.setf(std::ios::showpos);
            space_for_plus = false;
            extra_width = 1;
            ++c;
            break;
        case ' ':
            if (!(out.flags() & std::ios::showpos)) space_for_plus = true;
            ++c;
            break;
        case '#':
            out.setf(std::ios::showbase | std::ios::showpoint);
            ++c;
            break;
        default:
            in_flags = false;
            break;
        }
    }

    bool width_set = false;
    if (*c >= '0' && *c <= '9') {
        out.width(ReadDigits(c));
        width_set = true;
    }
    if (*c == '*') {
        ++c;
        if (next_arg >= count) Fail("strformat: Not enough arguments to read variable width");
        CheckSlot(args[next_arg]);
        int32_t width = args[next_arg].m_toIntImpl(args[next_arg].m_value);
        ++next_arg;
        if (width < 0) {
            out.fill(' ');
            out.setf(std::ios::left, std::ios::adjustfield);
            width = width == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : -width;
        }
        out.width(width);
        width_set = true;
    }

    bool precision_set = false;
    int32_t precision = 6;
    if (*c == '.') {
        ++c;
        if (*c == '*') {
            ++c;
            if (next_arg >= count) Fail("strformat: Not enough arguments to read variable precision");
            CheckSlot(args[next_arg]);
            precision = args[next_arg].m_toIntImpl(args[next_arg].m_value);
            ++next_arg;
        } else if (*c >= '0' && *c <= '9') {
            precision = ReadDigits(c);
        } else if (*c == '-') {
            ++c;
            while (*c >= '0' && *c <= '9') ++c;
            precision = 0;
        } else {
            precision = 0;
        }
        out.precision(precision);
        precision_set = true;
    }

    while (*c == 'l' || *c == 'h' || *c == 'L' || *c == 'j' || *c == 'z' || *c == 't') ++c;

    const char conv = *c;
    switch (conv) {
    case 'u': case 'd': case 'i':
        out.setf(std::ios::dec, std::ios::basefield);
        break;
    case 'o':
        out.setf(std::ios::oct, std::ios::basefield);
        break;
    case 'X':
        out.setf(std::ios::uppercase);
        [[fallthrough]];
    case 'x': case 'p':
        out.setf(std::ios::hex, std::ios::basefield);
        break;
    case 'E':
        out.setf(std::ios::uppercase);
        [[fallthrough]];
    case 'e':
        out.setf(std::ios::scientific, std::ios::floatfield);
        out.setf(std::ios::dec, std::ios::basefield);
        break;
    case 'F':
        out.setf(std::ios::uppercase);
        [[fallthrough]];
    case 'f':
        out.setf(std::ios::fixed, std::ios::floatfield);
        break;
    case 'G':
        out.setf(std::ios::uppercase);
        [[fallthrough]];
    case 'g':
        out.setf(std::ios::dec, std::ios::basefield);
        out.unsetf(std::ios::floatfield);
        break;
    case 's':
        out.setf(std::ios::boolalpha);
        if (precision_set) trunc_len = precision;
        break;
    case 'a': case 'A':
        Fail("strformat: the %a and %A conversion specs are not supported");
    case 'n':
        Fail("strformat: %n conversion spec not supported");
    case '\0':
        Fail("strformat: Conversion spec incorrectly terminated by end of string");
    default:
        break;
    }

    // A precision on an integer is a minimum digit count, done as zero fill.
    if (IsIntegerConversion(conv) && precision_set && !width_set) {
        out.width(precision + extra_width);
        out.setf(std::ios::internal, std::ios::adjustfield);
        out.fill('0');
    }
    return c + 1;
}

void WriteFormatted(std::ostream& out, const char* fmt, const ArgSlot* args, int32_t count)
{
    const std::streamsize saved_width = out.width();
    const std::streamsize saved_precision = out.precision();
    const std::ios::fmtflags saved_flags = out.flags();
    const char saved_fill = out.fill();

    int32_t next_arg = 0;
    while (next_arg < count) {
        fmt = WriteLiteralRun(out, fmt);
        bool space_for_plus = false;
        int32_t trunc_len = -1;
        fmt = ParseFormatSpec(out, space_for_plus, trunc_len, fmt, args, next_arg, count);
        if (next_arg >= count) Fail("strformat: Not enough format arguments");
        const ArgSlot& slot = args[next_arg];
        CheckSlot(slot);
        if (space_for_plus) {
            // Write with showpos, then turn every '+' into a space.
            std::ostringstream tmp;
            tmp.copyfmt(out);
            tmp.setf(std::ios::showpos);
            slot.m_formatImpl(tmp, fmt, trunc_len, slot.m_value);
            std::string text = tmp.str();
            for (char& ch : text) {
                if (ch == '+') ch = ' ';
            }
            out << text;
        } else {
            slot.m_formatImpl(out, fmt, trunc_len, slot.m_value);
        }
        ++next_arg;
    }
    fmt = WriteLiteralRun(out, fmt);
    if (*fmt == '%') Fail("strformat: Too many conversion specifiers in format string");

    out.width(saved_width);
    out.precision(saved_precision);
    out.flags(saved_flags);
    out.fill(saved_fill);
}

std::string FormatArgList(const char* fmt, const ArgSlot* args, int32_t count)
{
    ClassicStringStream out;
    WriteFormatted(out, fmt, args, count);
    return out.str();
}

namespace detail {

void WriteInteger(std::ostream& out, char conv, int trunc_len, int16_t v) { WriteIntegerImpl(out, conv, trunc_len, v); }
void WriteInteger(std::ostream& out, char conv, int trunc_len, uint16_t v) { WriteIntegerImpl(out, conv, trunc_len, v); }
void WriteInteger(std::ostream& out, char conv, int trunc_len, int32_t v) { WriteIntegerImpl(out, conv, trunc_len, v); }
void WriteInteger(std::ostream& out, char conv, int trunc_len, uint32_t v) { WriteIntegerImpl(out, conv, trunc_len, v); }
void WriteInteger(std::ostream& out, char conv, int trunc_len, int64_t v) { WriteIntegerImpl(out, conv, trunc_len, v); }
void WriteInteger(std::ostream& out, char conv, int trunc_len, uint64_t v) { WriteIntegerImpl(out, conv, trunc_len, v); }

void WriteBool(std::ostream& out, char conv, int trunc_len, bool v)
{
    if (conv == 'c') {
        out << static_cast<char>(v ? 1 : 0);
    } else if (trunc_len >= 0) {
        WriteLimited(out, v ? "1" : "0", trunc_len);
    } else {
        // boolalpha is set only by 's', so this is "true"/"false" there, 1/0 elsewhere.
        out << v;
    }
}

void WriteDouble(std::ostream& out, char conv, int trunc_len, double v)
{
    if (conv == 'c') {
        // Out-of-range values have no integer part to take bits from.
        long long whole = 0;
        if (std::isfinite(v) && std::fabs(v) < 9.2e18) whole = static_cast<long long>(v);
        out << static_cast<char>(static_cast<unsigned char>(whole & 0xff));
    } else if (trunc_len >= 0) {
        ClassicStringStream tmp;
        tmp << v;
        WriteLimited(out, tmp.str(), trunc_len);
    } else {
        out << v;
    }
}

void WriteChar(std::ostream& out, char conv, char c, bool is_unsigned)
{
    switch (conv) {
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X':
        if (is_unsigned) {
            out << static_cast<int>(static_cast<unsigned char>(c));
        } else {
            out << static_cast<int>(static_cast<signed char>(c));
        }
        break;
    default:
        out << c;
        break;
    }
}

void WriteText(std::ostream& out, char /*conv*/, int trunc_len, std::string_view text)
{
    if (trunc_len >= 0) {
        const size_t n = std::min(text.size(), static_cast<size_t>(trunc_len));
        out.write(text.data(), static_cast<std::streamsize>(n));
    } else {
        out << text;
    }
}

void WriteCString(std::ostream& out, char conv, int trunc_len, const char* text)
{
    if (conv == 'p') {
        out << static_cast<const void*>(text);
    } else if (trunc_len >= 0) {
        // A null text under a precision writes nothing.
        if (text == nullptr) return;
        const size_t n = strnlen(text, static_cast<size_t>(trunc_len));
        out.write(text, static_cast<std::streamsize>(n));
    } else if (text == nullptr) {
        out.setstate(std::ios::badbit);
    } else {
        out << text;
    }
}

void WritePath(std::ostream& out, char /*conv*/, int trunc_len, const std::string& narrow)
{
    std::string quoted;
    quoted.reserve(narrow.size() + 2);
    quoted.push_back('"');
    for (char ch : narrow) {
        if (ch == '"' || ch == '&') quoted.push_back('&');
        quoted.push_back(ch);
    }
    quoted.push_back('"');
    if (trunc_len >= 0) {
        WriteLimited(out, quoted, trunc_len);
    } else {
        // Character by character, so a width pads the opening quote only.
        for (char ch : quoted) out << ch;
    }
}

void WritePointer(std::ostream& out, char /*conv*/, int trunc_len, const void* p)
{
    if (trunc_len >= 0) {
        ClassicStringStream tmp;
        tmp << p;
        WriteLimited(out, tmp.str(), trunc_len);
    } else {
        out << p;
    }
}

void WriteTruncatedVia(std::ostream& out, int trunc_len, void (*write)(std::ostream&, const void*), const void* value)
{
    ClassicStringStream tmp;
    write(tmp, value);
    WriteLimited(out, tmp.str(), trunc_len);
}

int32_t DoubleToIntArg(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

void ThrowNotAnInteger()
{
    Fail("strformat: Cannot convert from argument type to integer for use as variable width or precision");
}

} // namespace detail
} // namespace strformat

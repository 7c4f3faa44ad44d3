// Type-safe printf-style formatting.
//
// Every argument travels with a writer picked by its own static type, so a
// conversion letter only chooses the presentation (base, notation, case,
// sign, fill, width) and never how the value is read. A format that does not
// fit its arguments throws strformat::format_error; a missing argument is
// never read.
//
// Thread-safety: no shared state. The string forms use their own stream;
// FormatToStream writes into the caller's stream, which no other thread may
// touch during the call.
#ifndef YELT_UTIL_STRFORMAT_H
#define YELT_UTIL_STRFORMAT_H

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace strformat {

// The one exception of the engine; what() is the message.
class format_error : public std::runtime_error
{
public:
    explicit format_error(const std::string& message) : std::runtime_error(message) {}
};

// Writes one argument. spec_end points just past the conversion character
// (so spec_end[-1] is it); trunc_len is -1 for "no truncation", otherwise
// the precision of an 's' conversion.
using FormatImplFn = void (*)(std::ostream& out, const char* spec_end, int trunc_len, const void* value);
// Turns an argument into an int for a '*' width or precision; throws
// format_error for types without an integer meaning.
using ToIntImplFn = int32_t (*)(const void* value);

// One argument of a call. m_value refers to the caller's object, which must
// outlive the call; nothing is copied. All three members must be set.
struct ArgSlot {
    const void* m_value;
    FormatImplFn m_formatImpl;
    ToIntImplFn m_toIntImpl;
};

// The core behind the entry points: formats fmt (NUL-terminated) with the
// count entries of args into out. On a normal return the stream's width,
// precision, flags and fill are as on entry; on format_error the text written
// so far stays in out, with the failing conversion's state.
void WriteFormatted(std::ostream& out, const char* fmt, const ArgSlot* args, int32_t count);

// Parses the conversion starting at spec (which should be a '%'), sets
// the stream state, space_for_plus and trunc_len, may consume '*' arguments
// by advancing next_arg, and returns the position just past the conversion
// character. Throws format_error on a malformed conversion.
const char* ParseFormatSpec(std::ostream& out, bool& space_for_plus, int32_t& trunc_len,
                            const char* spec, const ArgSlot* args, int32_t& next_arg, int32_t count);

// Runs WriteFormatted on a fresh string stream and returns its text.
std::string FormatArgList(const char* fmt, const ArgSlot* args, int32_t count);

namespace detail {

// Writers of the built-in kinds (defined in strformat.cpp). conv is the
// conversion character.
void WriteInteger(std::ostream& out, char conv, int trunc_len, int16_t v);
void WriteInteger(std::ostream& out, char conv, int trunc_len, uint16_t v);
void WriteInteger(std::ostream& out, char conv, int trunc_len, int32_t v);
void WriteInteger(std::ostream& out, char conv, int trunc_len, uint32_t v);
void WriteInteger(std::ostream& out, char conv, int trunc_len, int64_t v);
void WriteInteger(std::ostream& out, char conv, int trunc_len, uint64_t v);
void WriteBool(std::ostream& out, char conv, int trunc_len, bool v);
void WriteDouble(std::ostream& out, char conv, int trunc_len, double v);
void WriteChar(std::ostream& out, char conv, char c, bool is_unsigned);
void WriteText(std::ostream& out, char conv, int trunc_len, std::string_view text);
void WriteCString(std::ostream& out, char conv, int trunc_len, const char* text);
void WritePath(std::ostream& out, char conv, int trunc_len, const std::string& narrow);
void WritePointer(std::ostream& out, char conv, int trunc_len, const void* p);

// Writes value through write() into a fresh default-state string stream and
// copies at most trunc_len characters of the result into out, unformatted.
void WriteTruncatedVia(std::ostream& out, int trunc_len,
                       void (*write)(std::ostream&, const void*), const void* value);

int32_t DoubleToIntArg(double v);
[[noreturn]] void ThrowNotAnInteger();

template <typename T> struct IsAtomicIntegral : std::false_type {};
template <typename T> struct IsAtomicIntegral<std::atomic<T>> : std::is_integral<T> {};

// Filesystem paths (std or Boost) are recognised by their shape, so this
// header needs neither library.
template <typename T, typename = void> struct IsPathLike : std::false_type {};
template <typename T>
struct IsPathLike<T, std::void_t<decltype(std::declval<const T&>().string()),
                                 decltype(std::declval<const T&>().filename()),
                                 decltype(std::declval<const T&>().parent_path()),
                                 decltype(std::declval<const T&>().has_root_path())>>
    : std::is_convertible<decltype(std::declval<const T&>().string()), std::string> {};

template <typename T>
constexpr bool IsCharType = std::is_same_v<T, char> || std::is_same_v<T, signed char> ||
                            std::is_same_v<T, unsigned char>;

// Integers other than bool and the character types, mapped to a fixed width.
template <typename T>
using CanonicalInt = std::conditional_t<
    std::is_signed_v<T>,
    std::conditional_t<sizeof(T) <= 2, int16_t, std::conditional_t<sizeof(T) <= 4, int32_t, int64_t>>,
    std::conditional_t<sizeof(T) <= 2, uint16_t, std::conditional_t<sizeof(T) <= 4, uint32_t, uint64_t>>>;

template <typename T>
constexpr bool IsPlainInt = std::is_integral_v<T> && !std::is_same_v<T, bool> && !IsCharType<T>;

template <typename T>
void StreamOut(std::ostream& out, const void* value)
{
    out << *static_cast<const T*>(value);
}

} // namespace detail

// Truncated writing: the value's default stream output, cut to n characters.
template <typename T>
void WriteTruncated(std::ostream& out, const T& value, int n)
{
    detail::WriteTruncatedVia(out, n, &detail::StreamOut<T>, &value);
}

// The writer of one argument type (see ArgSlot::m_formatImpl).
template <typename T>
void WriteArgValue(std::ostream& out, const char* spec_end, int trunc_len, const void* value)
{
    const T& v = *static_cast<const T*>(value);
    const char conv = spec_end[-1];
    if constexpr (std::is_same_v<T, bool>) {
        detail::WriteBool(out, conv, trunc_len, v);
    } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char>) {
        detail::WriteChar(out, conv, static_cast<char>(v), false);
    } else if constexpr (std::is_same_v<T, unsigned char>) {
        detail::WriteChar(out, conv, static_cast<char>(v), true);
    } else if constexpr (detail::IsPlainInt<T>) {
        detail::WriteInteger(out, conv, trunc_len, static_cast<detail::CanonicalInt<T>>(v));
    } else if constexpr (std::is_enum_v<T>) {
        using U = std::underlying_type_t<T>;
        const U u = static_cast<U>(v);
        WriteArgValue<U>(out, spec_end, trunc_len, &u);
    } else if constexpr (detail::IsAtomicIntegral<T>::value) {
        const auto loaded = v.load();
        WriteArgValue<std::remove_cv_t<decltype(loaded)>>(out, spec_end, trunc_len, &loaded);
    } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
        detail::WriteDouble(out, conv, trunc_len, v);
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
        detail::WriteText(out, conv, trunc_len, v);
    } else if constexpr (std::is_array_v<T> &&
                         std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>) {
        detail::WriteCString(out, conv, trunc_len, v);
    } else if constexpr (std::is_pointer_v<T> &&
                         std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char>) {
        detail::WriteCString(out, conv, trunc_len, v);
    } else if constexpr (std::is_pointer_v<T> && std::is_object_v<std::remove_pointer_t<T>>) {
        detail::WritePointer(out, conv, trunc_len, static_cast<const void*>(v));
    } else if constexpr (detail::IsPathLike<T>::value) {
        detail::WritePath(out, conv, trunc_len, v.string());
    } else {
        if (trunc_len >= 0) {
            WriteTruncated(out, v, trunc_len);
        } else {
            out << v;
        }
    }
}

// The '*' converter of one argument type (see ArgSlot::m_toIntImpl).
template <typename T>
int32_t ArgToInt(const void* value)
{
    const T& v = *static_cast<const T*>(value);
    if constexpr (std::is_same_v<T, bool>) {
        return v ? 1 : 0;
    } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char>) {
        return static_cast<int32_t>(static_cast<signed char>(v));
    } else if constexpr (std::is_integral_v<T>) {
        // Zero- or sign-extends short types; wider ones keep their low 32 bits.
        if constexpr (sizeof(T) < 4) {
            return static_cast<int32_t>(v);
        } else {
            return static_cast<int32_t>(static_cast<uint32_t>(v));
        }
    } else if constexpr (std::is_enum_v<T>) {
        using U = std::underlying_type_t<T>;
        const U u = static_cast<U>(v);
        return ArgToInt<U>(&u);
    } else if constexpr (detail::IsAtomicIntegral<T>::value) {
        const auto loaded = v.load();
        return ArgToInt<std::remove_cv_t<decltype(loaded)>>(&loaded);
    } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
        return detail::DoubleToIntArg(v);
    } else {
        detail::ThrowNotAnInteger();
    }
}

template <typename T>
ArgSlot MakeArgSlot(const T& value)
{
    return ArgSlot{&value, &WriteArgValue<T>, &ArgToInt<T>};
}

} // namespace strformat

// Formats a NUL-terminated format with the arguments; throws
// strformat::format_error when they do not fit.
template <typename... Args>
std::string FormatString(const char* fmt, const Args&... args)
{
    const strformat::ArgSlot slots[sizeof...(Args) + 1] = {strformat::MakeArgSlot(args)..., {}};
    return strformat::FormatArgList(fmt, slots, static_cast<int32_t>(sizeof...(Args)));
}

// As FormatString, for a format held in a string (read up to its first NUL);
// used for formats built at run time such as translated texts.
template <typename... Args>
std::string FormatStringS(const std::string& fmt, const Args&... args)
{
    return FormatString(fmt.c_str(), args...);
}

// Formats into the caller's stream. On a normal return the stream's width,
// precision, flags and fill are restored; on failure the partial text and
// the failing conversion's state remain.
template <typename... Args>
void FormatToStream(std::ostream& out, const char* fmt, const Args&... args)
{
    const strformat::ArgSlot slots[sizeof...(Args) + 1] = {strformat::MakeArgSlot(args)..., {}};
    strformat::WriteFormatted(out, fmt, slots, static_cast<int32_t>(sizeof...(Args)));
}

#endif

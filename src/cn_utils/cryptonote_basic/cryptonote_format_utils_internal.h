// Helpers shared by the two files behind cryptonote_format_utils.h: the
// log records of category "cn" and the texts they are built from.
#ifndef YELT_CN_UTILS_CRYPTONOTE_BASIC_CRYPTONOTE_FORMAT_UTILS_INTERNAL_H
#define YELT_CN_UTILS_CRYPTONOTE_BASIC_CRYPTONOTE_FORMAT_UTILS_INTERNAL_H

#include <cn_utils/common/cn_log.h>
#include <cn_utils/common/hex_text.h>
#include <cn_utils/cryptonote_basic/cryptonote_basic.h>

#include <string>
#include <variant>

namespace cn_format_internal {

inline void Log(cnsupport::log_level level, const std::string& message)
{
    cnsupport::log_record(level, "cn", message);
}

inline void LogError(const std::string& message) { Log(cnsupport::log_level::error, message); }

/** A key or hash as log records show it: <hex>. */
template <typename T>
std::string KeyText(const T& value)
{
    return "<" + cnsupport::hex_text::to_string(cnsupport::byte_span::of(value)) + ">";
}

/** The type name of an input's kind, for log records. */
inline const char* InputKindName(const cryptonote::TxInput& input)
{
    static const char* const names[] = {"cryptonote::txin_gen", "cryptonote::txin_to_script",
                                        "cryptonote::txin_to_scripthash", "cryptonote::txin_to_key"};
    static_assert(std::variant_size<cryptonote::TxInput>::value == 4, "one name per input kind");
    return names[input.index()];
}

inline const char* TargetKindName(const cryptonote::TxOutTarget& target)
{
    static const char* const names[] = {"cryptonote::txout_to_script", "cryptonote::txout_to_scripthash",
                                        "cryptonote::txout_to_key"};
    static_assert(std::variant_size<cryptonote::TxOutTarget>::value == 3, "one name per target kind");
    return names[target.index()];
}

inline std::string WrongVariantMessage(const char* actual, const char* expected)
{
    return std::string("wrong variant type: ") + actual + ", expected " + expected;
}

} // namespace cn_format_internal

#endif // YELT_CN_UTILS_CRYPTONOTE_BASIC_CRYPTONOTE_FORMAT_UTILS_INTERNAL_H

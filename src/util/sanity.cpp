/*
 * Runs basic library operations on fixed data and compares the results with known answers,
 * returning false on a mismatch.
 */
#include <util/sanity.h>

#include <cstdint>
#include <cstring>
#include <list>
#include <locale>
#include <stdexcept>
#include <string>

namespace {

bool CharConversionWorks()
{
    const std::ctype<char>& facet = std::use_facet<std::ctype<char>>(std::locale());
    // narrow returns its second argument when a character has no counterpart, so 'b' stands for a
    // failed conversion.
    return facet.narrow(facet.widen('a'), 'b') == 'a';
}

bool ListWorks()
{
    std::list<unsigned int> values;
    for (unsigned int i = 1; i <= 100; ++i) values.push_back(i);
    if (values.size() != 100) return false;
    while (!values.empty()) {
        // The values went in as 1 to 100, so the last one must equal the size at each step down.
        if (values.back() != values.size()) return false;
        values.pop_back();
    }
    return true;
}

bool RangeErrorWorks()
{
    try {
        const std::string empty;
        (void)empty.at(1);
    } catch (const std::out_of_range&) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace

bool CheckBasicRuntime()
{
    constexpr size_t count = 1025;
    uint32_t source[count];
    uint32_t copy[count] = {};
    for (size_t i = 0; i < count; ++i) source[i] = static_cast<uint32_t>(i);
    std::memcpy(copy, source, sizeof(source));
    for (size_t i = 0; i < count; ++i) {
        if (copy[i] != i) return false;
    }
    return true;
}

bool CheckStandardLibrary()
{
    return CharConversionWorks() && ListWorks() && RangeErrorWorks();
}

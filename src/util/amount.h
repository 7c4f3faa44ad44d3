// Amounts of the currency, counted in pennik.
#ifndef YELT_UTIL_AMOUNT_H
#define YELT_UTIL_AMOUNT_H

#include <cstdint>

// A signed count of the smallest unit; negative values only ever stand for
// "no amount" (the null output) or a difference.
typedef int64_t CAmount;

static constexpr CAmount COIN = 100000000;

// The most any single amount or sum may be (1,344,000,000 coins).
static constexpr CAmount MAX_AMOUNT = 134400000000000000LL;

// True when 0 <= amount <= MAX_AMOUNT.
inline bool MoneyRange(CAmount amount) { return amount >= 0 && amount <= MAX_AMOUNT; }

#endif

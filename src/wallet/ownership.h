// The masks the wallet's money questions are asked with, and one entry of
// a wallet transaction's split into sent and received amounts.
//
// The ownership types themselves are the signing layer's (OwnershipType:
// OWN_NO 0, OWN_WATCH_UNSOLVABLE 1, OWN_WATCH_SOLVABLE 2, OWN_SPENDABLE 4).
// A filter is a mask over those bits: a type passes when (type & filter) is
// not zero.
//
// Plain values; any thread.
#ifndef YELT_WALLET_OWNERSHIP_H
#define YELT_WALLET_OWNERSHIP_H

#include <script/standard.h>
#include <util/amount.h>

#include <cstdint>
#include <string>

enum OwnershipFilter : uint8_t {
    /** The wallet holds the keys. */
    OWNERSHIP_SPENDABLE = 4,
    /** Either watch-only kind. */
    OWNERSHIP_WATCH_ONLY = 3,
    OWNERSHIP_ALL = 7,
};

/** Whether an ownership type (the signing layer's bits) passes the filter. */
inline bool PassesFilter(unsigned int ownership, OwnershipFilter filter) { return (ownership & filter) != 0; }

/** One output of a wallet transaction as the listings show it. */
struct CTxOutputEntry {
    /** The output script's one destination; CNoDestination when it has none. */
    CTxDestination destination;
    /** Empty for an ordinary output; "new: " or "update: " and the namespace id for a key-value one. */
    std::string operationLabel;
    /** The output's value; 0 for a key-value operation output. */
    CAmount amount = 0;
    int outputIndex = 0;
};

#endif // YELT_WALLET_OWNERSHIP_H

// Why a transaction left the pool. The pool passes it with its removal
// signal; the notification hub, above the pool, forwards it to listeners.
#ifndef YELT_POLICY_REMOVAL_REASON_H
#define YELT_POLICY_REMOVAL_REASON_H

#include <cstdint>

enum class MemPoolRemovalReason : int32_t {
    Unknown = 0,      // manually removed or unknown
    Expiry = 1,       // older than the pool's age limit
    SizeLimit = 2,    // evicted by the pool's byte limit
    Reorg = 3,        // no longer valid after a reorganisation
    Block = 4,        // included in a connected block
    Conflict = 5,     // conflicted with a connected block
    Replaced = 6,     // replaced by a transaction paying more
    NameConflict = 7, // its key-value operation conflicts with a connected one
};

#endif // YELT_POLICY_REMOVAL_REASON_H

// The curve contexts that benchmarks using keys need.
#ifndef YELT_BENCH_BENCH_KEYS_H
#define YELT_BENCH_BENCH_KEYS_H

#include <script/key.h>
#include <script/pubkey.h>
#include <util/random.h>

// Keys need the two curve contexts; they stay for the whole run, as in the node.
inline void EnsureKeyContexts()
{
    static const bool ready = [] {
        DetectRdRand();
        CreateSigningContext();
        AcquireSecp256k1VerifyContext();
        return true;
    }();
    (void)ready;
}

#endif // YELT_BENCH_BENCH_KEYS_H

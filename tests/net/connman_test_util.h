// Shared helpers of the connection manager tests.
#ifndef YELT_TESTS_NET_CONNMAN_TEST_UTIL_H
#define YELT_TESTS_NET_CONNMAN_TEST_UTIL_H

#include <consensus/chainparams.h>
#include <util/chainparamsbase.h>

#include <mutex>
#include <string>

namespace connman_test {

/** Selects a network once per process unless another one is asked for. */
inline void UseNetwork(const std::string& chain = "regtest")
{
    static std::mutex m;
    static std::string current;
    std::lock_guard<std::mutex> lock(m);
    if (current != chain) {
        SelectChainParams(chain);
        current = chain;
    }
}

} // namespace connman_test

#endif

// Hand-built key-value transactions and a log catcher for the key-value
// validation tests.
#ifndef YELT_TESTS_VALIDATION_YELT_TEST_UTIL_H
#define YELT_TESTS_VALIDATION_YELT_TEST_UTIL_H

#include "coins/coins_test_util.h"

#include <primitives/transaction.h>
#include <script/script.h>
#include <util/logging.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace yelt_vtest {

using coins_test::B;

// OP_1: an address script anyone can spend.
inline CScript Anyone()
{
    CScript s;
    // OP_1 leaves a true value on the stack, so an input with an empty scriptSig can satisfy this
    // script without a key.
    s << OP_1;
    return s;
}

inline CScript Register(const YeltBytes& ns, const std::string& name)
{
    return CYeltScript::BuildNamespace(Anyone(), ns, B(name));
}
inline CScript Put(const YeltBytes& ns, const YeltBytes& key, const YeltBytes& value)
{
    return CYeltScript::BuildPut(Anyone(), ns, key, value);
}
inline CScript Delete(const YeltBytes& ns, const YeltBytes& key) { return CYeltScript::BuildDelete(Anyone(), ns, key); }

// Inputs keep an empty scriptSig and the default sequence, and the lock time stays at its default.
// Empty lists give a transaction without inputs or outputs.
inline CTransaction MakeTx(int32_t version, const std::vector<COutPoint>& ins,
                           const std::vector<std::pair<CScript, CAmount>>& outs)
{
    CMutableTransaction m;
    m.nVersion = version;
    for (const COutPoint& in : ins) m.vin.emplace_back(in);
    // Callers list script before value; the output's constructor takes the value first.
    for (const auto& [script, value] : outs) m.vout.emplace_back(value, script);
    return CTransaction(m);
}

// Sends the log to standard output and captures it while alive.
class LogCatcher
{
public:
    // The old settings are saved before the body overwrites them, so Take() can put them back.
    LogCatcher() : m_mask(g_logCategoryMask.load()), m_console(g_logToConsole)
    {
        g_logCategoryMask = static_cast<uint32_t>(LogCategory::All);
        g_logToConsole = true;
        // GoogleTest allows one stdout capture at a time, so two catchers must not overlap.
        testing::internal::CaptureStdout();
    }
    ~LogCatcher()
    {
        // Without this, a test that never read the log would leave stdout captured and logging
        // changed for later tests.
        if (!m_taken) Take();
    }
    // Call at most once: it ends the capture, and a second call would have none to read.
    std::string Take()
    {
        m_taken = true;
        const std::string out = testing::internal::GetCapturedStdout();
        g_logCategoryMask = m_mask;
        g_logToConsole = m_console;
        return out;
    }

private:
    uint32_t m_mask;
    bool m_console;
    bool m_taken = false;
};

} // namespace yelt_vtest

#endif

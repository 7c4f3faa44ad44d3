/*
 * Swaps in the cheap hashes only when the variable is exactly "1"; unset, "0" or "true" leaves
 * everything alone.
 */
#include "common/cheap_pow.h"

#include <util/ui_interface.h>

#include <cstdlib>
#include <cstring>

bool UseCheapProofOfWorkIfAsked()
{
    const char* asked = std::getenv("YELT_TEST_CHEAP_POW");
    if (!asked || std::strcmp(asked, "1") != 0) return false;
    InstallCheapProofOfWork();
    g_uiSignals.InitProgressText.connect([](const std::string&) { InstallCheapProofOfWork(); });
    return true;
}

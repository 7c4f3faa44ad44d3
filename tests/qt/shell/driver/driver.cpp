// yelt_qt_driver: the desktop program's entry under a watcher (watcher.h),
// for the tests that run the whole program, the screenshots and the start-up
// benchmark. YELT_DRIVER_STARTUP=throw makes the node's start-up throw, to
// see the runaway-exception path; anything else runs the real node.
// YELT_TEST_CHEAP_POW=1 makes its proof of work cheap (common/cheap_pow.h),
// YELT_TEST_WALLET_NOTICE_MS its wallet slow (common/slow_wallet_notices.h).
// YELT_DRIVER_WALLET=1 installs the wallet and its pages as yeltcoin-qt does
// (qt/main/program.h); without it the program runs as a node alone.
#include "common/cheap_pow.h"
#include "common/slow_wallet_notices.h"
#include "driver/watcher.h"

#include <qt/main/program.h>
#include <qt/shell/entry.h>

#include <stdexcept>

#include <QElapsedTimer>

int main(int argc, char* argv[])
{
    static QElapsedTimer clock;
    clock.start();
    UseCheapProofOfWorkIfAsked();
    UseSlowWalletNoticesIfAsked();
    if (qEnvironmentVariable("YELT_DRIVER_WALLET") == QLatin1String("1")) InstallWalletPages();
    EntryHooks hooks;
    if (qEnvironmentVariable("YELT_DRIVER_STARTUP") == QLatin1String("throw"))
        hooks.steps.runNodeStartup = []() -> bool { throw std::runtime_error("thrown inside start-up"); };
    hooks.afterApplicationCreated = [](CorvynApplication& app) { new DriverWatcher(clock, &app); };
    return CorvynMain(argc, argv, hooks);
}

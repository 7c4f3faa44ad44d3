#!/usr/bin/env python3
"""q on the desktop program's splash ends a start-up rescan: the program,
under the desktop test driver (offscreen), starts with -rescan on a wallet
restored from before a chain of 1500 blocks that pay it, its rescan slowed
to a long chain's pace (YELT_TEST_WALLET_NOTICE_MS); the user presses q on
the splash that says "press q to shutdown", and the program is gone within
seconds, its log telling the block the scan stopped before. The node's next
start goes on from that block and finds every payment."""

import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from test_framework.chain_helpers import generate  # noqa: E402
from test_framework.framework import FunctionalTest  # noqa: E402
from test_framework.gui import GuiNode  # noqa: E402
from test_framework.node import TestNode  # noqa: E402
from test_framework.util import assert_equal, wait_until  # noqa: E402

BLOCKS = 1500
# The whole scan takes a minute; a quit that waited for it would take most of that.
NOTICE_MS = 40
# Seconds the quit may take on a slow (sanitized, loaded) build.
BOUND = 30
SPLASH = "SplashScreen"


def rescan_block_notices(log):
    """The wallet's transaction lines since the last start-up rescan began."""
    start = log.rfind("Rescanning last ")
    return log.count("AddToWallet ", start) if start >= 0 else 0


class GuiRescanQuitTest(FunctionalTest):
    def setup_nodes(self):
        if not os.environ.get("YELT_QT_DRIVER"):
            self.skip("YELT_QT_DRIVER is not set (no desktop test driver in this build)")
        os.environ["YELT_TEST_CHEAP_POW"] = "1"
        super().setup_nodes()

    def run_test(self):
        node = self.nodes[0]
        address = node.getnewaddress("", "legacy")
        backup = os.path.join(node.datadir, "before-the-chain.dat")
        node.backupwallet(backup)
        generate(node, BLOCKS, address)
        tip = node.getblockcount()
        paid = sorted(t["txid"] for t in node.listtransactions("*", 10 * BLOCKS))
        assert_equal(len(paid), BLOCKS)
        assert_equal(node.stop(), 0)
        shutil.copyfile(backup, os.path.join(node.datadir, "regtest", "wallets", "wallet.dat"))

        gui = GuiNode(0, self.tmpdir)
        self.nodes[0] = gui
        os.environ["YELT_TEST_WALLET_NOTICE_MS"] = str(NOTICE_MS)
        try:
            gui.start(gui.extra_args + ["-rescan"])
            wait_until(lambda: rescan_block_notices(gui.debug_log()) >= 100, timeout=120)
        finally:
            del os.environ["YELT_TEST_WALLET_NOTICE_MS"]
        assert gui.shows(window=SPLASH, cls=SPLASH)
        started = time.monotonic()
        gui.key("Q", window=SPLASH, cls=SPLASH)
        # The start-up did not finish: exit code 1, after an orderly shutdown.
        gui.expect_exit(1)
        assert_equal(gui.wait_for_exit(BOUND), 1)
        took = time.monotonic() - started
        assert took < BOUND, took
        gui.close_input()

        log = gui.debug_log()
        stopped = re.findall(r"Rescan stopped at block (\d+) by the shutdown", log)
        assert_equal(len(stopped), 1)
        unscanned = int(stopped[0])
        assert 1 < unscanned < tip, (unscanned, tip)
        assert log.rfind("Shutdown: In progress") > log.index("Rescan stopped at block")

        # The node's next start scans on from there and finds the rest.
        node = TestNode(0, self.tmpdir)
        self.nodes[0] = node
        before = len(gui.debug_log())
        node.start()
        node.wait_for_rpc(timeout=120)
        resumed = re.findall(r"Rescanning last (\d+) blocks \(from block (\d+)\)", node.debug_log()[before:])
        assert_equal(len(resumed), 1)
        assert 1 < int(resumed[0][1]) <= unscanned, (resumed, unscanned)
        assert_equal(sorted(t["txid"] for t in node.listtransactions("*", 10 * BLOCKS)), paid)


if __name__ == "__main__":
    GuiRescanQuitTest().main()

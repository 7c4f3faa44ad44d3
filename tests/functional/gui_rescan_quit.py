#!/usr/bin/env python3
"""q on the desktop program's splash ends a start-up rescan: the program,
under the desktop test driver (offscreen), starts with -rescan on a wallet
restored from before a chain of 1500 blocks that pay it, its rescan slowed
to a long chain's pace (YELT_TEST_WALLET_NOTICE_MS); the user presses q on
the splash that says "press q to shutdown", and the program is gone within
seconds, its log telling the block the scan stopped before. The node's next
start goes on from that block and finds every payment."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from test_framework.framework import FunctionalTest  # noqa: E402
from test_framework.gui import GuiNode  # noqa: E402
from test_framework.node import TestNode  # noqa: E402
from test_framework.util import assert_equal, wait_until  # noqa: E402
from test_framework.wallet_runs import (  # noqa: E402
    assert_rescan_resumed, rescan_block_notices, restore_before_paid_chain, stopped_rescan_block)

BLOCKS = 1500
# The whole scan takes a minute; a quit that waited for it would take most of that.
NOTICE_MS = 40
# Seconds the quit may take on a slow (sanitized, loaded) build.
BOUND = 30
SPLASH = "SplashScreen"


class GuiRescanQuitTest(FunctionalTest):
    cheap_pow = True

    def setup_nodes(self):
        if not os.environ.get("YELT_QT_DRIVER"):
            self.skip("YELT_QT_DRIVER is not set (no desktop test driver in this build)")
        super().setup_nodes()

    def run_test(self):
        node = self.nodes[0]
        tip, paid = restore_before_paid_chain(node, BLOCKS)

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

        unscanned = stopped_rescan_block(gui.debug_log(), tip)

        # The node's next start scans on from there and finds the rest.
        node = TestNode(0, self.tmpdir)
        self.nodes[0] = node
        before = len(gui.debug_log())
        node.start()
        node.wait_for_rpc(timeout=120)
        assert_rescan_resumed(node, before, unscanned, paid, BLOCKS)


if __name__ == "__main__":
    GuiRescanQuitTest().main()

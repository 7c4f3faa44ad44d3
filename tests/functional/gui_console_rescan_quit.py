#!/usr/bin/env python3
"""A quit asked for while a rescan started from the debug console runs: the
desktop program, under the desktop test driver (offscreen), holds a wallet
paid by a chain of 1500 blocks, each of its notices slowed
(YELT_TEST_WALLET_NOTICE_MS) so that a rescan of the whole chain takes a
minute. The user types an import with a rescan into the console; the
rescan's modal progress window comes up. Ctrl+Q in it, or its close
button, ends the program within seconds, the log telling the block the scan
stopped before; a quit lost behind the modal window would leave the program
running until the scan ends. Ctrl+Q in the (modal) Sign/Verify window ends
the program as it does in the main window."""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from test_framework.chain_helpers import generate  # noqa: E402
from test_framework.framework import FunctionalTest  # noqa: E402
from test_framework.gui import GuiNode  # noqa: E402
from test_framework.p2p_messages import p2sh_true_address  # noqa: E402
from test_framework.util import assert_equal  # noqa: E402

BLOCKS = 1500
# A rescan meets the 1500 payments: a minute at this pace.
NOTICE_MS = 40
# Seconds a quit may take on a slow (sanitized, loaded) build; well under
# the scan's minute, so a quit that waited for the scan fails.
BOUND = 30
MAIN = "CorvynGUI"
CONSOLE = "RPCConsole"
PROGRESS = "QProgressDialog"


class GuiConsoleRescanQuitTest(FunctionalTest):
    cheap_pow = True

    def setup_nodes(self):
        if not os.environ.get("YELT_QT_DRIVER"):
            self.skip("YELT_QT_DRIVER is not set (no desktop test driver in this build)")
        super().setup_nodes()

    def start_program(self, slow):
        gui = GuiNode(0, self.tmpdir)
        self.nodes[0] = gui
        if slow:
            os.environ["YELT_TEST_WALLET_NOTICE_MS"] = str(NOTICE_MS)
        try:
            gui.start()
            gui.wait_for_rpc(timeout=120)
        finally:
            os.environ.pop("YELT_TEST_WALLET_NOTICE_MS", None)
        gui.wait_for(lambda: gui.enabled(window=MAIN, cls="QToolButton", text="Receive"), "the wallet pages", 120)
        if gui.shows(window=MAIN, cls="QPushButton", text="Hide"):
            gui.click(window=MAIN, cls="QPushButton", text="Hide")
        return gui

    def assert_ends_promptly(self, gui, started):
        assert_equal(gui.wait_for_exit(BOUND), 0)
        took = time.monotonic() - started
        assert took < BOUND, took
        gui.close_input()

    def quit_during_console_rescan(self, how, tip):
        begun = len(self.nodes[0].debug_log())
        gui = self.start_program(slow=True)
        # The start-up had nothing to scan: the scan below is the console's.
        assert "init message: Rescanning" not in gui.debug_log()[begun:]
        gui.menu("Help", "Debug window")
        gui.wait_shown(window=CONSOLE, name="tabWidget")
        gui.tab("Console", window=CONSOLE, name="tabWidget")
        gui.wait_shown(window=CONSOLE, name="lineEdit")
        gui.type('importaddress %s "" true' % p2sh_true_address(), window=CONSOLE, name="lineEdit")
        gui.key("Return", window=CONSOLE, name="lineEdit")
        gui.wait_modal(PROGRESS, timeout=120)
        # The scan is under way and the program still runs: what ends it
        # next is the quit.
        before = len(gui.debug_log())
        assert gui.running()
        started = time.monotonic()
        if how == "Ctrl+Q":
            gui.key("Ctrl+Q", cls=PROGRESS)
        else:
            gui.command("close", target={"class": PROGRESS})
        self.assert_ends_promptly(gui, started)
        # The quit's shutdown stopped the scan inside the chain.
        stopped = re.findall(r"Rescan stopped at block (\d+) by the shutdown", gui.debug_log()[before:])
        assert_equal(len(stopped), 1)
        assert 1 < int(stopped[0]) < tip, (stopped, tip)

    def run_test(self):
        node = self.nodes[0]
        generate(node, BLOCKS, node.getnewaddress("", "legacy"))
        tip = node.getblockcount()
        assert_equal(node.stop(), 0)

        self.quit_during_console_rescan("Ctrl+Q", tip)

        # Ctrl+Q in the modal Sign/Verify window quits as in the main window.
        # (This start, at full pace, also scans on from where the last quit
        # stopped the scan.)
        gui = self.start_program(slow=False)
        gui.menu("File", "Sign message...")
        gui.wait_modal("SignVerifyMessageDialog")
        gui.wait_shown(window="SignVerifyMessageDialog", name="messageIn_SM")
        started = time.monotonic()
        gui.key("Ctrl+Q", window="SignVerifyMessageDialog", name="messageIn_SM")
        self.assert_ends_promptly(gui, started)

        self.quit_during_console_rescan("close", tip)


if __name__ == "__main__":
    GuiConsoleRescanQuitTest().main()

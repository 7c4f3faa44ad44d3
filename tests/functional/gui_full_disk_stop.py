#!/usr/bin/env python3
"""The desktop program's stop on a full disk: yeltcoin-qt under the desktop
test driver (offscreen), its wallet on a small tmpfs filled to the last byte
while it hands out addresses, is stopped with the stop command. It shows the
error that some data could not be written and, once the box is answered,
ends with exit code 2, so whoever started it does not take the stop for a
clean one. Started again with room, it has every address it handed out and
a clean stop ends with 0. Needs root for the mount; skipped otherwise."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from test_framework.framework import FunctionalTest  # noqa: E402
from test_framework.gui import GuiNode  # noqa: E402
from test_framework.node import RPCError  # noqa: E402
from test_framework.util import assert_equal, fill_file_system  # noqa: E402

UNWRITTEN = "Some data could not be written while shutting down"
STREAM = 20


class GuiFullDiskStopTest(FunctionalTest):
    def setup_nodes(self):
        if not os.environ.get("YELT_QT_DRIVER"):
            self.skip("YELT_QT_DRIVER is not set (no desktop test driver in this build)")
        self.mount = self.mount_tmpfs("walletfs", "size=32m,mode=0700")
        self.nodes[0] = GuiNode(0, self.tmpdir)

    def run_test(self):
        gui = self.nodes[0]
        walletdir = os.path.join(self.mount, "w")
        os.makedirs(walletdir)
        args = gui.extra_args + ["-walletdir=" + walletdir]
        gui.start(args)
        gui.wait_for_rpc(timeout=120)
        handed = [gui.getnewaddress()]
        fill_file_system(self.mount)
        for _ in range(STREAM):
            try:
                handed.append(gui.getnewaddress())
            except RPCError as e:
                assert e.code == -1 and "could not be written" in e.message, (e.code, e.message)

        gui.expect_exit(2)
        gui.rpc("stop")
        box = gui.wait_modal("QMessageBox", "Yeltcoin - Error", timeout=120)
        assert box["text"].startswith(UNWRITTEN), box
        gui.press_button("QMessageBox", "OK")
        assert_equal(gui.wait_for_exit(120), 2)

        os.remove(os.path.join(self.mount, "filler"))
        gui.start(args)
        gui.wait_for_rpc(timeout=120)
        for address in handed:
            assert gui.validateaddress(address)["ismine"], address
        gui.rpc("stop")
        assert_equal(gui.wait_for_exit(120), 0)


if __name__ == "__main__":
    GuiFullDiskStopTest().main()

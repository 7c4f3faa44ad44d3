#!/usr/bin/env python3
"""The desktop program's stop on a full disk: yeltcoin-qt under the desktop
test driver (offscreen), its wallet on a small tmpfs filled to the last byte
while it hands out addresses, is stopped with the stop command. It shows the
error that some data could not be written and, once the box is answered,
ends with exit code 2, so whoever started it does not take the stop for a
clean one. Started again with room, it has every address it handed out and
a clean stop ends with 0. Under -lang=de the box is German, the reason
inside it too. Needs root for the mount; skipped otherwise."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from test_framework.framework import FunctionalTest  # noqa: E402
from test_framework.gui import GuiNode  # noqa: E402
from test_framework.node import RPCError  # noqa: E402
from test_framework.util import assert_equal, fill_file_system  # noqa: E402

UNWRITTEN = "Some data could not be written while shutting down"
STREAM = 20

# (arguments, the error box's title, how its text begins, English words that
# must not be in it)
LANGUAGES = [
    ([], "Yeltcoin - Error", UNWRITTEN, []),
    # Under German the node's frame and the reason inside it, which names
    # the wallet's file, are both German.
    (["-lang=de"], "Yeltcoin - Fehler", "Beim Herunterfahren konnten einige Daten nicht geschrieben werden (",
     ["the database logs", "could not be written", "the disk may be full"]),
]


class GuiFullDiskStopTest(FunctionalTest):
    def setup_nodes(self):
        if not os.environ.get("YELT_QT_DRIVER"):
            self.skip("YELT_QT_DRIVER is not set (no desktop test driver in this build)")
        self.mount = self.mount_tmpfs("walletfs", "size=32m,mode=0700")
        self.nodes[0] = GuiNode(0, self.tmpdir)

    def stop_on_a_full_disk(self, walletdir, language):
        gui = self.nodes[0]
        extra, title, begins, english = language
        args = gui.extra_args + extra + ["-walletdir=" + walletdir]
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
        box = gui.wait_modal("QMessageBox", title, timeout=120)
        assert box["text"].startswith(begins), box
        for words in english:
            assert words not in box["text"], (words, box)
        gui.press_button("QMessageBox", "OK")
        assert_equal(gui.wait_for_exit(120), 2)

        os.remove(os.path.join(self.mount, "filler"))
        gui.start(args)
        gui.wait_for_rpc(timeout=120)
        for address in handed:
            assert gui.validateaddress(address)["ismine"], address
        gui.rpc("stop")
        assert_equal(gui.wait_for_exit(120), 0)

    def run_test(self):
        for number, language in enumerate(LANGUAGES):
            walletdir = os.path.join(self.mount, "w%d" % number)
            os.makedirs(walletdir)
            self.stop_on_a_full_disk(walletdir, language)


if __name__ == "__main__":
    GuiFullDiskStopTest().main()

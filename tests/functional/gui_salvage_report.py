#!/usr/bin/env python3
"""What -salvagewallet kept and left out, as the desktop program tells its
user: yeltcoin-qt under the desktop test driver (offscreen) makes two
payment requests on its Receive page and labelled addresses, is paid by
mined blocks, and stops; started again with -salvagewallet it shows, before
its window, a warning box with the keys it kept (every key of the wallet's
dump), and the labels, transactions and payment requests it left out,
and where the file as it was is kept. Started once more with -lang=de and
-salvagewallet, the box says it in German. After each box the program
starts and stops over RPC with exit code 0."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from test_framework.chain_helpers import generate  # noqa: E402
from test_framework.framework import FunctionalTest  # noqa: E402
from test_framework.gui import GuiNode  # noqa: E402
from test_framework.util import assert_equal  # noqa: E402
from test_framework.wallet_secrets import dumped_keys  # noqa: E402

MAIN = "CorvynGUI"
# Address book entries: the two requests', four labelled and the miner's (its label empty).
LABELS = 7
BLOCKS = 3

ENGLISH = ("Yeltcoin - Warning",
           r"The salvage of wallet\.dat kept only its keys: (?P<keys>\d+) keys kept; (?P<unread>\d+) key records "
           r"could not be read\. Left out: (?P<labels>\d+) labels, (?P<transactions>\d+) transactions \(the rescan "
           r"finds those of the kept keys again\), (?P<requests>\d+) payment requests and (?P<others>\d+) other "
           r"records\. The file as it was is kept as (?P<backup>wallet\.dat\.\d+\.bak) in (?P<dir>.+)\.")
GERMAN = ("Yeltcoin - Warnung",
          r"Die Rettung von wallet\.dat hat nur ihre Schl\u00fcssel behalten: (?P<keys>\d+) Schl\u00fcssel "
          r"behalten; (?P<unread>\d+) Schl\u00fcsseleintr\u00e4ge konnten nicht gelesen werden\. Weggelassen: "
          r"(?P<labels>\d+) Bezeichnungen, (?P<transactions>\d+) Transaktionen \(das erneute Durchsuchen findet die "
          r"der behaltenen Schl\u00fcssel wieder\), (?P<requests>\d+) Zahlungsanforderungen und (?P<others>\d+) "
          r"weitere Eintr\u00e4ge\. Die Datei, wie sie war, bleibt als (?P<backup>wallet\.dat\.\d+\.bak) in "
          r"(?P<dir>.+) erhalten\.")


class GuiSalvageReportTest(FunctionalTest):
    def setup_nodes(self):
        if not os.environ.get("YELT_QT_DRIVER"):
            self.skip("YELT_QT_DRIVER is not set (no desktop test driver in this build)")
        self.nodes[0] = GuiNode(0, self.tmpdir)

    def page(self, text):
        gui = self.nodes[0]
        gui.click(window=MAIN, cls="QToolButton", text=text)
        gui.wait_for(lambda: gui.read(window=MAIN, cls="QToolButton", text=text)["checked"], "the %s page" % text)

    def request_payment(self, label):
        gui = self.nodes[0]
        gui.type(label, window=MAIN, name="reqLabel", replace=True)
        gui.click(window=MAIN, name="receiveButton")
        gui.wait_shown(window="ReceiveRequestDialog", name="lblQRCode")
        gui.click(window="ReceiveRequestDialog", cls="QPushButton", text="Close")
        gui.wait_for(lambda: not gui.shows(window="ReceiveRequestDialog"), "the request dialog to close")

    def read_report(self, args, language):
        """Starts the program with args, reads the salvage's box and answers
        it; the box's figures."""
        gui = self.nodes[0]
        title, pattern = language
        gui.start(gui.extra_args + args)
        box = gui.wait_modal("QMessageBox", title, timeout=120)
        figures = re.fullmatch(pattern, box["text"])
        assert figures, box["text"]
        assert_equal(figures["dir"], os.path.join(gui.datadir, "regtest", "wallets"))
        gui.press_button("QMessageBox", "OK")
        gui.wait_for_rpc(timeout=120)
        return {k: (v if k in ("backup", "dir") else int(v)) for k, v in figures.groupdict().items()}

    def run_test(self):
        gui = self.nodes[0]
        gui.start()
        gui.wait_for_rpc(timeout=120)
        gui.wait_for(lambda: gui.enabled(window=MAIN, cls="QToolButton", text="Receive"), "the wallet pages", 120)
        if gui.shows(window=MAIN, cls="QPushButton", text="Hide"):
            gui.click(window=MAIN, cls="QPushButton", text="Hide")
        self.page("Receive")
        for label in ("Groceries", "Rent"):
            self.request_payment(label)
        for i in range(4):
            gui.getnewaddress("label %d" % i)
        generate(gui, BLOCKS, gui.getnewaddress())
        keys = dumped_keys(gui, os.path.join(self.tmpdir, "keys.txt"))
        transactions = gui.getwalletinfo()["txcount"]
        assert_equal(transactions, BLOCKS)
        gui.rpc("stop")
        assert_equal(gui.wait_for_exit(120), 0)

        figures = self.read_report(["-salvagewallet"], ENGLISH)
        assert_equal((figures["keys"], figures["unread"]), (len(keys), 0))
        assert_equal((figures["labels"], figures["transactions"], figures["requests"]), (LABELS, BLOCKS, 2))
        assert figures["others"] > 0, figures
        assert os.path.isfile(os.path.join(figures["dir"], figures["backup"])), figures
        gui.rpc("stop")
        assert_equal(gui.wait_for_exit(120), 0)

        # The first salvage kept no label and no request; the rescan found the payments again.
        figures = self.read_report(["-lang=de", "-salvagewallet"], GERMAN)
        assert figures["keys"] >= len(keys), figures
        assert_equal((figures["unread"], figures["labels"], figures["requests"]), (0, 0, 0))
        assert_equal(figures["transactions"], BLOCKS)
        gui.rpc("stop")
        assert_equal(gui.wait_for_exit(120), 0)


if __name__ == "__main__":
    GuiSalvageReportTest().main()

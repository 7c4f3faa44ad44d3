#!/usr/bin/env python3
"""The desktop program's wallet as a user works it, start to end, on
regtest: yeltcoin-qt's own pages under the desktop test driver (offscreen),
every step a mouse or key event on a widget the user sees, every check what
a page shows, held against the node's RPC answers.

A payment request with a label and an amount (its QR image read back with
zbarimg, Copy URI and Copy Address on the clipboard); blocks mined to it
over RPC, the overview going from immature to spendable and the history
with the rows' status; a send with coin control (one coin picked, the
confirmation's amount and fee, Yes after its countdown); encryption (the
program closes to finish it) and, locked, a send that asks for the
passphrase; an address-book entry added and edited; a Yelt namespace and a
record created, mined, edited and mined; then Ctrl+Q and a restart on the
same data directory, where balances, history, address book, record and
encryption are all still there. Mining uses the tests' cheap proof of
work."""

import html
import os
import re
import shutil
import subprocess
import sys
from decimal import Decimal
from urllib.parse import parse_qs, unquote, urlsplit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from test_framework.chain_helpers import generate, key_info  # noqa: E402
from test_framework.framework import FunctionalTest  # noqa: E402
from test_framework.gui import THIN_SPACE, GuiNode, amount_of, number_of  # noqa: E402
from test_framework.util import assert_equal, wait_until  # noqa: E402

SUBSIDY = Decimal(500)
PASSPHRASE = "correct horse 7 battery"
MAIN = "CorvynGUI"
# Two payees that are no wallet's: fixed secrets.
PAYEE_SECRET = "11" * 32
BOOK_SECRET = "22" * 32


def coins_text(value):
    return "%s YQC" % value


class GuiWalletUserTest(FunctionalTest):
    cheap_pow = True

    def setup_nodes(self):
        if not os.environ.get("YELT_QT_DRIVER"):
            self.skip("YELT_QT_DRIVER is not set (no desktop test driver in this build)")
        if not shutil.which("zbarimg"):
            self.skip("zbarimg is not installed")
        self.nodes[0] = GuiNode(0, self.tmpdir)
        self.start_program()

    def start_program(self):
        gui = self.nodes[0]
        gui.start()
        gui.wait_for_rpc(timeout=120)
        # The wallet's pages are up once its page buttons can be used.
        gui.wait_for(lambda: gui.enabled(window=MAIN, cls="QToolButton", text="Receive"), "the wallet pages", 120)
        # A chain that is not up to date puts the sync overlay over the pages; the user hides it.
        if gui.shows(window=MAIN, cls="QPushButton", text="Hide"):
            gui.click(window=MAIN, cls="QPushButton", text="Hide")

    def quit_and_restart(self, how):
        gui = self.nodes[0]
        assert_equal(gui.wait_for_exit(120), 0, "the program's exit code after %s" % how)
        gui.close_input()
        self.start_program()

    # --- steps ---

    def page(self, text):
        gui = self.nodes[0]
        gui.click(window=MAIN, cls="QToolButton", text=text)
        gui.wait_for(lambda: gui.read(window=MAIN, cls="QToolButton", text=text)["checked"], "the %s page" % text)

    def wait_balances(self, balance, immature):
        """Waits until the overview shows these spendable and immature
        amounts, and the total of both."""
        gui = self.nodes[0]
        self.page("Overview")

        def shown():
            got = amount_of(gui.text(window=MAIN, name="labelBalance"))
            total = amount_of(gui.text(window=MAIN, name="labelTotal"))
            # The immature line is there only while something matures.
            shows_immature = gui.shows(window=MAIN, name="labelImmature")
            imm = amount_of(gui.text(window=MAIN, name="labelImmature")) if shows_immature else Decimal(0)
            return (got, imm, total, shows_immature) == (balance, immature, balance + immature, immature != 0)
        gui.wait_for(shown, "the overview to show %s spendable and %s immature" % (balance, immature))

    def history(self):
        gui = self.nodes[0]
        self.page("Transactions")
        return gui.rows(window=MAIN, name="transactionView")

    def history_rows(self):
        """The history as (status tool tip, type, label, amount) per row."""
        table = self.history()
        columns = table["columns"]
        kind, amount = columns.index("Type"), [i for i, c in enumerate(columns) if c.startswith("Amount")][0]
        label = [i for i, c in enumerate(columns) if c.startswith("Label") or c.startswith("Address")][0]
        # The status tool tip: its first line is the state.
        return [(tips[0].split("\n")[0], row[kind], row[label], row[amount]) for row, tips in zip(table["rows"], table["tips"])]

    def unlock(self, modal_title="Unlock wallet", wrong_first=False):
        gui = self.nodes[0]
        gui.wait_modal("AskPassphraseDialog", modal_title)
        if wrong_first:
            gui.type("not the passphrase", window="AskPassphraseDialog", name="passEdit1")
            gui.press_button("AskPassphraseDialog", "OK")
            box = gui.wait_modal("QMessageBox", "Wallet unlock failed")
            assert_equal(box["text"], "The passphrase entered for the wallet decryption was incorrect.")
            gui.press_button("QMessageBox", "OK")
            gui.wait_modal("AskPassphraseDialog", modal_title)
            # The refused passphrase is gone from the field, so OK waits for a new one.
            assert_equal(gui.read(window="AskPassphraseDialog", name="passEdit1")["text"], "")
        gui.type(PASSPHRASE, window="AskPassphraseDialog", name="passEdit1")
        gui.press_button("AskPassphraseDialog", "OK")

    def confirm_send(self, amount, payee):
        """Answers the send confirmation with Yes once its countdown let it;
        returns the fee that it showed."""
        gui = self.nodes[0]
        box = gui.wait_modal("SendConfirmationDialog", "Confirm send coins")
        # What the box reads: its rich text as lines.
        text = html.unescape(re.sub(r"<[^>]+>", "", re.sub(r"<(br|hr) ?/?>", "\n", box["text"])))
        lines = [line.replace(THIN_SPACE, "").strip() for line in text.split("\n") if line.strip()]
        assert_equal(lines[0], "Are you sure you want to send?", box["text"])
        assert_equal(lines[1], "%s to %s" % (coins_text(amount), payee))
        fee_line = re.fullmatch(r"([0-9.]+) YQC added as transaction fee \(([0-9.]+) kB\)", lines[2])
        assert fee_line, lines
        fee = Decimal(fee_line.group(1))
        assert fee > 0, lines
        assert_equal(lines[3], "Total Amount %s" % coins_text(amount + fee))
        # Yes counts down before the user may take it.
        yes = [b for b in box["buttons"] if b["text"].startswith("Yes")]
        assert yes and (yes[0]["text"] != "Yes" or yes[0]["enabled"]), box
        gui.press_button("SendConfirmationDialog", "Yes", timeout=30)
        return fee

    def run_test(self):
        gui = self.nodes[0]
        payee = key_info(PAYEE_SECRET)["address"]
        book_address = key_info(BOOK_SECRET)["address"]

        # --- receive ---
        self.page("Receive")
        gui.type("Groceries", window=MAIN, name="reqLabel")
        gui.type("1.5", window=MAIN, name="reqAmount")
        gui.type("Week 12", window=MAIN, name="reqMessage")
        gui.click(window=MAIN, name="receiveButton")
        gui.wait_shown(window="ReceiveRequestDialog", name="lblQRCode")
        assert_equal(gui.read(window="ReceiveRequestDialog", name="outUri")["title"], "Request payment to Groceries")
        html = gui.text(window="ReceiveRequestDialog", name="outUri")
        address = html.split("Address: ")[1].split("\n")[0].strip()
        info = gui.validateaddress(address)
        assert info["isvalid"] and info["ismine"], info
        # The request's URI: the address, the amount in coins, label and message percent-encoded.
        qr_path = os.path.join(self.tmpdir, "request-qr.png")
        size = gui.grab(qr_path, window="ReceiveRequestDialog", name="lblQRCode")
        assert_equal((size["width"], size["height"]), (300, 320))
        uri = self.scan(qr_path)
        parts = urlsplit(uri)
        assert_equal((parts.scheme, parts.path), ("yeltcoin", address))
        query = parse_qs(parts.query)
        assert_equal(Decimal(query["amount"][0]), Decimal("1.5"))
        assert_equal((query["label"], query["message"]), (["Groceries"], ["Week 12"]))
        assert uri in html.replace("\n", ""), (uri, html)
        assert_equal(unquote(uri), "yeltcoin:%s?amount=1.50000000&label=Groceries&message=Week 12" % address)
        gui.click(window="ReceiveRequestDialog", name="btnCopyURI")
        gui.wait_for(lambda: gui.clipboard() == uri, "the URI on the clipboard")
        gui.click(window="ReceiveRequestDialog", name="btnCopyAddress")
        gui.wait_for(lambda: gui.clipboard() == address, "the address on the clipboard")
        gui.click(window="ReceiveRequestDialog", cls="QPushButton", text="Close")
        gui.wait_for(lambda: not gui.shows(window="ReceiveRequestDialog"), "the request dialog to close")
        requests = gui.rows(window=MAIN, name="recentRequestsView")
        assert_equal(len(requests["rows"]), 1)
        assert "Groceries" in requests["rows"][0] and "Week 12" in requests["rows"][0], requests
        assert_equal(gui.getaccount(address), "Groceries")

        # --- mining: immature, then spendable ---
        generate(gui, 1, address)
        self.wait_balances(Decimal(0), SUBSIDY)
        first = ("Immature (1 confirmations, will be available after 101)", "Mined", "Groceries", SUBSIDY)
        gui.wait_for(lambda: [(r[0], r[1], r[2], number_of(r[3])) for r in self.history_rows()] == [first],
                     "the immature coin, to the request's label, in the history")
        generate(gui, 100, address)
        self.wait_balances(SUBSIDY, 100 * SUBSIDY)
        assert_equal(Decimal(str(gui.getbalance())), SUBSIDY)

        def matured():
            statuses = sorted(row[0] for row in self.history_rows())
            return (len(statuses) == 101 and statuses[0] == "Confirmed (101 confirmations)"
                    and all(s.startswith("Immature (") for s in statuses[1:]))
        gui.wait_for(matured, "101 history rows, the oldest confirmed and the others immature")
        # One more: two coins to choose from.
        generate(gui, 1, address)
        self.wait_balances(2 * SUBSIDY, 100 * SUBSIDY)

        # --- send with coin control ---
        gui.menu("Settings", "Options...")
        gui.wait_modal("OptionsDialog")
        gui.tab("Wallet", window="OptionsDialog", name="tabWidget")
        gui.wait_shown(window="OptionsDialog", name="coinControlFeatures")
        gui.click(window="OptionsDialog", name="coinControlFeatures")
        gui.wait_for(lambda: gui.read(window="OptionsDialog", name="coinControlFeatures")["checked"],
                     "coin control switched on")
        gui.click(window="OptionsDialog", name="okButton")
        gui.wait_no_modal()
        self.page("Send")
        gui.click_when_enabled(window=MAIN, name="pushButtonCoinControl")
        gui.wait_modal("CoinControlDialog")
        gui.click(window="CoinControlDialog", name="radioListMode")
        tree = gui.rows(window="CoinControlDialog", name="treeWidget")
        confirmations = tree["columns"].index("Confirmations")
        depths = [row[confirmations] for row in tree["rows"]]
        assert_equal(sorted(depths), ["101", "102"])
        # The older coin: the coinbase of block 1.
        oldest = depths.index("102")
        gui.row(oldest, window="CoinControlDialog", name="treeWidget")
        gui.key("Space", window="CoinControlDialog", name="treeWidget")
        gui.wait_for(lambda: gui.text(window="CoinControlDialog", name="labelCoinControlQuantity") == "1",
                     "one coin picked")
        assert_equal(amount_of(gui.text(window="CoinControlDialog", name="labelCoinControlAmount")), SUBSIDY)
        gui.press_button("CoinControlDialog", "OK")
        gui.wait_no_modal()
        assert_equal(gui.text(window=MAIN, name="labelCoinControlQuantity"), "1")
        gui.type(payee, window=MAIN, name="payTo")
        gui.type("12.5", window=MAIN, name="payAmount")
        gui.click(window=MAIN, name="sendButton")
        fee = self.confirm_send(Decimal("12.50000000"), payee)
        gui.wait_no_modal()
        wait_until(lambda: len(gui.getrawmempool()) == 1)
        txid, = gui.getrawmempool()
        tx = gui.getrawtransaction(txid, True)
        block1 = gui.getblock(gui.getblockhash(1))
        assert_equal([(i["txid"], i["vout"]) for i in tx["vin"]], [(block1["tx"][0], 0)])
        paid = [o for o in tx["vout"] if o["scriptPubKey"].get("addresses") == [payee]]
        assert_equal([Decimal(str(o["value"])) for o in paid], [Decimal("12.5")])
        outputs = sum(Decimal(str(o["value"])) for o in tx["vout"])
        assert_equal(SUBSIDY - outputs, fee, "the fee that the confirmation showed")
        gui.wait_for(lambda: any(r[1] == "Sent to" and number_of(r[3]) == -(Decimal("12.5") + fee)
                                 and r[0] == "Unconfirmed" for r in self.history_rows()),
                     "the unconfirmed send in the history")
        generate(gui, 1, address)
        gui.wait_for(lambda: any(r[1] == "Sent to" and r[0].startswith("Confirming (1 of")
                                 for r in self.history_rows()), "the send confirmed in the history")

        # --- encryption: the program closes to finish it ---
        gui.menu("Settings", "Encrypt Wallet...")
        gui.wait_modal("AskPassphraseDialog", "Encrypt wallet")
        gui.type(PASSPHRASE, window="AskPassphraseDialog", name="passEdit2")
        gui.type(PASSPHRASE, window="AskPassphraseDialog", name="passEdit3")
        gui.press_button("AskPassphraseDialog", "OK")
        gui.wait_modal("QMessageBox", "Confirm wallet encryption")
        gui.press_button("QMessageBox", "Yes")
        box = gui.wait_modal("QMessageBox", "Wallet encrypted", timeout=120)
        assert "will close now to finish the encryption process" in box["text"], box
        gui.press_button("QMessageBox", "OK")
        self.quit_and_restart("encryption")
        assert_equal(gui.getwalletinfo()["unlocked_until"], 0)
        gui.walletlock()
        tip = gui.read(window=MAIN, name="labelWalletEncryptionIcon")["tip"]
        assert "encrypted" in tip and "locked" in tip, tip

        # --- locked: a send asks for the passphrase ---
        self.page("Send")
        before = set(gui.getrawmempool())
        gui.type(payee, window=MAIN, name="payTo")
        gui.type("3", window=MAIN, name="payAmount")
        gui.click(window=MAIN, name="sendButton")
        self.unlock(wrong_first=True)
        self.confirm_send(Decimal("3.00000000"), payee)
        gui.wait_no_modal()
        wait_until(lambda: len(set(gui.getrawmempool()) - before) == 1)
        wait_until(lambda: gui.getwalletinfo()["unlocked_until"] == 0)
        generate(gui, 1, address)
        gui.wait_for(lambda: sum(1 for r in self.history_rows() if r[1] == "Sent to") == 2, "two sends in the history")
        # The overview lists the five newest: since the restart only this
        # send and its block came, so both are among them.
        self.page("Overview")
        recent = gui.rows(window=MAIN, name="listTransactions")
        kind = recent["columns"].index("Type")
        assert_equal(len(recent["rows"]), 5)
        assert "Sent to" in [row[kind] for row in recent["rows"]], recent

        # --- address book ---
        gui.menu("File", "Sending addresses...")
        gui.wait_shown(window="Sending addresses", name="tableView")
        gui.click(window="Sending addresses", name="newAddress")
        gui.wait_modal("EditAddressDialog", "New sending address")
        gui.type("Corner shop", window="EditAddressDialog", name="labelEdit")
        gui.type(book_address, window="EditAddressDialog", name="addressEdit")
        gui.press_button("EditAddressDialog", "OK")
        gui.wait_no_modal()

        def book():
            table = gui.rows(window="Sending addresses", name="tableView")
            return [tuple(row[:2]) for row in table["rows"]]
        gui.wait_for(lambda: ("Corner shop", book_address) in book(), "the new entry in the address book")
        assert_equal(gui.getaccount(book_address), "Corner shop")
        row = book().index(("Corner shop", book_address))
        gui.context(row=row, window="Sending addresses", name="tableView")
        gui.wait_for(lambda: gui.shows(window="QMenu", cls="QMenu"), "the address book's context menu")
        gui.popup("Edit")
        gui.wait_modal("EditAddressDialog", "Edit sending address")
        assert_equal(gui.text(window="EditAddressDialog", name="addressEdit"), book_address)
        gui.type("Corner bakery", replace=True, window="EditAddressDialog", name="labelEdit")
        gui.press_button("EditAddressDialog", "OK")
        gui.wait_no_modal()
        gui.wait_for(lambda: ("Corner bakery", book_address) in book(), "the edited entry in the address book")
        assert ("Corner shop", book_address) not in book()
        assert_equal(gui.getaccount(book_address), "Corner bakery")
        gui.click(window="Sending addresses", name="closeButton")
        gui.wait_for(lambda: not gui.shows(window="Sending addresses"), "the address book to close")

        # --- a Yelt namespace and a record ---
        self.page("Y.ELT")
        gui.click(window=MAIN, name="createNamespace")
        gui.wait_shown(window="YeltNewNamespaceDialog", name="namespaceText")
        gui.type("home-lab", window="YeltNewNamespaceDialog", name="namespaceText")
        gui.press_button("YeltNewNamespaceDialog", "Save")
        self.unlock()
        gui.wait_no_modal()
        namespace = gui.wait_text(lambda t: t != "", window=MAIN, name="nameSpace")
        assert_equal(gui.yelt_list_all(), [{"yeltId": namespace, "displayName": "home-lab"}])
        generate(gui, 1, address)
        wait_until(lambda: gui.yelt_pending() == [])
        node_key = address
        gui.click_when_enabled(window=MAIN, name="addKVButton")
        gui.wait_shown(window="YeltAddKeyDialog", name="keyText")
        gui.type(node_key, window="YeltAddKeyDialog", name="keyText")
        gui.type("10.0.0.1", window="YeltAddKeyDialog", name="valueText")
        gui.press_button("YeltAddKeyDialog", "Save")
        self.unlock()
        gui.wait_no_modal()

        def records():
            table = gui.rows(window=MAIN, name="yeltView")
            return [tuple(row[1:4]) for row in table["rows"]]
        gui.wait_for(lambda: (node_key, "10.0.0.1", "-1") in records(), "the pending record on the Yelt page")
        assert_equal(gui.text(window=MAIN, name="tabWidget"), "YELT (1)")
        generate(gui, 1, address)
        height = gui.getblockcount()
        gui.click(window=MAIN, name="showContent")
        gui.wait_for(lambda: (node_key, "10.0.0.1", str(height)) in records(), "the mined record")
        assert_equal(gui.yelt_get(namespace, node_key)["value"], "10.0.0.1")
        # Its value edited in the record's own window.
        row = records().index((node_key, "10.0.0.1", str(height)))
        gui.row(row, double=True, window=MAIN, name="yeltView")
        gui.wait_shown(window="YeltDetailDialog", name="detailText")
        assert_equal(gui.text(window="YeltDetailDialog", name="detailText"), "10.0.0.1")
        assert_equal(gui.read(window="YeltDetailDialog", name="detailText")["title"], "Value for %s" % node_key)
        # The node's address as a payment URI in the record's QR image.
        record_qr = os.path.join(self.tmpdir, "record-qr.png")
        gui.grab(record_qr, window="YeltDetailDialog", name="lblQRCode")
        assert_equal(self.scan(record_qr), "yeltcoin:" + node_key)
        gui.type("10.0.0.2", replace=True, window="YeltDetailDialog", name="detailText")
        gui.press_button("YeltDetailDialog", "Save")
        self.unlock()
        gui.wait_no_modal()
        generate(gui, 1, address)
        height = gui.getblockcount()
        gui.click(window=MAIN, name="showContent")
        gui.wait_for(lambda: (node_key, "10.0.0.2", str(height)) in records(), "the edited record")
        assert_equal(gui.yelt_get(namespace, node_key)["value"], "10.0.0.2")

        # --- quit with Ctrl+Q, restart, and everything is there ---
        total, immature = Decimal(str(gui.getbalance())), self.immature()
        self.wait_balances(total, immature)
        history = self.history_rows()
        gui.key("Ctrl+Q", window=MAIN, cls=MAIN)
        self.quit_and_restart("Ctrl+Q")
        self.wait_balances(total, immature)
        assert_equal((Decimal(str(gui.getbalance())), self.immature()), (total, immature))
        gui.wait_for(lambda: sorted(self.history_rows()) == sorted(history), "the same history after the restart")
        gui.menu("File", "Sending addresses...")
        gui.wait_shown(window="Sending addresses", name="tableView")
        gui.wait_for(lambda: ("Corner bakery", book_address) in book(), "the address book after the restart")
        gui.click(window="Sending addresses", name="closeButton")
        self.page("Receive")
        requests = gui.rows(window=MAIN, name="recentRequestsView")
        assert_equal(len(requests["rows"]), 1, "the payment requests after the restart")
        assert "Groceries" in requests["rows"][0] and "Week 12" in requests["rows"][0], requests
        self.page("Y.ELT")
        gui.type(namespace, window=MAIN, name="nameSpace")
        gui.key("Return", window=MAIN, name="nameSpace")
        gui.wait_for(lambda: (node_key, "10.0.0.2", str(height)) in records(), "the record after the restart")
        assert_equal(gui.read(window=MAIN, name="lab_yelt_name")["text"], "home-lab")
        assert_equal(gui.getwalletinfo()["unlocked_until"], 0)
        tip = gui.read(window=MAIN, name="labelWalletEncryptionIcon")["tip"]
        assert "encrypted" in tip and "locked" in tip, tip
        gui.key("Ctrl+Q", window=MAIN, cls=MAIN)
        assert_equal(gui.wait_for_exit(120), 0)

    def scan(self, path):
        """The text of the QR code in a picture, as zbarimg reads it."""
        scanned = subprocess.run(["zbarimg", "--quiet", "--raw", path], capture_output=True, text=True)
        assert_equal(scanned.returncode, 0, "zbarimg found no code in %s: %s" % (path, scanned.stderr))
        return scanned.stdout.strip()

    def immature(self):
        return Decimal(str(self.nodes[0].getwalletinfo()["immature_balance"]))


if __name__ == "__main__":
    GuiWalletUserTest().main()

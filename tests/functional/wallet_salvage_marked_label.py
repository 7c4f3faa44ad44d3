#!/usr/bin/env python3
"""The text of the owed-rewrite mark in a wallet that was never encrypted is
no mark: a label "pendingrewrite" and a payment's comment of that text put
the mark's bytes into the file, then a page is damaged, once in its header
and once among its items, and the node is started with -salvagewallet.
No rewrite comes first (only a file with a master key can owe one, and the
mark counts only as a record's key): the salvage keeps the keys, the
damaged file is kept under its backup name exactly as it was, and the
wallet starts (at once, or at the start after the one that reports the
damage, which also says what the salvage kept and left out) with the keys
of the undamaged pages.

Then the same for an encrypted wallet whose encryption finished long ago
and that has 100 addresses labelled with the mark's text, a page listing
those labels (and not the master key) damaged: a label's value that the dump of the damaged page
pairs as a key is no mark either, so again nothing is rewritten before the
backup is made, and the wallet unlocks with its passphrase. The automatic
recovery of a start without -salvagewallet follows the same rule: it keeps
the file as it was under its backup name, since such a file owes no
rewrite."""

import os
import re

from test_framework.chain_helpers import generate
from test_framework.dbpages import leaf_pages
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal
from test_framework.wallet_secrets import dumped_keys

MARK = "pendingrewrite"
MARK_BYTES = bytes([len(MARK)]) + MARK.encode()
PASSPHRASE = "long encrypted"
PAGE = 4096
REWRITE_FIRST = "was encrypted but not rewritten; rewriting it before the salvage"
DAMAGED = "wallet.dat was damaged: the salvage put every key it could read into a new wallet.dat"
RECOVERED_DAMAGED = "wallet.dat was damaged: the salvage put every record it could read into a new wallet.dat and kept the original as"
KEPT_NONE = "no copy of wallet.dat as it was is kept"


class WalletSalvageMarkedLabelTest(FunctionalTest):
    num_nodes = 0
    # The blocks only give the wallet its transactions.
    cheap_pow = True

    def setup_nodes(self):
        pass

    def run_test(self):
        for name, place in (("header", 20), ("items", PAGE - 64)):
            self.damaged_at(name, place)
        # Places of the page where the dump of the damaged page came to pair
        # a label's value as a key.
        for asked in (True, False):
            for name, place, length in (("item list", None, 64), ("items", 1500, 200),
                                        ("last items", PAGE - 300, 300)):
                self.encrypted_labels_damaged_at(name, place, length, asked)

    def damaged_at(self, name, place):
        node = self.add_node(["-keypool=200"])
        node.start()
        node.wait_for_rpc()
        marked = node.getnewaddress(MARK)
        generate(node, 101, node.getnewaddress("miner"))
        node.sendtoaddress(marked, 2, MARK, MARK)
        generate(node, 1, node.getnewaddress())
        keys = {address for address, _, _ in dumped_keys(node, os.path.join(self.tmpdir, name + ".txt"))}
        assert_equal(node.stop(), 0)
        wallets = os.path.join(node.datadir, "regtest", "wallets")
        wallet_file = os.path.join(wallets, "wallet.dat")
        with open(wallet_file, "rb") as f:
            data = bytearray(f.read())
        # What the test is about: the mark's bytes, a length and the text, are in the file.
        assert bytes([len(MARK)]) + MARK.encode() in data
        # A page of the pool's keys, past the first pages of the file.
        page = len(data) // PAGE // 2
        data[page * PAGE + place:page * PAGE + place + 64] = b"\xee" * 64
        with open(wallet_file, "wb") as f:
            f.write(data)

        node.start(["-keypool=200", "-salvagewallet"])
        try:
            node.wait_for_rpc()
            started = True
        except AssertionError:
            started = False
            node.expect_exit(1)
            assert_equal(node.wait_for_exit(60), 1)
            err = node.stderr_text()
            assert DAMAGED in err, (name, err)
            # The error says what the salvage kept and that the damaged pages' records are not counted.
            assert re.search(r"The salvage of wallet\.dat kept only its keys: \d+ keys kept; \d+ key records could "
                             r"not be read\. Left out: \d+ labels, ", err), (name, err)
            assert "Records on the damaged pages of the file are lost and not counted here." in err, (name, err)
        log = node.debug_log()
        assert REWRITE_FIRST not in log, (name, [line for line in log.splitlines() if "rewrit" in line])
        assert "Salvage kept " in log, name
        backups = [n for n in os.listdir(wallets) if re.fullmatch(r"wallet\.dat\.\d+\.bak", n)]
        assert_equal(len(backups), 1)
        with open(os.path.join(wallets, backups[0]), "rb") as f:
            assert f.read() == bytes(data), "%s: the backup is not the file as it was" % name
        if not started:
            node.start(["-keypool=200"])
            node.wait_for_rpc()
        after = {address for address, _, _ in dumped_keys(node, os.path.join(self.tmpdir, name + "-after.txt"))}
        # One page of keys at most is lost.
        assert len(keys - after) < 100, (name, len(keys - after))
        assert_equal(node.stop(), 0)

    def encrypted_labels_damaged_at(self, name, place, length, asked):
        name += " (-salvagewallet)" if asked else " (automatic recovery)"
        node = self.add_node(["-keypool=200"])
        node.start()
        node.wait_for_rpc()
        for _ in range(100):
            node.getnewaddress(MARK)
        generate(node, 101, node.getnewaddress("miner"))
        node.sendtoaddress(node.getnewaddress(), 2)
        generate(node, 1, node.getnewaddress())
        node.encryptwallet(PASSPHRASE)
        assert_equal(node.wait_for_exit(120), 0)
        wallets = os.path.join(node.datadir, "regtest", "wallets")
        wallet_file = os.path.join(wallets, "wallet.dat")
        with open(wallet_file, "rb") as f:
            data = bytearray(f.read())
        pages = leaf_pages(bytes(data))
        # The encryption's rewrite was finished: the file lists no mark.
        assert not any(key == MARK_BYTES for listed in pages.values() for key, _ in listed)
        # The page that lists the most of the labels, as values; the master key's page would
        # keep the salvage from making a file at all.
        pages = {n: listed for n, listed in pages.items() if not any(key.startswith(b"\x04mkey") for key, _ in listed)}
        page = max(pages, key=lambda n: sum(1 for _, value in pages[n] if value == MARK_BYTES))
        assert sum(1 for _, value in pages[page] if value == MARK_BYTES) >= 10, name
        if place is None:
            # The middle of the list of the page's items.
            place = 26 + len(pages[page]) * 2
        data[page * PAGE + place:page * PAGE + place + length] = b"\xee" * length
        with open(wallet_file, "wb") as f:
            f.write(data)

        node.start(["-keypool=200"] + (["-salvagewallet"] if asked else []))
        try:
            node.wait_for_rpc()
            started = True
        except AssertionError:
            started = False
            node.expect_exit(1)
            assert_equal(node.wait_for_exit(60), 1)
            assert (DAMAGED if asked else RECOVERED_DAMAGED) in node.stderr_text(), (name, node.stderr_text())
        log = node.debug_log()
        assert REWRITE_FIRST not in log, (name, [line for line in log.splitlines() if "rewrit" in line])
        assert KEPT_NONE not in log, name
        backups = [n for n in os.listdir(wallets) if re.fullmatch(r"wallet\.dat\.\d+\.bak", n)]
        assert_equal(len(backups), 1)
        with open(os.path.join(wallets, backups[0]), "rb") as f:
            assert f.read() == bytes(data), "%s: the backup is not the file as it was" % name
        if not started:
            node.start(["-keypool=200"])
            node.wait_for_rpc()
        node.walletpassphrase(PASSPHRASE, 600)
        assert len(dumped_keys(node, os.path.join(self.tmpdir, name + "-encrypted.txt"))) > 300, name
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    WalletSalvageMarkedLabelTest().main()

#!/usr/bin/env python3
"""What -salvagewallet says it kept and left out of a damaged wallet file
adds up: a wallet of about 2000 keys with labels, sends and their change is
stopped, 3000 random bytes are written inside a page of its keys, and the
node is started with -salvagewallet. The report (a warning, or the error of
the start that asks for another) counts the keys kept as the wallet then
holds them, names as lost every key of the wallet that is gone (their
metadata is still in the file), counts each transaction and label once
however many copies of it the dump found, and says that records on the
damaged pages are not counted."""

import os
import random
import re

from test_framework.chain_helpers import generate
from test_framework.dbpages import leaf_pages, page_size
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal
from test_framework.wallet_secrets import dumped_keys

KEYPOOL = 1000
LABELLED = 50
SENDS = 10
KEY = b"\x03key"
NAME = b"\x04name"
REPORT = (r"The salvage of wallet\.dat kept only its keys: (?P<keys>\d+) keys kept; (?P<unread>\d+) key records could "
          r"not be read\. Left out: (?P<labels>\d+) labels, (?P<transactions>\d+) transactions \(the rescan finds "
          r"those of the kept keys again\), (?P<requests>\d+) payment requests and (?P<others>\d+) other records\. "
          r"(At least (?P<lost>\d+) keys are lost: the file still names them \(in their metadata, the key pool or "
          r"the HD chain\), but their key records were not kept\. )?Records on the damaged pages of the file are "
          r"lost and not counted here\.")
STARTED = "Warning: "
REMADE = "Error: wallet.dat was damaged: the salvage put every key it could read into a new wallet.dat and kept the "


class WalletSalvageDamagedReportTest(FunctionalTest):
    num_nodes = 0
    # The blocks only give the wallet its transactions.
    cheap_pow = True

    def setup_nodes(self):
        pass

    def run_test(self):
        node = self.add_node(["-keypool=%d" % KEYPOOL])
        node.start()
        node.wait_for_rpc()
        generate(node, 101, node.getnewaddress("miner"))
        for i in range(LABELLED):
            node.getnewaddress("label %d" % i)
        for i in range(SENDS):
            node.sendtoaddress(node.getnewaddress("sent %d" % i), 3)
        generate(node, 1, node.getnewaddress())
        before = {wif for _, wif, _ in dumped_keys(node, os.path.join(self.tmpdir, "before.txt"))}
        transactions = node.getwalletinfo()["txcount"]
        assert_equal(node.stop(), 0)

        wallet_file = os.path.join(node.datadir, "regtest", "wallets", "wallet.dat")
        with open(wallet_file, "rb") as f:
            data = bytearray(f.read())
        pages = leaf_pages(bytes(data))
        # The address book's entries, as the file lists them.
        labels = sum(1 for listed in pages.values() for key, _ in listed if key.startswith(NAME))
        assert labels > LABELLED + SENDS, labels
        keys = sorted(n for n, listed in pages.items() if listed and all(k.startswith(KEY) for k, _ in listed))
        assert len(keys) > 10, keys
        page = keys[len(keys) // 2]
        at = page * page_size(bytes(data)) + 1000
        rng = random.Random(page)
        data[at:at + 3000] = bytes(rng.randrange(256) for _ in range(3000))
        with open(wallet_file, "wb") as f:
            f.write(data)

        node.start(["-keypool=%d" % KEYPOOL, "-salvagewallet"])
        try:
            node.wait_for_rpc()
            [text] = [line for line in node.stderr_text().splitlines() if line.startswith(STARTED)]
        except AssertionError:
            node.expect_exit(1)
            assert_equal(node.wait_for_exit(60), 1)
            [text] = [line for line in node.stderr_text().splitlines() if line.startswith(REMADE)]
            node.start(["-keypool=%d" % KEYPOOL])
            node.wait_for_rpc()
        figures = re.search(REPORT, text)
        assert figures, text
        after = {wif for _, wif, _ in dumped_keys(node, os.path.join(self.tmpdir, "after.txt"))}
        assert_equal(node.stop(), 0)

        lost = len(before - after)
        # What the test is about: keys were lost.
        assert lost > 0
        assert_equal(int(figures["keys"]), len(before & after))
        assert_equal(int(figures["lost"] or 0), lost)
        assert int(figures["unread"]) <= lost, text
        assert_equal((int(figures["labels"]), int(figures["transactions"])), (labels, transactions))
        assert_equal(int(figures["requests"]), 0)


if __name__ == "__main__":
    WalletSalvageDamagedReportTest().main()

#!/usr/bin/env python3
"""Every record the tree of a damaged wallet file still holds is kept,
whatever the library's dump made of its lines. An encrypted wallet with 120
addresses labelled with the text of the owed-rewrite mark ("pendingrewrite",
a value that reads like a record's key), and the first key of the page after
one whose last record is such a label damaged: after the automatic recovery every label of an
undamaged page is on its address, and the wallet unlocks. With
-salvagewallet the report leaves out no owed-rewrite mark, which the file
does not hold: no label's value is paired as a key with the line after it."""

import os
import random
import re
import struct

from test_framework.chain_helpers import generate
from test_framework.dbpages import ITEM_LIST_AT, leaf_pages, record_key
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, wait_until

MARK = "pendingrewrite"
MARK_BYTES = bytes([len(MARK)]) + MARK.encode()
PASSPHRASE = "paired lines"
PAGE = 4096
LABELS = 120
RECOVERED = "wallet.dat was damaged: the salvage put every record it could read into a new wallet.dat and kept the original as"
SALVAGED = "wallet.dat was damaged: the salvage put every key it could read into a new wallet.dat"
NAME_PREFIX = record_key("name")


class WalletSalvagePairedLabelTest(FunctionalTest):
    num_nodes = 0
    cheap_pow = True

    def setup_nodes(self):
        pass

    def run_test(self):
        rng = random.Random(7)
        for run in range(2):
            self.damaged(rng, run, asked=False)
        self.damaged(rng, 2, asked=True)

    def start_damaged(self, node, args, asked):
        node.start(args)
        wait_until(lambda: "Yeltcoin node ready" in node.stdout_text() or not node.running(), timeout=300)
        if node.running():
            node.wait_for_rpc()
            return node.stderr_text()
        node.expect_exit(1)
        assert_equal(node.wait_for_exit(60), 1)
        err = node.stderr_text()
        assert (SALVAGED if asked else RECOVERED) in err, err
        node.start(["-keypool=100"])
        node.wait_for_rpc()
        return err

    def damaged(self, rng, run, asked):
        node = self.add_node(["-keypool=100"])
        node.start()
        node.wait_for_rpc()
        labelled = [node.getnewaddress(MARK) for _ in range(LABELS)]
        generate(node, 101, node.getnewaddress("miner"))
        node.encryptwallet(PASSPHRASE)
        assert_equal(node.wait_for_exit(120), 0)
        wallet_file = os.path.join(node.datadir, "regtest", "wallets", "wallet.dat")
        with open(wallet_file, "rb") as f:
            data = bytearray(f.read())
        pages = leaf_pages(bytes(data))
        on_page = {n: {key for key, value in listed if key.startswith(NAME_PREFIX) and value == MARK_BYTES}
                   for n, listed in pages.items()}
        # The page after one whose last record is such a label, its first
        # key's item damaged: the dump reads the pages in turn, and gives a
        # line of no record right after the label's value.
        candidates = [n + 1 for n, listed in pages.items()
                      if listed and listed[-1][0].startswith(NAME_PREFIX) and listed[-1][1] == MARK_BYTES and
                      n + 1 in pages and
                      not any(key.startswith(record_key("mkey")) for key, _ in pages[n + 1])]
        assert candidates, run
        page = rng.choice(candidates)
        first_key_at, = struct.unpack_from("<H", data, page * PAGE + ITEM_LIST_AT)
        struct.pack_into("<H", data, page * PAGE + first_key_at, 0xffff)
        with open(wallet_file, "wb") as f:
            f.write(data)
        lost = pages[page][0][0]
        kept = [address for address in labelled if NAME_PREFIX + bytes([len(address)]) + address.encode() != lost]
        # What the test is about: most labels are on undamaged pages.
        assert len(kept) > LABELS // 2, (run, len(kept))

        err = self.start_damaged(node, ["-keypool=100"] + (["-salvagewallet"] if asked else []), asked)
        if asked:
            left_out = [line for line in node.debug_log().splitlines() if re.search(r"Salvage of \S+ left out", line)]
            assert left_out, run
            assert not any(MARK in line for line in left_out), left_out
        else:
            listed = node.getaddressesbyaccount(MARK)
            missing = [address for address in kept if listed.count(address) != 1]
            assert_equal(missing, [])
        node.walletpassphrase(PASSPHRASE, 600)
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    WalletSalvagePairedLabelTest().main()

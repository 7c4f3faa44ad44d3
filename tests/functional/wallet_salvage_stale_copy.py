#!/usr/bin/env python3
"""The start-up's recovery of a damaged wallet file keeps the records the
file's tree holds, not older copies of them that freed room of its pages
still holds.

A wallet sends to itself in rounds, each mined in a block after the round:
a transaction's record is written before it is mined and written again
once it is, and page splits in between leave the first copy in the freed
room of a page, where the library's salvage dump finds it too. The wallet
is stopped cleanly, 3000 random bytes are written inside a page of key
metadata (no transaction is damaged), and the node is started without
-salvagewallet and with -rescan=0, so that what the wallet shows is what
the recovered file holds. The recovery salvages the file (at once, or at
the start after the one that reports it), and the wallet then shows every
transaction with the confirmations and the balance it showed before: a
mined send is not shown as unconfirmed."""

import os
import random
import re

from test_framework.chain_helpers import generate
from test_framework.dbpages import leaf_pages, page_size
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal

TX = b"\x02tx"
KEYMETA = b"\x07keymeta"
SALVAGED = "Warning: Wallet file corrupt, data salvaged! Original wallet.dat saved as "
REMADE = "the salvage put every record it could read into a new wallet.dat"


def confirmations(node):
    return {tx["txid"] + ":" + tx["category"]: tx["confirmations"] for tx in node.listtransactions("*", 100000)}


class WalletSalvageStaleCopyTest(FunctionalTest):
    num_nodes = 0
    # The blocks only give the wallet its transactions.
    cheap_pow = True

    def setup_nodes(self):
        pass

    def run_test(self):
        node = self.add_node(["-keypool=400"])
        node.start()
        node.wait_for_rpc()
        generate(node, 101, node.getnewaddress())
        for _ in range(4):
            for i in range(15):
                node.sendtoaddress(node.getnewaddress("round %d" % i), 2)
            generate(node, 1, node.getnewaddress())
        shown = confirmations(node)
        balance = node.getbalance()
        assert_equal(node.stop(), 0)

        wallet_file = os.path.join(node.datadir, "regtest", "wallets", "wallet.dat")
        with open(wallet_file, "rb") as f:
            data = bytearray(f.read())
        pages = leaf_pages(bytes(data))
        transactions = [key for listed in pages.values() for key, _ in listed if key.startswith(TX)]
        # What the test is about: the file holds older copies of transactions' records.
        stale = [key for key in transactions if data.count(key) > 1]
        assert len(stale) > 0, "no transaction record of the file has an older copy"
        # A page of key metadata between others of its kind.
        metadata = sorted(n for n, listed in pages.items() if listed and all(k.startswith(KEYMETA) for k, _ in listed))
        assert len(metadata) > 4, metadata
        page = metadata[len(metadata) // 2]
        size = page_size(bytes(data))
        rng = random.Random(page)
        at = page * size + 1000
        data[at:at + 3000] = bytes(rng.randrange(256) for _ in range(3000))
        with open(wallet_file, "wb") as f:
            f.write(data)

        args = ["-keypool=400", "-rescan=0"]
        node.start(args)
        try:
            node.wait_for_rpc()
            assert SALVAGED in node.stderr_text(), node.stderr_text()
        except AssertionError:
            node.expect_exit(1)
            assert_equal(node.wait_for_exit(60), 1)
            assert REMADE in node.stderr_text(), node.stderr_text()
            node.start(args)
            node.wait_for_rpc()
        after = confirmations(node)
        assert_equal({k: v for k, v in after.items() if shown.get(k) != v}, {})
        assert_equal(len(after), len(shown))
        assert_equal(node.getbalance(), balance)
        # Nor did an older best block make the start scan blocks again.
        log = node.debug_log()
        assert "Salvage kept " in log
        assert not re.search(r"Rescanning last \d+ blocks", log), [l for l in log.splitlines() if "Rescanning" in l]
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    WalletSalvageStaleCopyTest().main()

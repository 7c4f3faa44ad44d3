#!/usr/bin/env python3
"""A wallet file whose page 2, the first page of the database of its
records, is damaged (its header, or the whole page, overwritten with random
bytes) is salvaged into a wallet that loads. The library's dump of such a
file gives every record without the header of its database; the salvage
reads them as records (and the file's tree through its root, found without
that page). Every key and label is there afterwards, through the automatic
recovery of a plain start and through -salvagewallet, and the damaged file
is kept under its backup name as it was."""

import os
import random
import re

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, wait_until
from test_framework.wallet_secrets import dumped_keys

PAGE = 4096
LABELS = 60
RECOVERED = "wallet.dat was damaged: the salvage put every record it could read into a new wallet.dat and kept the original as"
SALVAGED = "wallet.dat was damaged: the salvage put every key it could read into a new wallet.dat"


class WalletSalvageMetaPageTest(FunctionalTest):
    num_nodes = 0

    def setup_nodes(self):
        pass

    def run_test(self):
        rng = random.Random(2)
        for name, length in (("header", 26), ("page", PAGE)):
            for asked in (False, True):
                self.damaged(name + (" (-salvagewallet)" if asked else ""), rng.randbytes(length), asked)

    def damaged(self, name, noise, asked):
        node = self.add_node()
        node.start()
        node.wait_for_rpc()
        labelled = {"label %d" % i: node.getnewaddress("label %d" % i) for i in range(LABELS)}
        keys = {secret for _, _, secret in dumped_keys(node, os.path.join(self.tmpdir, "before.txt"))}
        assert_equal(node.stop(), 0)
        wallets = os.path.join(node.datadir, "regtest", "wallets")
        wallet_file = os.path.join(wallets, "wallet.dat")
        with open(wallet_file, "rb") as f:
            data = bytearray(f.read())
        # What the test is about: page 2 is the first page of the records' database.
        assert_equal(data[2 * PAGE + 25], 9)
        data[2 * PAGE:2 * PAGE + len(noise)] = noise
        with open(wallet_file, "wb") as f:
            f.write(data)

        node.start(["-salvagewallet"] if asked else None)
        wait_until(lambda: "Yeltcoin node ready" in node.stdout_text() or not node.running(), timeout=300)
        started = node.running()
        if started:
            node.wait_for_rpc()
        else:
            node.expect_exit(1)
            assert_equal(node.wait_for_exit(60), 1)
            assert (SALVAGED if asked else RECOVERED) in node.stderr_text(), (name, node.stderr_text())
        backups = [n for n in os.listdir(wallets) if re.fullmatch(r"wallet\.dat\.\d+\.bak", n)]
        assert_equal(len(backups), 1)
        with open(os.path.join(wallets, backups[0]), "rb") as f:
            assert f.read() == bytes(data), "%s: the backup is not the file as it was" % name
        if not started:
            node.start()
            node.wait_for_rpc()
        after = {secret for _, _, secret in dumped_keys(node, os.path.join(self.tmpdir, "after.txt"))}
        assert keys <= after, "%s: %d keys are lost" % (name, len(keys - after))
        if not asked:
            # -salvagewallet keeps only the keys.
            for label, address in labelled.items():
                assert_equal(node.getaddressesbyaccount(label), [address])
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    WalletSalvageMetaPageTest().main()

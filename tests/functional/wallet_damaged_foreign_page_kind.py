#!/usr/bin/env python3
"""A wallet file with one page whose kind byte (byte 25 of its header) names
a page no wallet file holds: a queue's first page (10) or a heap page (14,
15, 16), as a damaged header reads. The database library's own check and
salvage of such a page end the process (a double free, a bad read). A plain
start and a -salvagewallet start on such a file, plain or encrypted, each
salvage the other pages into a wallet that loads (an encrypted one
unlocking), never end with a signal, keep the file as it was under its
original's name and leave no copy of it behind."""

import os
import shutil
import struct

from test_framework.dbpages import KIND_AT, LEAF, NUMBER_AT, PAGE_SIZE_AT
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, wait_until

FOREIGN_KINDS = [10, 14, 15, 16]


class WalletDamagedForeignPageKindTest(FunctionalTest):
    def run_test(self):
        node = self.nodes[0]
        for i in range(20):
            node.getnewaddress("label %d" % i)
        wallets = os.path.join(node.datadir, "regtest", "wallets")
        assert_equal(node.stop(), 0)
        plain = self.saved(wallets, "plain")
        node.start()
        node.wait_for_rpc()
        node.encryptwallet("kinds")
        assert_equal(node.wait_for_exit(120), 0)
        encrypted = self.saved(wallets, "encrypted")

        for name, saved in (("plain", plain), ("encrypted", encrypted)):
            with open(os.path.join(saved, "wallet.dat"), "rb") as f:
                data = f.read()
            size, = struct.unpack_from("<I", data, PAGE_SIZE_AT)
            leaves = [n for n in range(1, len(data) // size)
                      if data[n * size + KIND_AT] == LEAF and
                      struct.unpack_from("<I", data, n * size + NUMBER_AT)[0] == n]
            assert leaves
            for kind in FOREIGN_KINDS:
                damaged = bytearray(data)
                damaged[leaves[len(leaves) // 2] * size + KIND_AT] = kind
                for args in ([], ["-salvagewallet"]):
                    shutil.rmtree(wallets)
                    shutil.copytree(saved, wallets)
                    with open(os.path.join(wallets, "wallet.dat"), "wb") as f:
                        f.write(damaged)
                    self.salvages(node, (name, kind, args), args, wallets, bytes(damaged), name == "encrypted")

    def saved(self, wallets, name):
        target = os.path.join(self.tmpdir, name)
        shutil.copytree(wallets, target)
        return target

    def salvages(self, node, case, args, wallets, damaged, encrypted):
        node.start(args)
        wait_until(lambda: "Yeltcoin node ready" in node.stdout_text() or not node.running(), timeout=120)
        assert node.running(), (case, node.stderr_text()[-2000:])
        node.wait_for_rpc()
        if encrypted:
            node.walletpassphrase("kinds", 60)
        assert node.getwalletinfo()["keypoolsize"] > 0, case
        assert_equal(node.stop(), 0)
        originals = [n for n in os.listdir(wallets) if n.startswith("wallet.dat.") and n.endswith(".bak")]
        assert_equal((case, len(originals)), (case, 1))
        with open(os.path.join(wallets, originals[0]), "rb") as f:
            assert f.read() == damaged, case
        assert not any(n.endswith(".partial") for n in os.listdir(wallets)), case

if __name__ == "__main__":
    WalletDamagedForeignPageKindTest().main()

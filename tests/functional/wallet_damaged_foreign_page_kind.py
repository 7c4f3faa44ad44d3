#!/usr/bin/env python3
"""A wallet file with one page whose kind byte (byte 25 of its header) names
a page no wallet file holds: a queue's first page (10) or a heap page (14,
15, 16), as a damaged header reads. The database library's own check and
salvage of such a page end the process (a double free, a bad read). A plain
start and a -salvagewallet start on such a file, plain or encrypted, each
end ready or with an "Error:" line that names the file, never with a
signal; and the file stays as it was."""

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
                    if not self.ends(node, (name, kind, args), args):
                        with open(os.path.join(wallets, "wallet.dat"), "rb") as f:
                            assert f.read() == bytes(damaged), (name, kind, args)

    def saved(self, wallets, name):
        target = os.path.join(self.tmpdir, name)
        shutil.copytree(wallets, target)
        return target

    def ends(self, node, case, args):
        """Whether the node started on the file; otherwise its end was an
        "Error:" line naming the file."""
        node.start(args)
        wait_until(lambda: "Yeltcoin node ready" in node.stdout_text() or not node.running(), timeout=120)
        if node.running():
            node.wait_for_rpc()
            assert_equal(node.stop(), 0)
            return True
        node.expect_exit(1)
        assert_equal((case, node.wait_for_exit(60)), (case, 1))
        errors = [line for line in node.stderr_text().splitlines() if line.startswith("Error:")]
        assert errors and all("wallet.dat" in line for line in errors), (case, node.stderr_text()[-2000:])
        return False


if __name__ == "__main__":
    WalletDamagedForeignPageKindTest().main()

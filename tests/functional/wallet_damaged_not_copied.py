#!/usr/bin/env python3
"""A cleanly stopped wallet with 3000 random bytes written inside it: a
damaged file, never copied, whose logs were never missing. Its start
(again where the salvage asks for one) says it is damaged and nothing of
missing database logs, keeps one original, and that original holds the
file's bytes as they were."""

import os
import random
import shutil

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, wait_until

DAMAGE_BYTES = 3000
# Where the damage starts, as shares of the file: its pages, not its first.
SHARES = [0.2, 0.4, 0.6, 0.8]


class WalletDamagedNotCopiedTest(FunctionalTest):
    num_nodes = 1

    def run_test(self):
        node = self.nodes[0]
        for i in range(20):
            node.getnewaddress("label %d" % i)
        assert_equal(node.stop(), 0)
        wallets = os.path.join(node.datadir, "regtest", "wallets")
        with open(os.path.join(wallets, "wallet.dat"), "rb") as f:
            sound = f.read()
        for n, share in enumerate(SHARES):
            noise = random.Random(n)
            at = int(len(sound) * share)
            damaged = sound[:at] + bytes(noise.randrange(256) for _ in range(DAMAGE_BYTES)) + sound[at + DAMAGE_BYTES:]
            shutil.rmtree(wallets)
            os.makedirs(wallets)
            with open(os.path.join(wallets, "wallet.dat"), "wb") as f:
                f.write(damaged)
            node.start()
            wait_until(lambda: "Yeltcoin node ready" in node.stdout_text() or not node.running(), timeout=120)
            said = node.stderr_text()
            if not node.running():
                node.expect_exit(1)
                assert_equal(node.wait_for_exit(30), 1)
                assert "start again" in said.lower(), said
                node.start()
            node.wait_for_rpc()
            node.getwalletinfo()
            assert_equal(node.stop(), 0)
            assert "database logs" not in said, (share, said)
            originals = [name for name in os.listdir(wallets) if name.startswith("wallet.dat.") and name.endswith(".bak")]
            assert_equal((share, len(originals)), (share, 1))
            with open(os.path.join(wallets, originals[0]), "rb") as f:
                assert f.read() == damaged, (share, originals[0])
            assert originals[0] in said, (share, said)
            print("damage at %d of %d bytes: one original, %s" % (at, len(sound), said.strip().splitlines()[0][:100]))


if __name__ == "__main__":
    WalletDamagedNotCopiedTest().main()

#!/usr/bin/env python3
"""-salvagewallet on a wallet whose encryption committed but whose rewrite
did not happen (here: something that is no file stands where the rewrite
builds its new file), so that its freed pages still hold the keys from
before the encryption. While the rewrite still cannot be made the salvage
is refused with its reason and the file stays as it was; once it can, the
rewrite comes first, and then no file of the wallet directory holds a
secret from before, the salvage's "wallet.dat.<seconds>.bak" included, and
the wallet opens under its passphrase with every key."""

import os
import shutil

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal
from test_framework.wallet_secrets import dumped_keys, files_holding

PASSPHRASE = "salvaged"
REFUSED = ("wallet.dat was encrypted but not yet rewritten, and the rewrite failed; it is not salvaged, since the "
           "salvage's backup would keep its unencrypted keys from before the encryption.")


class WalletSalvageEncryptedTest(FunctionalTest):
    def run_test(self):
        node = self.nodes[0]
        wallets = os.path.join(node.datadir, "regtest", "wallets")
        wallet_file = os.path.join(wallets, "wallet.dat")
        keys = dumped_keys(node, os.path.join(self.tmpdir, "dump.txt"))
        secrets = [k[2] for k in keys]

        blocker = os.path.join(wallets, "wallet.dat.rewrite")
        os.makedirs(os.path.join(blocker, "in-the-way"))
        reply = node.encryptwallet(PASSPHRASE)
        assert reply.startswith("wallet encrypted; Yeltcoin server stopping"), reply
        assert_equal(node.wait_for_exit(60), 0)
        assert "the next load rewrites it before the wallet is used" in node.debug_log()
        # What the test is about: the file still holds keys in the clear.
        assert files_holding(wallets, secrets, set()).get(wallet_file, 0) > 0

        with open(wallet_file, "rb") as f:
            left = f.read()
        node.assert_start_fails(["-salvagewallet"], REFUSED)
        with open(wallet_file, "rb") as f:
            assert f.read() == left
        assert_equal([n for n in os.listdir(wallets) if n.endswith(".bak")], [])

        shutil.rmtree(blocker)
        node.start(["-salvagewallet"])
        node.wait_for_rpc()
        assert "wallet.dat was encrypted but not rewritten; rewriting it before the salvage" in node.debug_log()
        node.walletpassphrase(PASSPHRASE, 60)
        for address, wif, _ in keys[:: len(keys) // 20]:
            assert_equal(node.dumpprivkey(address), wif)
        assert_equal(node.stop(), 0)
        backups = [n for n in os.listdir(wallets) if n.startswith("wallet.dat.") and n.endswith(".bak")]
        assert_equal(len(backups), 1)
        assert_equal(files_holding(wallets, secrets, set()), {})


if __name__ == "__main__":
    WalletSalvageEncryptedTest().main()

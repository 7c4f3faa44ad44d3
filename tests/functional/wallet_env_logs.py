#!/usr/bin/env python3
"""The logs of a wallet file that is gone when the node starts again are not
deleted: a node killed after it wrote to wallet.dat, whose file then lies
under another name, keeps those logs moved aside and names them in the log.
An encryption of the new wallet.dat deletes no logs of the earlier file of
that name (they belong to another file), and the earlier file, put back with
its logs, opens with every address it had."""

import glob
import os
import shutil

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal


class WalletEnvLogsTest(FunctionalTest):
    def run_test(self):
        node = self.nodes[0]
        walletdir = os.path.join(node.datadir, "regtest", "wallets")
        wallet = os.path.join(walletdir, "wallet.dat")
        addresses = [node.getnewaddress() for _ in range(5)]
        node.kill()
        assert glob.glob(os.path.join(walletdir, "database", "env.wallet.dat", "log.*"))
        os.rename(wallet, wallet + ".1.bak")

        node.start()
        node.wait_for_rpc()
        kept = glob.glob(os.path.join(walletdir, "database.*.bak", "env.wallet.dat", "log.*"))
        assert kept, os.listdir(walletdir)
        aside = os.path.dirname(kept[0])
        assert ("hold records of wallet.dat, which is missing: kept in " + aside) in node.debug_log()

        # A new wallet.dat, a file of its own: its encryption leaves them.
        reply = node.encryptwallet("pass")
        assert reply.startswith("wallet encrypted; Yeltcoin server stopping"), reply
        assert_equal(node.wait_for_exit(60), 0)
        for path in kept:
            assert os.path.isfile(path), path

        # The earlier file, back under its name with its logs.
        os.rename(wallet, wallet + ".new")
        os.rename(wallet + ".1.bak", wallet)
        os.makedirs(os.path.join(walletdir, "database"), exist_ok=True)
        shutil.move(aside, os.path.join(walletdir, "database", "env.wallet.dat"))
        node.start()
        node.wait_for_rpc()
        for address in addresses:
            assert_equal(node.validateaddress(address)["ismine"], True)
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    WalletEnvLogsTest().main()

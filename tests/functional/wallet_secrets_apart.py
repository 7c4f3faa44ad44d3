#!/usr/bin/env python3
"""No wallet's secret in a file of another. Two wallets in one node: b.dat
with its 1,000 pool keys read at the load, wallet.dat busy with sends,
listings and a key pool grown far beyond the database cache. After a clean
stop no file of the wallet directory but b.dat holds one of b's 32-byte
secrets, and none but wallet.dat one of wallet.dat's. Then b is encrypted
while wallet.dat stays busy: afterwards none of b's secrets from before the
encryption is anywhere in the directory, b.dat included, and b opens under
its passphrase with those keys."""

import os
import threading

from test_framework.chain_helpers import generate
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal
from test_framework.wallet_secrets import dumped_keys, files_holding

PASSPHRASE = "b's passphrase"


class WalletSecretsApartTest(FunctionalTest):
    def set_test_params(self):
        self.extra_args = [["-wallet=wallet.dat", "-wallet=b.dat", "-keypool=500"]]

    def run_test(self):
        node = self.nodes[0]
        wallets = os.path.join(node.datadir, "regtest", "wallets")
        a, b = node.wallet("wallet.dat"), node.wallet("b.dat")
        a_file, b_file = os.path.join(wallets, "wallet.dat"), os.path.join(wallets, "b.dat")

        b_keys = dumped_keys(b, os.path.join(self.tmpdir, "b.txt"))
        assert len(b_keys) > 1000, len(b_keys)
        b_secrets = [k[2] for k in b_keys]
        miner = a.getnewaddress()
        generate(node, 101, miner)
        self.busy(a, miner, rounds=12)
        a.keypoolrefill(2000)
        a_secrets = [k[2] for k in dumped_keys(a, os.path.join(self.tmpdir, "a.txt"))]
        assert_equal(node.stop(), 0)

        assert_equal(files_holding(wallets, b_secrets, {b_file}), {})
        assert_equal(files_holding(wallets, a_secrets, {a_file}), {})
        # The search finds what is there.
        assert files_holding(wallets, b_secrets, set()).get(b_file, 0) > 1000

        # b encrypted while wallet.dat keeps the node busy.
        node.start()
        node.wait_for_rpc()
        stop = threading.Event()
        worker = threading.Thread(target=self.busy_until, args=(a, miner, stop))
        worker.start()
        try:
            reply = b.encryptwallet(PASSPHRASE)
        finally:
            stop.set()
            worker.join(120)
        assert reply.startswith("wallet encrypted; Yeltcoin server stopping"), reply
        assert_equal(node.wait_for_exit(120), 0)
        assert_equal(files_holding(wallets, b_secrets, set()), {})

        node.start()
        node.wait_for_rpc()
        b.walletpassphrase(PASSPHRASE, 60)
        for address, wif, _ in b_keys[:: len(b_keys) // 20]:
            assert_equal(b.dumpprivkey(address), wif)
        assert_equal(node.stop(), 0)
        assert_equal(files_holding(wallets, b_secrets, set()), {})

    def busy(self, wallet, miner, rounds):
        """Sends to new addresses of its own, listings and a block now and then."""
        for i in range(rounds):
            wallet.sendtoaddress(wallet.getnewaddress(), 0.1)
            wallet.listtransactions("*", 20)
            wallet.listunspent()
            wallet.getbalance()
            if i % 10 == 9:
                generate(self.nodes[0], 1, miner)

    def busy_until(self, wallet, miner, stop):
        try:
            while not stop.is_set():
                self.busy(wallet, miner, 1)
                wallet.keypoolrefill(wallet.getwalletinfo()["keypoolsize"] + 100)
        except Exception:
            # The node stops once b is encrypted.
            return


if __name__ == "__main__":
    WalletSecretsApartTest().main()

#!/usr/bin/env python3
"""-salvagewallet after encryptwallet was killed at many moments.

The same unencrypted wallet (a key pool of 2000) is encrypted again and
again, each time killed with SIGKILL at another moment: before its commit,
after it while the new keys are made, during the rewrite. Each is then
started with -salvagewallet, which must start the node. A wallet whose
encryption committed unlocks with its passphrase and still holds every key
from before; then no file of the wallet directory (the salvage's
"wallet.dat.<seconds>.bak" and the database logs included) holds one of
those keys' secrets in the clear. A wallet killed before the commit is
still unencrypted and holds every key."""

import os
import shutil
import threading
import time

from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import assert_equal, wait_until
from test_framework.wallet_secrets import dumped_keys, files_holding

PASSPHRASE = "salvage me"
KEYPOOL = 2000
# (a line of the encryption's log, seconds after it, whether the
# encryption has committed by then): the kill comes that long after the
# line appears, so the moments fall before the commit, while the new keys
# are made after it, and during the rewrite, however loaded the machine.
KILLS = [
    ("Encrypting Wallet with an nDeriveIterations of ", 0.0, False),
    ("Encrypting Wallet with an nDeriveIterations of ", 0.25, False),
    ("CWallet::NewKeyPool rewrote keypool", 0.0, True),
    ("CWallet::NewKeyPool rewrote keypool", 0.15, True),
    ("CWallet::NewKeyPool rewrote keypool", 0.4, True),
    ("keypool added ", 0.0, True),
    ("CDB::Rewrite: Rewriting wallet.dat", 0.0, True),
    ("CDB::Rewrite: Rewriting wallet.dat", 0.05, True),
]


class EncryptCall:
    def __init__(self, node):
        self.thread = threading.Thread(target=self.run, args=(node,), daemon=True)
        self.thread.start()

    def run(self, node):
        try:
            node.encryptwallet(PASSPHRASE)
        except (RPCError, OSError, ValueError, Exception):
            pass


class WalletSalvageKilledEncryptionTest(FunctionalTest):
    num_nodes = 0

    def setup_nodes(self):
        pass

    def run_test(self):
        node = self.add_node(["-keypool=%d" % KEYPOOL])
        node.start()
        node.wait_for_rpc()
        for i in range(20):
            node.getnewaddress("label %d" % i)
        keys = sorted(dumped_keys(node, os.path.join(self.tmpdir, "keys.txt")))
        secrets = [k[2] for k in keys]
        assert_equal(node.stop(), 0)
        wallets = os.path.join(node.datadir, "regtest", "wallets")
        template = os.path.join(self.tmpdir, "template.dat")
        shutil.copyfile(os.path.join(wallets, "wallet.dat"), template)

        for n, (line, delay, committed) in enumerate(KILLS):
            moment = (line, delay)
            shutil.rmtree(wallets)
            os.makedirs(wallets)
            shutil.copyfile(template, os.path.join(wallets, "wallet.dat"))
            node.start()
            node.wait_for_rpc()
            start = len(node.debug_log())
            call = EncryptCall(node)
            wait_until(lambda: line in node.debug_log()[start:] or not node.running(), timeout=120)
            time.sleep(delay)
            node.kill()
            call.thread.join(30)

            node.start(["-keypool=%d" % KEYPOOL, "-salvagewallet"])
            node.wait_for_rpc()
            try:
                node.walletpassphrase(PASSPHRASE, 600)
                encrypted = True
            except RPCError as e:
                # Killed before the commit: the wallet stayed unencrypted.
                assert_equal((moment, e.code), (moment, -15))
                encrypted = False
            if committed:
                assert encrypted, moment
            after = set(dumped_keys(node, os.path.join(self.tmpdir, "after%d.txt" % n)))
            missing = [k[0] for k in keys if k not in after]
            assert_equal((moment, missing), (moment, []))
            assert_equal(node.stop(), 0)
            if encrypted:
                assert_equal((moment, files_holding(wallets, secrets, set())), (moment, {}))
            backups = [f for f in os.listdir(wallets) if f.startswith("wallet.dat.") and f.endswith(".bak")]
            assert_equal((moment, len(backups)), (moment, 1))

            # And it opens again, unlocking as before.
            node.start(["-keypool=%d" % KEYPOOL])
            node.wait_for_rpc()
            if encrypted:
                node.walletpassphrase(PASSPHRASE, 600)
                node.walletlock()
            assert_equal(node.stop(), 0)


if __name__ == "__main__":
    WalletSalvageKilledEncryptionTest().main()

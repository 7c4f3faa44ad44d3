#!/usr/bin/env python3
"""Encryption on a full disk, and the logs a failed open moved aside. The
wallet directory is a small tmpfs, filled up: encryptwallet fails and the
node stops; the next start cannot replay the logs and moves them aside to
"database.<seconds>.bak", where the wallet's keys stand in the clear. Once
there is room again a second encryptwallet succeeds, and then no file of
the wallet directory holds a secret from before, the folder moved aside
included. Needs root for the mount; skipped otherwise."""

import os
import subprocess

from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import assert_equal
from test_framework.wallet_secrets import dumped_keys, files_holding

PASSPHRASE = "room again"


class WalletEncryptFullDiskTest(FunctionalTest):
    def setup_nodes(self):
        if os.geteuid() != 0:
            self.skip("mounting a tmpfs needs root")
        self.mount = os.path.join(self.tmpdir, "wallets")
        os.makedirs(self.mount)
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=8m,mode=0700", "tmpfs", self.mount],
                              capture_output=True, text=True)
        if done.returncode != 0:
            self.skip("cannot mount a tmpfs: " + done.stderr.strip())

    def run_test(self):
        try:
            self.encrypt_on_a_full_disk()
        finally:
            node = self.nodes[0]
            if node.running():
                node.kill()
            subprocess.run(["umount", "-l", self.mount])

    def encrypt_on_a_full_disk(self):
        node = self.nodes[0]
        args = ["-walletdir=" + self.mount]
        node.start(args)
        node.wait_for_rpc()
        keys = dumped_keys(node, os.path.join(self.tmpdir, "dump.txt"))
        secrets = [k[2] for k in keys]
        assert len(secrets) > 2000, len(secrets)

        filler = os.path.join(self.mount, "filler")
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while True:
                os.write(fd, b"\0" * 4096)
        except OSError:
            pass
        os.close(fd)
        try:
            node.encryptwallet(PASSPHRASE)
            raise AssertionError("encryptwallet succeeded on a full disk")
        except RPCError as e:
            assert_equal((e.code, e.message), (-16, "Error: Failed to encrypt the wallet."))
        assert node.wait_for_exit(60) is not None

        node.start(args)
        node.wait_for_rpc()
        assert "Retrying." in node.debug_log(), node.debug_log()[-3000:]
        moved = [name for name in os.listdir(self.mount) if name.startswith("database.") and name.endswith(".bak")]
        assert_equal(len(moved), 1)
        # What the test is about: the folder moved aside holds the keys in the clear.
        assert files_holding(os.path.join(self.mount, moved[0]), secrets, set()), "nothing moved aside held a key"

        os.remove(filler)
        reply = node.encryptwallet(PASSPHRASE)
        assert reply.startswith("wallet encrypted; Yeltcoin server stopping"), reply
        assert_equal(node.wait_for_exit(60), 0)
        assert_equal(files_holding(self.mount, secrets, set()), {})
        assert_equal([name for name in os.listdir(self.mount) if name.startswith("database.")], [])
        assert "database logs moved aside after a failed open that held earlier records of wallet.dat" in \
            node.debug_log()

        node.start(args)
        node.wait_for_rpc()
        node.walletpassphrase(PASSPHRASE, 60)
        for address, wif, _ in keys[:: len(keys) // 10]:
            assert_equal(node.dumpprivkey(address), wif)
        assert_equal(node.stop(), 0)
        assert_equal(files_holding(self.mount, secrets, set()), {})


if __name__ == "__main__":
    WalletEncryptFullDiskTest().main()

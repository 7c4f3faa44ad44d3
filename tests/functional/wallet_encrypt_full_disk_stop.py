#!/usr/bin/env python3
"""encryptwallet on a nearly full disk, swept over the room left: where the
encryption commits but its new keys cannot be written, the node stops with
the file's logs kept (the file could not be made to stand alone) and exit
code 2. With room
again, the next start replays them and finishes the owed rewrite: the
wallet opens encrypted, unlocks with the passphrase and has every key, and
no file of the wallet directory holds a plain secret (no salvage's backup
arises). Where the encryption fails before its commit, the wallet stays
unencrypted with every key. Needs root for the mount; skipped otherwise."""

import os
import shutil
import sys

from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import assert_equal, fill_file_system
from test_framework.wallet_secrets import dumped_keys, files_holding

PASSPHRASE = "room again"
POOL = 1000
# KiB left free: around what the commit of a wallet of this size needs.
LEVELS_KIB = [1800, 1900, 2000, 2100, 2200, 2300, 2400, 2600, 2800, 3000]


class WalletEncryptFullDiskStopTest(FunctionalTest):
    cheap_pow = True

    def setup_nodes(self):
        self.mount = self.mount_tmpfs("walletfs", "size=32m,mode=0700")

    def run_test(self):
        node = self.nodes[0]
        template = os.path.join(self.tmpdir, "template")
        os.makedirs(template)
        node.start(["-walletdir=" + template, "-keypool=%d" % POOL])
        node.wait_for_rpc()
        node.generate(101)
        keys = dumped_keys(node, os.path.join(self.tmpdir, "dump.txt"))
        assert_equal(node.stop(), 0)
        self.keys = {k[1] for k in keys}
        self.secrets = [k[2] for k in keys]

        rows = []
        for left in LEVELS_KIB:
            rows.append(self.level(node, template, left))
        sys.stderr.write("left KiB | encryptwallet | stop | next start | keys | files with plain secrets\n")
        for row in rows:
            sys.stderr.write("%8d | %s | %s | %s | %s | %s\n" % row[0])
        for row in rows:
            assert row[1], row[0]
        # The window this test is about was met at least once.
        assert any(row[0][1] == "committed" for row in rows), rows

    def level(self, node, template, left):
        walletdir = os.path.join(self.mount, "w")
        shutil.rmtree(walletdir, ignore_errors=True)
        os.makedirs(walletdir)
        shutil.copyfile(os.path.join(template, "wallet.dat"), os.path.join(walletdir, "wallet.dat"))
        args = ["-walletdir=" + walletdir, "-keypool=%d" % POOL]
        node.start(args)
        node.wait_for_rpc()
        fill_file_system(self.mount, left << 10)
        try:
            reply = node.encryptwallet(PASSPHRASE)
            outcome = "encrypted" if reply.startswith("wallet encrypted") else reply
        except RPCError as e:
            if e.code != -16:
                raise
            outcome = "committed" if "was encrypted with the new passphrase" in e.message else "failed"
        # A stop that could not write everything says so with its exit code.
        node.expect_exit(2)
        code = node.wait_for_exit(60)
        stop = node.program_stderr().strip()
        os.remove(os.path.join(self.mount, "filler"))
        unwritten = "Error: Some data could not be written while shutting down" in stop
        assert_equal(code, 2 if unwritten else 0)
        for line in stop.splitlines():
            assert line.startswith("Error: "), stop
        kept = os.path.isdir(os.path.join(walletdir, "database", "env.wallet.dat"))
        stop_text = "logs kept" if kept else "logs gone"
        if kept:
            assert unwritten, stop

        node.start(args)
        try:
            node.wait_for_rpc()
        except Exception:
            if node.running():
                raise
            node.expect_exit(1)
            node.wait_for_exit(60)
            return ((left, outcome, stop_text, node.stderr_text().strip()[:50], "-", "-"), False)
        encrypted = node.getwalletinfo().get("unlocked_until") is not None
        if encrypted:
            node.walletpassphrase(PASSPHRASE, 600)
        after = {k[1] for k in dumped_keys(node, os.path.join(self.tmpdir, "dump.txt"))}
        assert_equal(node.stop(), 0)
        found = files_holding(self.mount, self.secrets, set())
        whole = self.keys <= after
        # Unencrypted only where the encryption never committed, and then
        # the file keeps its keys in the clear, as the answer said.
        sound = whole and (encrypted == (outcome != "failed")) and (not encrypted or not found)
        return ((left, outcome, stop_text, "encrypted" if encrypted else "not encrypted",
                 "%d/%d" % (len(self.keys & after), len(self.keys)), len(found) if encrypted else "-"), sound)


if __name__ == "__main__":
    WalletEncryptFullDiskStopTest().main()

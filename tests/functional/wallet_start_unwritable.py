#!/usr/bin/env python3
"""A start whose wallets cannot be written, on a wallet directory filled to
many levels (existing wallets asked for a larger key pool, and a new wallet
beside them) and with a wallet file on a read-only mount, after a clean stop
and after a kill: each start either
runs or ends with exit 1 and an "Error:" line that names the wallet file,
never an exception report, and started again with room, every wallet holds
every key and label it had. The wallet directory is a small tmpfs, so the
test runs as root only."""

import os
import subprocess
import sys

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, fill_file_system
from test_framework.wallet_secrets import assert_wallet_keeps, labelled_holdings, wallet_holdings

WALLETS = ["a.dat", "b.dat"]
NOT_WRITTEN = "could not be written: the disk may be full or not writable"


class WalletStartUnwritableTest(FunctionalTest):
    def setup_nodes(self):
        if os.geteuid() != 0:
            self.skip("mounting a small file system for the wallet directory needs root")
        self.walletdir = os.path.join(self.tmpdir, "walletdir")
        os.makedirs(self.walletdir)
        self.dump = os.path.join(self.tmpdir, "dump.txt")
        self.mounts = []

    def args(self, wallets, keypool=1):
        return ["-walletdir=" + self.walletdir, "-keypool=%d" % keypool] + ["-wallet=" + w for w in wallets]

    def mount(self, args, target):
        if subprocess.call(["mount"] + args + [target]) != 0:
            self.skip("cannot mount %s here" % target)
        self.mounts.append(target)

    def read_only(self, path):
        """A read-only mount of the file at path over itself."""
        self.mount(["--bind", path], path)
        if subprocess.call(["mount", "-o", "remount,bind,ro", path]) != 0:
            self.skip("cannot make a bind mount read-only here")

    def unmount(self):
        while self.mounts:
            subprocess.call(["umount", "-l", self.mounts.pop()])

    def start_refused_or_running(self, node, args, trace):
        """Starts the node; "ran" when every wallet answered (the node is
        then killed: a clean stop on a full disk is another test's), else
        checks the failed start's end."""
        node.start(args)
        node.expect_exit(1)
        names = [a.split("=", 1)[1] for a in args if a.startswith("-wallet=")]
        try:
            node.wait_for_rpc(timeout=60)
            for name in names:
                node.wallet(name).getwalletinfo()
        except Exception:
            code = node.wait_for_exit(60)
            err = node.stderr_text()
            assert code == 1, (trace, code, err)
            assert "EXCEPTION" not in err, (trace, err)
            # The load's error first; a stop that keeps logs may add its own.
            lines = [line for line in err.splitlines() if line.startswith("Error: ")]
            assert lines and any(name in lines[0] for name in names), (trace, err)
            return lines[0]
        node.kill()
        return "ran"

    def assert_whole(self, node, before, trace):
        node.start(self.args(WALLETS))
        node.wait_for_rpc()
        for name in WALLETS:
            assert_wallet_keeps(node.wallet(name), before[name], self.dump, "%s after %s" % (name, trace))
        assert_equal(node.stop(), 0)

    def run_test(self):
        node = self.nodes[0]
        try:
            self.mount(["-t", "tmpfs", "-o", "size=8m", "tmpfs"], self.walletdir)
            node.start(self.args(WALLETS))
            node.wait_for_rpc()
            before = labelled_holdings([(name, node.wallet(name)) for name in WALLETS], self.dump)
            assert_equal(node.stop(), 0)

            # A full wallet directory, at many levels: the top-up of a
            # larger pool writes keys, a new wallet its seed and pool.
            refused = {}
            for leave_kib in (0, 4, 16, 64, 256, 1024, 2048, 4096):
                for case, args in (("a larger key pool", self.args(WALLETS, keypool=300)),
                                   ("a new wallet", self.args(WALLETS + ["new.dat"]))):
                    filler = os.path.join(self.walletdir, "filler")
                    fill_file_system(self.walletdir, leave_kib * 1024)
                    trace = "%s with %d KiB left" % (case, leave_kib)
                    try:
                        outcome = self.start_refused_or_running(node, args, trace)
                    finally:
                        if node.running():
                            node.kill()
                        os.remove(filler)
                    self.log("%s: %s" % (trace, outcome))
                    if outcome != "ran":
                        refused[trace] = outcome
                    if os.path.exists(os.path.join(self.walletdir, "new.dat")):
                        os.remove(os.path.join(self.walletdir, "new.dat"))
                    self.assert_whole(node, before, trace)
            assert "a larger key pool with 0 KiB left" in refused and "a new wallet with 0 KiB left" in refused, refused

            # A wallet file on a read-only mount.
            path = os.path.join(self.walletdir, "b.dat")
            self.read_only(path)
            line = self.start_refused_or_running(node, self.args(WALLETS), "b.dat read-only")
            assert "b.dat" in line and NOT_WRITTEN in line, line
            subprocess.check_call(["umount", self.mounts.pop()])
            self.assert_whole(node, before, "b.dat read-only")

            # The same after a kill: b.dat's last records are only in its
            # logs, which cannot be replayed into a read-only file. That is
            # no damage, and nothing is lost once it can be written again.
            # Without the periodic flush the new records stay in the logs.
            node.start(self.args(WALLETS) + ["-flushwallet=0"])
            node.wait_for_rpc()
            for name in WALLETS:
                for i in range(20):
                    node.wallet(name).getnewaddress("%s after the stop %d" % (name, i))
                before[name] = wallet_holdings(node.wallet(name), self.dump)
            node.kill()
            self.read_only(path)
            for attempt in range(2):
                line = self.start_refused_or_running(node, self.args(WALLETS), "b.dat read-only after a kill")
                self.log("b.dat read-only after a kill: %s" % line)
                assert "b.dat" in line and "could not be written" in line and "corrupt" not in line, line
            subprocess.check_call(["umount", self.mounts.pop()])
            self.assert_whole(node, before, "b.dat read-only after a kill")
            # Its logs were replayed, not set aside for a reset.
            assert "now stands alone" not in node.debug_log(), node.debug_log()
        finally:
            if node.running():
                node.kill()
            self.unmount()

    def log(self, text):
        sys.stderr.write(text + "\n")


if __name__ == "__main__":
    WalletStartUnwritableTest().main()

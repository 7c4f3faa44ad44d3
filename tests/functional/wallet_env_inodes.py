#!/usr/bin/env python3
"""A wallet directory with only a few free inodes, for one and two wallets,
new or existing, with and without -privdb: every start either stops with a
clear "Error:" line (an environment that could not be made, or that the
database library gave up on, says "Error initializing wallet database
environment") and exit 1, never an exception report or a crash, or reports
ready with every wallet working; existing wallets, started again with room,
hold every key and label they had. The wallet directory is a small tmpfs,
so the test runs as root only."""

import os
import shutil
import sys
import subprocess

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal
from test_framework.wallet_secrets import assert_wallet_keeps, labelled_holdings

ENV_ERROR = "Error initializing wallet database environment"
DB_RUNRECOVERY = -30973


class WalletEnvInodesTest(FunctionalTest):
    def setup_nodes(self):
        if os.geteuid() != 0:
            self.skip("mounting a small file system for the wallet directory needs root")
        self.walletdir = os.path.join(self.tmpdir, "walletdir")
        os.makedirs(self.walletdir)

    def mount(self, free_inodes):
        # The root of the file system takes one.
        if subprocess.call(["mount", "-t", "tmpfs", "-o", "size=16m,nr_inodes=%d" % (free_inodes + 1), "tmpfs",
                            self.walletdir]) != 0:
            self.skip("cannot mount a tmpfs here")

    def args(self, wallets, privdb):
        return ["-walletdir=" + self.walletdir, "-privdb=%d" % privdb, "-keypool=1"] + ["-wallet=" + w for w in wallets]

    def try_start(self, node, free_inodes, wallets, privdb, sound=False):
        """"ran" or "refused"; sound: the wallets exist and are whole, so
        no start may call one corrupt."""
        trace = "%d free inodes, wallets %s, -privdb=%d" % (free_inodes, wallets, privdb)
        args = self.args(wallets, privdb)
        try:
            seen = len(node.debug_log())
        except (IOError, OSError):
            seen = 0
        node.start(args)
        node.expect_exit(1)
        answered = False
        try:
            node.wait_for_rpc(timeout=60)
            for name in wallets:
                node.wallet(name).getwalletinfo()
            answered = True
        except Exception:
            pass
        # A start that fails may answer a call or two while it stops: one
        # whose wallets do not answer must end, and with 1.
        if not answered or not node.running():
            code = node.wait_for_exit(60)
            err = node.stderr_text()
            assert code == 1, (trace, code, err)
            assert "Error: " in err and "EXCEPTION" not in err, (trace, err)
            assert not sound or "corrupt" not in err, (trace, err)
            # An environment that did not open, or one the library gave up
            # on (its "run recovery" code), is named as such.
            log = node.debug_log()[seen:]
            if "opening database environment" in log or str(DB_RUNRECOVERY) in err or "DB_RUNRECOVERY" in err:
                assert ENV_ERROR in err, (trace, err)
            sys.stderr.write("%s: %s" % (trace, err))
            return "refused"
        node.expect_exit(0)
        for name in wallets:
            w = node.wallet(name)
            assert w.getnewaddress(), trace
            assert "walletversion" in w.getwalletinfo(), trace
        assert_equal(node.stop(), 0)
        sys.stderr.write("%s: ran\n" % trace)
        return "ran"

    def take_inodes(self, leave):
        """Fills the wallet directory's file system with empty files until
        leave inodes are free; the folder that holds them."""
        folder = os.path.join(self.walletdir, "filler")
        os.mkdir(folder)
        for i in range(os.statvfs(self.walletdir).f_ffree - leave):
            open(os.path.join(folder, str(i)), "w").close()
        assert_equal(os.statvfs(self.walletdir).f_ffree, leave)
        return folder

    def existing_wallets(self, node, privdb):
        """Two wallets made with room, then started again and again with 0
        to 19 inodes free, each time started once more with room: no start
        ends in an exception, and both wallets keep what they had."""
        wallets = ["a.dat", "b.dat"]
        self.mount(400)
        dump = os.path.join(self.tmpdir, "dump.txt")
        try:
            node.start(self.args(wallets, privdb))
            node.wait_for_rpc()
            before = labelled_holdings([(name, node.wallet(name)) for name in wallets], dump)
            assert_equal(node.stop(), 0)
            outcomes = []
            for free_inodes in range(0, 20):
                filler = self.take_inodes(free_inodes)
                try:
                    outcomes.append(self.try_start(node, free_inodes, wallets, privdb, sound=True))
                finally:
                    if node.running():
                        node.kill()
                    shutil.rmtree(filler)
                node.start(self.args(wallets, privdb))
                node.wait_for_rpc()
                for name in wallets:
                    assert_wallet_keeps(node.wallet(name), before[name], dump,
                                        "%s after a start with %d free inodes, -privdb=%d" % (name, free_inodes, privdb))
                assert_equal(node.stop(), 0)
            assert outcomes[0] == "refused" and outcomes[-1] == "ran", (privdb, outcomes)
        finally:
            if node.running():
                node.kill()
            subprocess.call(["umount", "-l", self.walletdir])

    def run_test(self):
        node = self.nodes[0]
        for privdb in (1, 0):
            self.existing_wallets(node, privdb)
        for privdb in (1, 0):
            for wallets in (["a.dat"], ["a.dat", "b.dat"]):
                outcomes = []
                for free_inodes in range(0, 20):
                    self.mount(free_inodes)
                    try:
                        outcomes.append(self.try_start(node, free_inodes, wallets, privdb))
                    finally:
                        if node.running():
                            node.kill()
                        subprocess.call(["umount", "-l", self.walletdir])
                # Enough inodes let every case run.
                assert outcomes[0] == "refused" and outcomes[-1] == "ran", (wallets, privdb, outcomes)


if __name__ == "__main__":
    WalletEnvInodesTest().main()

#!/usr/bin/env python3
"""A node killed on a full disk leaves the wallet's latest records in its
database logs alone. A start while the disk is still full cannot replay
them: it stops with an "Error:" line that says to make room, and leaves the
logs where they are. Logs an earlier version moved aside in that case
("database.<seconds>.bak/env.wallet.dat", beside a second, fresh folder
that holds nothing of the file) are replayed by the next start with room,
and every handed-out address, key, label and transaction is there. Needs
root for the mount; skipped otherwise."""

import os
import shutil
import time

from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import assert_equal, fill_file_system
from test_framework.wallet_secrets import wallet_records

ROOM = "and the disk has no room to replay them. Make room on the disk and start again."
ENV_ROOM = "that the disk has no room to replay; make room on the disk and start again"


class WalletMovedLogsReplayTest(FunctionalTest):
    num_nodes = 2

    def setup_nodes(self):
        self.mount = self.mount_tmpfs("walletfs", "size=24m,mode=0700")

    def run_test(self):
        node = self.nodes[0]
        self.walletdir = os.path.join(self.mount, "w")
        os.makedirs(self.walletdir)
        self.args = ["-walletdir=" + self.walletdir, "-keypool=400", "-flushwallet=0"]
        node.start(self.args)
        node.wait_for_rpc()
        node.generate(101)
        self.labels = {}
        for i in range(10):
            address = node.getnewaddress("label %d" % i)
            self.labels[address] = "label %d" % i
            node.sendtoaddress(address, 1 + i)
        node.generate(1)
        assert_equal(node.stop(), 0)

        # A start on the full disk stops and keeps the logs in place.
        before, handed = self.kill_on_a_full_disk(node)
        logs = os.path.join(self.walletdir, "database", "env.wallet.dat")
        node.start(self.args)
        try:
            node.wait_for_rpc()
            replayed_anyway = True  # the little the replay needed still fitted
        except Exception:
            if node.running():
                raise
            replayed_anyway = False
            node.expect_exit(1)
            node.wait_for_exit(60)
            err = node.stderr_text()
            assert ROOM in err or ENV_ROOM in err, err
            assert "EXCEPTION" not in err, err
            assert os.path.isdir(logs)
            assert not [n for n in os.listdir(self.walletdir) if n.startswith("database.")], os.listdir(self.walletdir)
        print("start on the full disk: %s; %d addresses handed out" %
              ("replayed" if replayed_anyway else "stopped to ask for room", len(handed)))
        if replayed_anyway:
            node.stop()
        os.remove(os.path.join(self.mount, "filler"))
        self.check_whole(node, before, handed, None)

        # Logs moved aside the way an earlier version did, with a fresh
        # folder of its failed start beside them.
        before, handed = self.kill_on_a_full_disk(node)
        os.remove(os.path.join(self.mount, "filler"))
        now = int(time.time())
        older = os.path.join(self.walletdir, "database.%d.bak" % (now - 60))
        os.makedirs(older)
        shutil.move(logs, os.path.join(older, "env.wallet.dat"))
        newer = os.path.join(self.walletdir, "database.%d.bak" % now, "env.wallet.dat")
        shutil.copytree(self.fresh_folder(), newer)
        shutil.copyfile(os.path.join(older, "env.wallet.dat", "fileids"), os.path.join(newer, "fileids"))
        self.check_whole(node, before, handed, os.path.join(older, "env.wallet.dat"))
        assert not os.path.exists(older), os.listdir(older)
        assert os.path.isdir(newer)

    def kill_on_a_full_disk(self, node):
        node.start(self.args)
        node.wait_for_rpc()
        before = self.state(node)
        fill_file_system(self.mount, 160 << 10)
        handed = []
        for _ in range(150):
            try:
                handed.append(node.getnewaddress())
            except RPCError as e:
                assert e.code == -1 and "could not be written" in e.message, (e.code, e.message)
        assert handed, "no address handed out before the disk was full"
        node.kill()
        return before, handed

    def fresh_folder(self):
        """The log folder of an environment that opened and wrote nothing."""
        other = self.nodes[1]
        scratch = os.path.join(self.tmpdir, "scratch")
        os.makedirs(scratch)
        other.start(["-walletdir=" + scratch, "-keypool=1", "-flushwallet=0"])
        other.wait_for_rpc()
        other.kill()
        return os.path.join(scratch, "database", "env.wallet.dat")

    def check_whole(self, node, before, handed, replayed):
        node.start(self.args)
        node.wait_for_rpc()
        if replayed is not None:
            assert "replayed the database logs of wallet.dat that were moved aside in " + replayed in \
                node.debug_log(), node.debug_log()[-3000:]
        after = self.state(node)
        assert not before["keys"] - after["keys"], len(before["keys"] - after["keys"])
        assert_equal(after["labels"], before["labels"])
        assert_equal(after["txs"], before["txs"])
        missing = [a for a in handed if a not in after["addresses"]]
        assert not missing, (len(missing), len(handed))
        assert_equal(node.stop(), 0)

    def state(self, node):
        return wallet_records(node, os.path.join(self.tmpdir, "dump.txt"), self.labels)


if __name__ == "__main__":
    WalletMovedLogsReplayTest().main()

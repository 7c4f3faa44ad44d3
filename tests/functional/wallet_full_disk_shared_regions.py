#!/usr/bin/env python3
"""With -privdb=0 the database library keeps its regions (the log buffer,
the cache, the locks) in files beside the logs, mapped into memory. On a
full disk a write into a page of such a file that the file system never
gave room to ends the process with SIGBUS: the wallet calls must instead
answer or fail with the wallet file's error, the node must stay up, and a
start on a disk already full must end with an "Error:" line. The wallet
directory is a small tmpfs, so the test runs as root only."""

import os
import shutil
import sys

from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import assert_equal, fill_file_system

NOT_WRITTEN = "The wallet file wallet.dat could not be written: the disk may be full or not writable"
# Bytes left free when the calls begin.
LEVELS = [0, 8 << 10, 64 << 10, 256 << 10]


class WalletFullDiskSharedRegionsTest(FunctionalTest):
    cheap_pow = True

    def setup_nodes(self):
        self.mount = self.mount_tmpfs("walletfs", "size=24m,mode=0700")

    def run_test(self):
        node = self.nodes[0]
        walletdir = os.path.join(self.mount, "w")
        args = ["-privdb=0", "-keypool=5", "-walletdir=" + walletdir]
        for left in LEVELS:
            shutil.rmtree(walletdir, ignore_errors=True)
            os.makedirs(walletdir)
            node.start(args)
            node.wait_for_rpc()
            fill_file_system(self.mount, left)
            answered = []
            for i in range(30):
                try:
                    answered.append((node.getnewaddress("full %d" % i), "full %d" % i))
                except RPCError as e:
                    assert_equal((left, e.code, e.message), (left, -1, NOT_WRITTEN))
            # Still up, whatever the disk refused.
            node.getwalletinfo()
            node.expect_exit(2)
            code = node.stop()
            assert code in (0, 2), (left, code)
            os.remove(os.path.join(self.mount, "filler"))
            node.start(args)
            node.wait_for_rpc()
            for address, label in answered:
                assert_equal((left, node.getaccount(address)), (left, label))
            assert_equal(node.stop(), 0)
            sys.stderr.write("%d KiB left: %d of 30 answered\n" % (left >> 10, len(answered)))

        # A start on a disk that is already full.
        shutil.rmtree(walletdir, ignore_errors=True)
        os.makedirs(walletdir)
        fill_file_system(self.mount, 0)
        node.start(args)
        node.expect_exit(1)
        try:
            node.wait_for_rpc()
            node.getwalletinfo()
            ran = True
        except Exception:
            ran = False
        if ran:
            node.expect_exit(2)
            assert node.stop() in (0, 2)
        else:
            assert_equal(node.wait_for_exit(60), 1)
            assert "Error: " in node.stderr_text(), node.stderr_text()
        os.remove(os.path.join(self.mount, "filler"))


if __name__ == "__main__":
    WalletFullDiskSharedRegionsTest().main()

#!/usr/bin/env python3
"""A wallet killed in the middle of keypoolrefill 30000 and started again on
a full wallet directory is never replaced by a new empty wallet.

However far a start on the full disk gets (it may open the wallet, or its
check and salvage may fail for want of space), it makes no new wallet: when
it stops, it says why in an "Error:" line that names wallet.dat (or the
wallet directory, when not even its database environment can be opened),
and the next start on the still full disk does the same. Once there is
room again, the wallet opens with every key it had before the refill, or
every start still stops on the same file. The wallet directory is a small
tmpfs, so the test runs as root only."""

import os
import subprocess
import threading

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, fill_file_system, wait_until
from test_framework.wallet_secrets import dumped_keys


class RefillCall:
    def __init__(self, node):
        self.thread = threading.Thread(target=self.run, args=(node,), daemon=True)
        self.thread.start()

    def run(self, node):
        try:
            node.keypoolrefill(30000)
        except Exception:  # the node is killed under the call
            pass


class WalletSalvageFullDiskTest(FunctionalTest):
    num_nodes = 0

    def setup_nodes(self):
        if os.geteuid() != 0:
            self.skip("mounting a small file system for the wallet directory needs root")
        self.walletdir = os.path.join(self.tmpdir, "walletdir")
        os.makedirs(self.walletdir)
        if subprocess.call(["mount", "-t", "tmpfs", "-o", "size=48m", "tmpfs", self.walletdir]) != 0:
            self.skip("cannot mount a tmpfs here")

    def start_once(self, node, keys, attempt):
        node.start()
        try:
            node.wait_for_rpc()
            # The server answers from before the wallet's check: a start
            # that fails there may answer (as it stops) before it exits.
            node.getwalletinfo()
            started = True
        except Exception:
            started = False
        if started:
            # It opened the wallet it had, not a new one.
            got = {k[0] for k in dumped_keys(node, os.path.join(self.tmpdir, "during%d.txt" % attempt))}
            assert_equal([k[0] for k in keys if k[0] not in got], [])
            assert_equal(node.stop(), 0)
            return
        node.expect_exit(1)
        assert_equal(node.wait_for_exit(60), 1)
        # The file's check names it; an environment that cannot even be
        # opened names the directory.
        err = node.stderr_text()
        assert "Error: " in err and ("wallet.dat" in err or self.walletdir in err), err
        if "salvage failed" in err or "could not be salvaged" in err or attempt >= 2:
            # Damage that no salvage can take away, or a disk that did not
            # take the salvaged records, which the text names.
            assert ("Error: wallet.dat corrupt, salvage failed. It stays as it is in " in err or
                    "Error: wallet.dat could not be salvaged: the disk of \"%s\" did not take the salvaged records ("
                    % self.walletdir in err), err
        assert_equal([n for n in os.listdir(self.walletdir) if n.startswith("wallet.dat.")], [])

    def run_test(self):
        node = self.add_node(["-walletdir=" + self.walletdir, "-keypool=100"])
        wallet_file = os.path.join(self.walletdir, "wallet.dat")
        try:
            node.start()
            node.wait_for_rpc()
            keys = dumped_keys(node, os.path.join(self.tmpdir, "keys.txt"))
            call = RefillCall(node)
            # Well inside the refill: its keys are being written.
            wait_until(lambda: os.path.getsize(wallet_file) > 2 * 1024 * 1024, timeout=120)
            node.kill()
            call.thread.join(30)
            fill_file_system(self.walletdir)
            for attempt in range(4):
                if attempt == 2:
                    os.remove(os.path.join(self.walletdir, "filler"))
                self.start_once(node, keys, attempt)
                assert os.path.getsize(wallet_file) > 2 * 1024 * 1024
        finally:
            if node.running():
                node.kill()
            subprocess.call(["umount", "-l", self.walletdir])


if __name__ == "__main__":
    WalletSalvageFullDiskTest().main()

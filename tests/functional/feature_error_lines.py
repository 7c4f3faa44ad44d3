#!/usr/bin/env python3
"""The node's error and warning lines carry their kind once ("Error: ...",
never "Error: Error: ..."), and a shutdown whose wallet writes fail on a full
disk ends with a clean error line and exit code 0, not an exception report.

Each path below shows a message whose own text begins with its kind: the
salvage of a damaged wallet file (a warning), too little disk space at
start-up and a failed encryption on a full disk (errors). The last two need a
small tmpfs, so they run as root only."""

import os
import subprocess
import sys

from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import assert_equal, fill_file_system

SALVAGED = "Warning: Wallet file corrupt, data salvaged! Original wallet.dat saved as "
LOW_SPACE = "Error: Disk space is low!"
NOT_ENCRYPTED = "Error: Wallet encryption failed. The wallet file was left unencrypted and the program shuts down now."
SHUTDOWN_FAILED = ("Error: Some data could not be written while shutting down (The wallet file wallet.dat could not "
                   "be written: the disk may be full or not writable). The disk may be full or not writable; see "
                   "debug.log for details.")
# Free room left on the wallet's file system: enough to begin an
# encryption, too little to finish it or the shutdown's writes after it.
ROOM = 300 * 1024


def lines_with(text, start):
    return [line for line in text.splitlines() if line.startswith(start)]


class ErrorLinesTest(FunctionalTest):
    def set_test_params(self):
        self.mounts = []

    def setup_nodes(self):
        pass

    def mount(self, path, size):
        os.makedirs(path, exist_ok=True)
        if subprocess.call(["mount", "-t", "tmpfs", "-o", "size=%s" % size, "tmpfs", path]) != 0:
            raise AssertionError("cannot mount a tmpfs on %s" % path)
        self.mounts.append(path)

    def unmount(self, path):
        subprocess.call(["umount", "-l", path])
        self.mounts.remove(path)

    def check_kinds_once(self, node):
        for text in (node.stderr_text(), node.debug_log()):
            for doubled in ("Error: Error:", "Warning: Warning:"):
                assert doubled not in text, (doubled, text[-3000:])
        assert "EXCEPTION" not in node.stderr_text(), node.stderr_text()

    def run_test(self):
        try:
            self.salvaged_wallet()
            if os.geteuid() != 0:
                sys.stderr.write("the full disks were not tried: a tmpfs needs root\n")
                return
            self.low_disk_space()
            self.encryption_on_a_full_disk()
        finally:
            for node in self.nodes:
                if node.running():
                    node.kill()
            for path in list(self.mounts):
                self.unmount(path)

    def salvaged_wallet(self):
        node = self.add_node()
        node.start()
        node.wait_for_rpc()
        assert_equal(node.stop(), 0)
        # One damaged page of the key pool: the rest is salvaged.
        with open(os.path.join(node.datadir, "regtest", "wallets", "wallet.dat"), "r+b") as f:
            f.seek(6 * 4096 + 20)
            f.write(b"\xee" * 64)
        node.start()
        node.wait_for_rpc()
        assert_equal(node.stop(), 0)
        assert_equal(len(lines_with(node.stderr_text(), SALVAGED)), 1)
        self.check_kinds_once(node)

    def low_disk_space(self):
        node = self.add_node()
        # Below the 50 MB the node wants free.
        self.mount(node.datadir, "40m")
        node.assert_start_fails([], LOW_SPACE)
        assert_equal(lines_with(node.stderr_text(), "Error: "), [LOW_SPACE])
        self.check_kinds_once(node)
        self.unmount(node.datadir)

    def encryption_on_a_full_disk(self):
        # Whether the shutdown's own writes meet the full disk too depends on
        # the file's state as the encryption leaves it: a few tries.
        for attempt in range(5):
            node = self.add_node()
            walletdir = os.path.join(node.datadir, "walletdir")
            self.mount(walletdir, "16m")
            node.start(["-walletdir=" + walletdir])
            node.wait_for_rpc()
            fill_file_system(walletdir, ROOM)
            try:
                node.encryptwallet("passphrase")
                raise AssertionError("the encryption on a full disk answered success")
            except RPCError as e:
                assert_equal((e.code, e.message), (-16, "Error: Failed to encrypt the wallet."))
            assert_equal(node.wait_for_exit(120), 0)
            err = node.stderr_text()
            self.check_kinds_once(node)
            assert_equal(lines_with(err, NOT_ENCRYPTED), [NOT_ENCRYPTED])
            assert "Shutdown: done" in node.debug_log()
            self.unmount(walletdir)
            if SHUTDOWN_FAILED in err:
                assert_equal(lines_with(err, "Error: "), [NOT_ENCRYPTED, SHUTDOWN_FAILED])
                return
        raise AssertionError("no try met a failing write in the shutdown")


if __name__ == "__main__":
    ErrorLinesTest().main()

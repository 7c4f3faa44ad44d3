#!/usr/bin/env python3
"""On a full disk under -walletdir, the calls that need a new key
(getnewaddress, sendtoaddress for its change, keypoolrefill) answer that the
wallet file could not be written and why that may be, naming no function of
the program. So do the calls that write the wallet (those and
getrawchangeaddress, setaccount) when the idle wallet file was flushed and
closed and cannot be opened for writing again (the file behind a read-only
mount). The wallet directory is a small tmpfs, so the test runs as root
only."""

import os
import subprocess

from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import assert_equal, fill_file_system, wait_until

FULL = "The wallet file wallet.dat could not be written: the disk may be full or not writable"
# Names of the program's functions, which an answer has no business showing.
INTERNAL = ("TopUpKeyPool", "DeriveNewChildKey", "GenerateNewKey", "SetHDChain", "GenerateNewHDMasterKey")
PAYEE = "mipcBbFg9gMiCh81Kj8tqqdgoZub1ZJRfn"
UNWRITTEN = "Error: Some data could not be written while shutting down"


class WalletFullDiskTest(FunctionalTest):
    def setup_nodes(self):
        if os.geteuid() != 0:
            self.skip("mounting a small file system for the wallet directory needs root")
        self.walletdir = os.path.join(self.tmpdir, "walletdir")
        os.makedirs(self.walletdir)
        if subprocess.call(["mount", "-t", "tmpfs", "-o", "size=32m", "tmpfs", self.walletdir]) != 0:
            self.skip("cannot mount a tmpfs here")
        node = self.nodes[0]
        node.extra_args = ["-walletdir=" + self.walletdir, "-keypool=10", "-debug=db"]
        try:
            node.start()
            node.wait_for_rpc()
        except BaseException:
            node.kill()
            subprocess.call(["umount", "-l", self.walletdir])
            raise

    def answer(self, node, method, *args):
        try:
            return ("result", node.rpc(method, *args))
        except RPCError as e:
            for name in INTERNAL:
                assert name not in e.message, (method, e.message)
            return ("error", e.code, e.message)

    def run_test(self):
        node = self.nodes[0]
        try:
            node.generate(101)
            self.calls_that_open_the_file_again(node, node.getnewaddress())
            fill_file_system(self.walletdir)
            # The pool's keys are handed out until one must be made.
            for _ in range(12):
                outcome = self.answer(node, "getnewaddress")
                if outcome[0] == "error":
                    break
            assert_equal(outcome, ("error", -1, FULL))
            assert_equal(self.answer(node, "getnewaddress"), ("error", -1, FULL))
            assert_equal(self.answer(node, "keypoolrefill", 100), ("error", -1, FULL))
            assert_equal(self.answer(node, "sendtoaddress", PAYEE, 1), ("error", -1, FULL))
            # The stop on the full disk may not write everything: it says so.
            node.expect_exit(2)
            code = node.stop()
            assert_equal(code, 2 if UNWRITTEN in node.stderr_text() else 0)
        finally:
            if node.running():
                node.kill()
            subprocess.call(["umount", "-l", self.walletdir])

    def calls_that_open_the_file_again(self, node, address):
        # A change, then the idle flush that closes the file: each call must open it again.
        seen = len(node.debug_log())
        node.setaccount(address, "before")
        wait_until(lambda: "Flushed wallet.dat" in node.debug_log()[seen:], timeout=60)
        path = os.path.join(self.walletdir, "wallet.dat")
        subprocess.check_call(["mount", "--bind", path, path])
        try:
            subprocess.check_call(["mount", "-o", "remount,ro,bind", path])
            calls = [
                ("getnewaddress",),
                ("getrawchangeaddress",),
                ("keypoolrefill", 100),
                ("sendtoaddress", PAYEE, 1),
                ("setaccount", address, "after"),
            ]
            # Each more than once: the first failed open must not change the answer of the next.
            for _ in range(2):
                for call in calls:
                    assert_equal((call[0],) + self.answer(node, *call), (call[0], "error", -1, FULL))
        finally:
            subprocess.call(["umount", "-l", path])
        # Writable again, the same calls work.
        node.setaccount(address, "after")
        assert_equal(node.getaccount(address), "after")

if __name__ == "__main__":
    WalletFullDiskTest().main()

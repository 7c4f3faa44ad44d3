#!/usr/bin/env python3
"""walletpassphrasechange with the right old passphrase on a full wallet
disk (a small tmpfs, filled up) answers the wallet file's error, never
"The wallet passphrase entered was incorrect."; the old passphrase still
unlocks the wallet at once and, once there is room again, after a restart,
and the new one does not."""

import os

from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import assert_equal

FULL = "The wallet file wallet.dat could not be written: the disk may be full or not writable"
UNWRITTEN = "Error: Some data could not be written while shutting down"


def fill(path):
    """Writes to path until the disk is full."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT, 0o600)
    try:
        while True:
            os.write(fd, b"\0" * 4096)
    except OSError:
        pass
    finally:
        os.close(fd)


class WalletRefusedPassphraseTest(FunctionalTest):
    def setup_nodes(self):
        self.mount = self.mount_tmpfs("wallets", "size=8m,mode=0700")

    def unlocks(self, node, passphrase):
        try:
            node.walletpassphrase(passphrase, 60)
        except RPCError as e:
            assert_equal(e.code, -14)
            return False
        node.walletlock()
        return True

    def run_test(self):
        node = self.nodes[0]
        args = ["-walletdir=" + self.mount, "-keypool=10"]
        node.start(args)
        node.wait_for_rpc()
        node.encryptwallet("pw")
        assert_equal(node.wait_for_exit(120), 0)
        node.start(args)
        node.wait_for_rpc()

        filler = os.path.join(self.mount, "filler")
        fill(filler)
        # Changes go on while the log's last page has room; the first one the
        # disk refuses answers the wallet file's error.
        current = "pw"
        refused = None
        for i in range(1, 1000):
            try:
                node.walletpassphrasechange(current, "p%d" % i)
                current = "p%d" % i
            except RPCError as e:
                assert_equal((e.code, e.message), (-1, FULL))
                refused = "p%d" % i
                break
        assert refused is not None, "every change was taken on a full disk"
        # Again: the first refusal must not change the next answer.
        try:
            node.walletpassphrasechange(current, refused)
            raise AssertionError("walletpassphrasechange succeeded on a full disk")
        except RPCError as e:
            assert_equal((e.code, e.message), (-1, FULL))
        assert self.unlocks(node, current)
        assert not self.unlocks(node, refused)
        # A wrong old passphrase is still called so.
        try:
            node.walletpassphrasechange("wrong", "other")
            raise AssertionError("walletpassphrasechange took a wrong passphrase")
        except RPCError as e:
            assert_equal(e.code, -14)

        node.expect_exit(2)
        code = node.stop()
        assert_equal(code, 2 if UNWRITTEN in node.stderr_text() else 0)
        os.remove(filler)
        node.start(args)
        node.wait_for_rpc()
        assert self.unlocks(node, current)
        assert not self.unlocks(node, refused)
        # With room again the change is made.
        node.walletpassphrasechange(current, refused)
        assert self.unlocks(node, refused)

if __name__ == "__main__":
    WalletRefusedPassphraseTest().main()

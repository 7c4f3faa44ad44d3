#!/usr/bin/env python3
"""Wallet encryption through the command line of a running node:
encryptwallet stops the node, which starts again with a locked wallet;
walletpassphrase opens it only with the right passphrase, caps the timeout
and is replaced by a later unlock; the relock timer closes it again;
walletpassphrasechange refuses a new passphrase with a NUL and, after a
restart, the old passphrase no longer opens the wallet and the new one does."""

import time

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, assert_raises_rpc_error, wait_until

MAX_UNLOCK = 100000000


class WalletEncryptionTest(FunctionalTest):
    def run_test(self):
        node = self.nodes[0]
        info = node.getwalletinfo()
        assert "unlocked_until" not in info
        address = node.getnewaddress("", "legacy")
        for command, args in (("walletpassphrase", ["x", 10]), ("walletpassphrasechange", ["x", "y"]),
                              ("walletlock", [])):
            assert_raises_rpc_error(-15, "unencrypted wallet, but %s was called" % command, node.rpc, command, *args)
        assert_raises_rpc_error(-1, "encryptwallet <passphrase>", node.encryptwallet, "")
        assert_raises_rpc_error(-8, "NUL", node.encryptwallet, "first\u0000tail")
        assert "unlocked_until" not in node.getwalletinfo()

        reply = node.encryptwallet("first")
        assert reply.startswith("wallet encrypted; Yeltcoin server stopping")
        assert_equal(node.wait_for_exit(60), 0)

        node.start()
        node.wait_for_rpc()
        assert_equal(node.getwalletinfo()["unlocked_until"], 0)
        assert_raises_rpc_error(-15, "encrypted wallet, but encryptwallet was called", node.encryptwallet, "again")
        assert_raises_rpc_error(-13, "walletpassphrase", node.signmessage, address, "hello")
        assert_raises_rpc_error(-14, "passphrase entered was incorrect", node.walletpassphrase, "wrong", 10)
        assert_raises_rpc_error(-8, "Timeout cannot be negative.", node.walletpassphrase, "first", -1)
        assert_equal(node.getwalletinfo()["unlocked_until"], 0)

        # The cap: a timeout of 200000000 unlocks for 100000000 seconds.
        before = int(time.time())
        node.walletpassphrase("first", 2 * MAX_UNLOCK)
        until = node.getwalletinfo()["unlocked_until"]
        assert before + MAX_UNLOCK <= until <= int(time.time()) + MAX_UNLOCK, until
        assert node.signmessage(address, "hello")
        node.walletlock()
        assert_equal(node.getwalletinfo()["unlocked_until"], 0)

        # Two unlocks: the later timer alone counts, so the 1-second one never locks.
        node.walletpassphrase("first", 1)
        node.walletpassphrase("first", 600)
        time.sleep(2.5)
        assert node.getwalletinfo()["unlocked_until"] > time.time() + 500
        assert node.signmessage(address, "still open")
        # Timeout 0: the timer locks the wallet as soon as it runs.
        node.walletpassphrase("first", 0)
        wait_until(lambda: node.getwalletinfo()["unlocked_until"] == 0, timeout=10)
        assert_raises_rpc_error(-13, "walletpassphrase", node.signmessage, address, "closed")

        # A new passphrase may not hold a NUL; the old one then still works.
        assert_raises_rpc_error(-8, "NUL", node.walletpassphrasechange, "first", "second\u0000tail")
        # A wrong old passphrase leaves the wallet locked, with no unlock time.
        node.walletpassphrase("first", 600)
        assert_raises_rpc_error(-14, "passphrase entered was incorrect", node.walletpassphrasechange, "wrong", "x")
        assert_equal(node.getwalletinfo()["unlocked_until"], 0)
        assert_raises_rpc_error(-13, "walletpassphrase", node.signmessage, address, "closed")
        node.walletpassphrasechange("first", "second")
        assert_equal(node.getwalletinfo()["unlocked_until"], 0)

        assert_equal(node.stop(), 0)
        node.start()
        node.wait_for_rpc()
        assert_equal(node.getwalletinfo()["unlocked_until"], 0)
        assert_raises_rpc_error(-14, "passphrase entered was incorrect", node.walletpassphrase, "first", 60)
        node.walletpassphrase("second", 60)
        assert node.getwalletinfo()["unlocked_until"] > time.time()
        assert node.signmessage(address, "reopened")


if __name__ == "__main__":
    WalletEncryptionTest().main()

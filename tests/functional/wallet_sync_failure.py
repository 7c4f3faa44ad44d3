#!/usr/bin/env python3
"""A write-out of the wallet's log whose sync fails after the library took
the write (a failing disk, a network volume: every fdatasync and fsync of the
running node made to fail with EIO through strace): the call is answered
with the wallet file's "could not confirm a write" and what to check after
the restart, never with an outcome that the restart may contradict ("not
sent", "incorrect", "left unencrypted"); the wallet writes nothing more, the
stop exits 2 and says so, and after the restart what the answer told to
check holds."""

import os
import shutil
import signal
import subprocess

from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import assert_equal, wait_until

UNCONFIRMED = "The wallet file wallet.dat could not confirm a write"
UNWRITTEN = "Error: Some data could not be written while shutting down ("
PAYEE = "mipcBbFg9gMiCh81Kj8tqqdgoZub1ZJRfn"
PAYMENT_CHECK = "check with listtransactions whether the payment exists before paying again."


class FailingSyncs:
    """strace on every thread of the node: each fdatasync and fsync of the
    wallet's database logs fails with EIO until the block ends (the node's
    other files sync as usual, so that only the wallet meets the failure)."""

    def __init__(self, test, node):
        self.test = test
        self.pid = node.process.pid
        self.errors = os.path.join(test.tmpdir, "strace-%d.err" % self.pid)
        env = os.path.join(node.datadir, "regtest", "wallets", "database", "env.wallet.dat")
        self.logs = [os.path.realpath(os.path.join(env, name)) for name in os.listdir(env) if name.startswith("log.")]
        assert self.logs, os.listdir(env)

    def __enter__(self):
        self.err = open(self.errors, "w")
        args = ["strace", "-f", "-p", str(self.pid), "-e", "trace=fdatasync,fsync", "-e",
                "inject=fdatasync,fsync:error=EIO", "-o", os.devnull]
        for log in self.logs:
            args += ["-P", log]
        self.proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=self.err)

        def attached():
            with open(self.errors) as f:
                text = f.read()
            if self.proc.poll() is not None:
                if "Operation not permitted" in text:
                    self.test.skip("strace cannot attach to the node here: " + text.strip())
                raise AssertionError("strace ended: " + text)
            # Printed once every thread is attached.
            return " attached" in text
        wait_until(attached, timeout=120)
        return self

    def __exit__(self, *exc):
        # strace detaches from every thread on SIGINT.
        self.proc.send_signal(signal.SIGINT)
        self.proc.wait(timeout=60)
        self.err.close()
        return False


class WalletSyncFailureTest(FunctionalTest):
    def setup_nodes(self):
        if shutil.which("strace") is None:
            self.skip("strace is not installed")
        node = self.nodes[0]
        node.extra_args = ["-keypool=10"]
        node.start()
        node.wait_for_rpc()

    def error_of(self, node, method, *args):
        try:
            node.rpc(method, *args)
        except RPCError as e:
            return e.code, e.message
        raise AssertionError("%s was answered while the wallet file could not confirm a write" % method)

    def stop_unwritten(self, node):
        node.expect_exit(2)
        assert_equal(node.stop(), 2)
        assert UNWRITTEN in node.stderr_text(), node.stderr_text()

    def restart(self, node):
        node.start()
        node.wait_for_rpc()

    def run_test(self):
        node = self.nodes[0]
        node.generate(101)
        self.payment(node)
        self.registration(node)
        self.passphrase_change(node)
        self.encryption(self.add_node(["-keypool=10"]))

    def payment(self, node):
        with FailingSyncs(self, node):
            code, message = self.error_of(node, "sendtoaddress", PAYEE, 1)
        assert_equal(code, -1)
        assert message.startswith(UNCONFIRMED), message
        assert message.endswith(PAYMENT_CHECK), message
        # Syncs work again, but the wallet takes no write until the restart,
        # and its refusals say why.
        for call in (("getnewaddress",), ("sendtoaddress", PAYEE, 2), ("keypoolrefill", 20)):
            code, message = self.error_of(node, *call)
            assert_equal(code, -1)
            assert message.startswith(UNCONFIRMED), (call, message)
        self.stop_unwritten(node)

        self.restart(node)
        # The check the answer named tells whether the payment was made, and
        # the chain agrees with it.
        sent = [tx["txid"] for tx in node.listtransactions("*", 100) if tx["category"] == "send"]
        assert len(sent) <= 1, sent
        node.generate(1)
        for txid in sent:
            assert_equal(node.gettransaction(txid)["confirmations"], 1)
        assert_equal(node.getrawmempool(), [])
        # The wallet writes again after the restart.
        node.getnewaddress()

    def registration(self, node):
        sent_before = len([tx for tx in node.listtransactions("*", 100) if tx["category"] == "send"])
        with FailingSyncs(self, node):
            code, message = self.error_of(node, "yelt_create", "shop")
        # The same answer as a payment's, whichever of the registration's writes met the failure.
        assert_equal(code, -1)
        assert message.startswith(UNCONFIRMED) and message.endswith(PAYMENT_CHECK), message
        self.stop_unwritten(node)

        self.restart(node)
        sent = [tx["txid"] for tx in node.listtransactions("*", 100) if tx["category"] == "send"]
        assert len(sent) <= sent_before + 1, sent
        node.generate(1)
        for txid in sent:
            assert node.gettransaction(txid)["confirmations"] >= 1
        assert_equal(node.getrawmempool(), [])

    def passphrase_change(self, node):
        code, message = None, None
        node.encryptwallet("pw")
        node.wait_for_exit(120)
        self.restart(node)
        with FailingSyncs(self, node):
            code, message = self.error_of(node, "walletpassphrasechange", "pw", "new")
        # The old passphrase was right: never "incorrect".
        assert_equal(code, -1)
        assert message.startswith(UNCONFIRMED), message
        assert "unlock the wallet with the new passphrase, and with the old one if the new one does not unlock it" \
            in message, message
        self.stop_unwritten(node)

        self.restart(node)
        unlocks = []
        for passphrase in ("new", "pw"):
            try:
                node.walletpassphrase(passphrase, 60)
                unlocks.append(passphrase)
                node.walletlock()
            except RPCError as e:
                assert_equal(e.code, -14)
        # Exactly one of the two opens the wallet, as the answer said to try.
        assert_equal(len(unlocks), 1)

    def encryption(self, node):
        self.restart(node)
        with FailingSyncs(self, node):
            code, message = self.error_of(node, "encryptwallet", "pw")
        # The file may hold the encrypted keys: never "left unencrypted".
        assert_equal(code, -16)
        assert message.startswith("Error: " + UNCONFIRMED), message
        assert "check with getwalletinfo whether the wallet is encrypted; if it is, the new passphrase unlocks it" \
            in message, message
        node.expect_exit(2)
        assert_equal(node.wait_for_exit(120), 2)
        assert UNWRITTEN in node.stderr_text(), node.stderr_text()

        self.restart(node)
        if "unlocked_until" in node.getwalletinfo():
            node.walletpassphrase("pw", 60)
        node.getnewaddress()


if __name__ == "__main__":
    WalletSyncFailureTest().main()

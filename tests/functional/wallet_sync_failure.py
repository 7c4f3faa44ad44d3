#!/usr/bin/env python3
"""A write-out of the wallet's log whose sync fails after the library took
the write (a failing disk, a network or thin volume: every fdatasync and
fsync of the running node made to fail through strace, with EIO and with the
"no room" errors such volumes may report once they took the bytes): the call
is answered with the wallet file's "could not confirm a write" and what to
check after the restart, never with an outcome that the restart may
contradict ("not sent", "incorrect", "left unencrypted", "it is as it was");
the wallet writes nothing more, the stop exits 2 and says so, and after the
restart what the answer told to check holds. Where the bytes are decides,
not the error's name."""

import os
import random
import re
import shutil

from test_framework.dbpages import ckey_secrets
from test_framework.failing_syncs import FailingSyncs
from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import assert_equal

UNCONFIRMED = "The wallet file wallet.dat could not confirm a write"
UNWRITTEN = "Error: Some data could not be written while shutting down ("
PAYEE = "mipcBbFg9gMiCh81Kj8tqqdgoZub1ZJRfn"
PAYMENT_CHECK = "check with listtransactions whether the payment exists before paying again."
DAMAGED = "Error: The wallet file is damaged: the passphrase is right"
# What the failing syncs report: an I/O error, and no room or no quota
# after the write went in.
SYNC_ERRORS = ("EIO", "ENOSPC", "EDQUOT")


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
        for error in SYNC_ERRORS:
            if error == SYNC_ERRORS[0]:
                node = self.nodes[0]
            else:
                node = self.add_node(["-keypool=10"])
                self.restart(node)
            node.generate(101)
            self.payment(node, error)
            self.registration(node, error)
            passphrase = self.passphrase_change(node, error)
            self.removal(node, error, passphrase)
            self.encryption(self.add_node(["-keypool=10"]), error)

    def payment(self, node, error):
        with FailingSyncs(self, node, error):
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

    def registration(self, node, error):
        sent_before = len([tx for tx in node.listtransactions("*", 100) if tx["category"] == "send"])
        with FailingSyncs(self, node, error):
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

    def passphrase_change(self, node, error):
        code, message = None, None
        node.encryptwallet("pw")
        node.wait_for_exit(120)
        self.restart(node)
        with FailingSyncs(self, node, error):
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
        return unlocks[0]

    def removal(self, node, error, passphrase):
        # One encrypted key whose secret no longer decrypts.
        assert_equal(node.stop(), 0)
        wallets = os.path.join(node.datadir, "regtest", "wallets")
        wallet_file = os.path.join(wallets, "wallet.dat")
        with open(wallet_file, "rb") as f:
            data = bytearray(f.read())
        secrets = ckey_secrets(bytes(data))
        rng = random.Random(len(data))
        at, _ = secrets[rng.randrange(len(secrets))]
        data[at + 16:at + 32] = bytes(rng.randrange(256) for _ in range(16))
        with open(wallet_file, "wb") as f:
            f.write(data)
        self.restart(node)
        # A backup first leaves the file standing alone, so that the removal's
        # own copy of it needs no sync and the failure meets the removal.
        node.backupwallet(os.path.join(self.tmpdir, "before-removal-%s.dat" % error))

        with FailingSyncs(self, node, error):
            code, message = self.error_of(node, "removedamagedkeys", passphrase)
        # The file may have let the key go: never "it is as it was".
        assert_equal(code, -4)
        assert message.startswith("Error: " + UNCONFIRMED), message
        assert "check with walletpassphrase whether the wallet unlocks: if it does, the keys that do not decrypt " \
            "are gone" in message, message
        self.stop_unwritten(node)

        self.restart(node)
        try:
            node.walletpassphrase(passphrase, 60)
        except RPCError as e:
            # As it was: the key is still there, and the wallet still says so.
            assert_equal(e.code, -4)
            assert e.message.startswith(DAMAGED), e.message
        else:
            # Unlocked: the key that did not decrypt is gone, as the answer said it then is.
            node.walletlock()
        # The copy of the file as it was, where the answer names one, is kept beside it.
        named = re.search(r"\(the file as it was is (\S+)\)", message)
        if named:
            assert os.path.isfile(os.path.join(wallets, named.group(1))), (named.group(1), os.listdir(wallets))

    def encryption(self, node, error):
        self.restart(node)
        with FailingSyncs(self, node, error):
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

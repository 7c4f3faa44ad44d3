#!/usr/bin/env python3
"""A wallet killed in the last steps of encryptwallet (after its commit,
while the new keys are made and before its rewrite ends), its wallet.dat
copied alone into a fresh data directory, as a user restoring a crashed
machine's file does. The copy owes the rewrite that ends the encryption,
its freed pages still hold the keys from before, and the kill may have
torn it. A plain start (the automatic recovery) and a -salvagewallet start
follow one rule: each leads to a wallet that loads and, when the copy
holds the encryption, unlocks with its passphrase, and then no file of the wallet directory
holds one of the wallet's secrets in the clear but the original a salvage
keeps as the only copy of unencrypted keys it left out and no kept
encrypted key replaces: the warning says that original holds unencrypted
keys, and it holds keys the wallet lacks. Every key from before the
encryption whose secret the copy holds in the clear is in the wallet, as a
restart finds it, or in an original the start kept and said to keep safe. A kill may also come before the cache wrote the
page of the new master key while pages of the encrypted keys were written:
no passphrase decrypts such a copy's keys, so both starts refuse it and
leave it as it was, to be restored from a backup."""

import os
import re
import shutil
import threading
import time

from test_framework.dbpages import record_key
from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import assert_equal, wait_until
from test_framework.wallet_secrets import dumped_keys, files_holding

PASSPHRASE = "torn copy"
KEYPOOL = 2000
# When the kills come, as shares of the time a whole encryption takes on
# this machine now: its commit comes in the first third, then the new key
# pool (most of the time) and the rewrite. A kill that comes before the
# commit leaves a copy that holds none of the encryption.
KILL_SHARES = [0.45, 0.6, 0.75, 0.9]
NO_MASTER_KEY = "Its master key is damaged or missing"
HOLDS_PLAIN_KEYS = "The original holds unencrypted keys that the salvaged wallet lacks"
ONLY_COPY = "The original may hold keys that the salvaged wallet lacks, some of them unencrypted"


class EncryptCall:
    def __init__(self, node):
        self.thread = threading.Thread(target=self.run, args=(node,), daemon=True)
        self.thread.start()

    def run(self, node):
        try:
            node.encryptwallet(PASSPHRASE)
        except Exception:
            pass


class WalletCopiedTornEncryptionTest(FunctionalTest):
    num_nodes = 2

    def setup_nodes(self):
        pass

    def start_copy(self, node, torn, args):
        """The torn copy alone in a fresh data directory, started until its
        wallet loads (True) or its start refuses a copy that holds no
        master key (False): a salvage that says to start again is started
        again."""
        wallets = os.path.join(node.datadir, "regtest", "wallets")
        shutil.rmtree(os.path.join(node.datadir, "regtest"), ignore_errors=True)
        os.makedirs(wallets)
        with open(os.path.join(wallets, "wallet.dat"), "wb") as f:
            f.write(torn)
        node.start(["-keypool=%d" % KEYPOOL] + args)
        wait_until(lambda: "Yeltcoin node ready" in node.stdout_text() or not node.running(), timeout=240)
        said = node.stderr_text()
        if not node.running():
            node.expect_exit(1)
            assert_equal(node.wait_for_exit(30), 1)
            if NO_MASTER_KEY in said:
                # Not even the bytes of a master key record are in the copy.
                assert record_key("mkey") not in torn, said
                with open(os.path.join(wallets, "wallet.dat"), "rb") as f:
                    assert f.read() == torn, said
                return wallets, said, False
            assert "Start again" in said or "start again" in said, said
            node.start(["-keypool=%d" % KEYPOOL])
        node.wait_for_rpc()
        return wallets, said, True

    def encrypt_and_kill(self, node, wallets, template, after):
        """encryptwallet on a fresh copy of the template, killed that many
        seconds after the call (None: to its end); the seconds it took."""
        shutil.rmtree(wallets)
        os.makedirs(wallets)
        shutil.copyfile(template, os.path.join(wallets, "wallet.dat"))
        node.start(["-keypool=%d" % KEYPOOL])
        node.wait_for_rpc()
        started = time.monotonic()
        call = EncryptCall(node)
        if after is None:
            call.thread.join(300)
            node.expect_exit(0)
            assert_equal(node.wait_for_exit(120), 0)
            return time.monotonic() - started
        time.sleep(max(0.0, started + after - time.monotonic()))
        node.kill()
        call.thread.join(30)
        return after

    def run_test(self):
        source, copy = self.nodes
        source.start(["-keypool=%d" % KEYPOOL])
        source.wait_for_rpc()
        for i in range(20):
            source.getnewaddress("label %d" % i)
        secrets = [k[2] for k in dumped_keys(source, os.path.join(self.tmpdir, "keys.txt"))]
        assert_equal(source.stop(), 0)
        source_wallets = os.path.join(source.datadir, "regtest", "wallets")
        template = os.path.join(self.tmpdir, "template.dat")
        shutil.copyfile(os.path.join(source_wallets, "wallet.dat"), template)

        # A whole encryption first, for its time.
        whole = self.encrypt_and_kill(source, source_wallets, template, None)
        salvaged = 0
        for share in KILL_SHARES:
            moment = "%.1f s of %.1f s" % (share * whole, whole)
            self.encrypt_and_kill(source, source_wallets, template, share * whole)
            with open(os.path.join(source_wallets, "wallet.dat"), "rb") as f:
                torn = f.read()

            for args in ([], ["-salvagewallet"]):
                trace = (moment, args)
                wallets, said, loaded = self.start_copy(copy, torn, args)
                if not loaded:
                    print("%s, %s: refused, no master key" % (moment, args or "plain start"))
                    continue
                try:
                    copy.walletpassphrase(PASSPHRASE, 600)
                    encrypted = True
                except RPCError as e:
                    # The copy holds none of the encryption: the kill came
                    # before the cache wrote a page of it.
                    assert_equal((trace, e.code), (trace, -15))
                    encrypted = False
                after = {k[2] for k in dumped_keys(copy, os.path.join(self.tmpdir, "after.txt"))}
                kept = len(after)
                assert_equal(copy.stop(), 0)
                salvaged += "Salvage(aggressive) found" in copy.debug_log()
                # What the start answered is what the file holds: a restart
                # dumps the same keys.
                copy.start(["-keypool=%d" % KEYPOOL])
                copy.wait_for_rpc()
                if encrypted:
                    copy.walletpassphrase(PASSPHRASE, 600)
                assert_equal((trace, {k[2] for k in dumped_keys(copy, os.path.join(self.tmpdir, "again.txt"))}),
                             (trace, after))
                assert_equal(copy.stop(), 0)
                # No key from before whose secret the copy holds in the clear
                # is lost with it: each one the wallet lacks is in an
                # original the start kept and said to keep safe.
                lacking = [s for s in secrets if s not in after]
                in_copy = [s for s in lacking if s in torn]
                if in_copy:
                    assert ONLY_COPY in said or HOLDS_PLAIN_KEYS in said, (trace, len(in_copy), said)
                    originals = b""
                    for name in os.listdir(wallets):
                        if re.fullmatch(r"wallet\.dat\.\d+\.bak", name):
                            with open(os.path.join(wallets, name), "rb") as f:
                                originals += f.read()
                    unkept = [s for s in in_copy if s not in originals]
                    assert_equal((trace, len(in_copy), len(unkept)), (trace, len(in_copy), 0))
                if encrypted:
                    # The salvage's originals and the logs included: only an
                    # original kept as the one copy of keys the wallet lacks
                    # holds secrets in the clear, and the warning says so:
                    # that it holds such keys, or that it may, where the file
                    # named keys the salvaged wallet lacks.
                    holding = files_holding(wallets, secrets, set())
                    if holding:
                        assert HOLDS_PLAIN_KEYS in said or ONLY_COPY in said, (trace, said)
                        assert all(re.fullmatch(r"wallet\.dat\.\d+\.bak", os.path.basename(p)) for p in holding), \
                            (trace, holding)
                        if ONLY_COPY not in said:
                            # It was kept for keys the wallet lacks.
                            assert_equal((trace, files_holding(wallets, lacking, set()) != {}), (trace, True))
                print("%s, %s: %s, %d keys%s" % (moment, args or "plain start", "encrypted" if encrypted else
                                                 "not encrypted", kept, ", salvaged" if "Salvage(aggressive) found" in copy.debug_log() else ""))
        print("%d starts salvaged a torn copy" % salvaged)


if __name__ == "__main__":
    WalletCopiedTornEncryptionTest().main()

#!/usr/bin/env python3
"""A wallet file copied without its database logs, as a user restoring a
crashed machine's wallet.dat into a fresh install does: the node is killed
in ordinary use (idle, during a getnewaddress stream, inside keypoolrefill;
without the periodic flush, so the file never stood alone) and only its
wallet.dat is started in a fresh data directory. The file is
sound, only written with logs that are not there: it opens with every key,
label, transaction and handed-out address it held, and when its pages need
the logs, its original bytes are kept in the backup the warning names (a file the kill tore inside keypoolrefill
is salvaged after that, and keeps every key, label and transaction made
before the refill that the torn file still lists)."""

import glob
import os
import re
import shutil
import threading

from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import assert_equal, wait_until
from test_framework.dbpages import listed_records, record_key
from test_framework.wallet_secrets import wallet_records, wif_secret


def log_bytes(walletdir):
    return sum(os.path.getsize(p) for p in glob.glob(os.path.join(walletdir, "database", "env.wallet.dat", "log.*")))


def file_bytes(walletdir):
    with open(os.path.join(walletdir, "wallet.dat"), "rb") as f:
        return f.read()


class Calls:
    """A call repeated on a thread of its own until the node goes away."""

    def __init__(self, node, method, *args, once=False):
        self.answered = []
        self.thread = threading.Thread(target=self.run, args=(node, method, args, once), daemon=True)
        self.thread.start()

    def run(self, node, method, args, once):
        while True:
            try:
                self.answered.append(node.rpc(method, *args))
            except (RPCError, OSError, Exception):
                return
            if once:
                return


class WalletCopiedAfterKillTest(FunctionalTest):
    num_nodes = 2
    cheap_pow = True

    # Without the periodic flush the file never stands alone while the node
    # runs, whenever the kill comes.
    SOURCE_ARGS = ["-keypool=200", "-flushwallet=0"]

    def setup_nodes(self):
        self.nodes[0].start(self.SOURCE_ARGS)
        self.nodes[0].wait_for_rpc()

    def run_test(self):
        source, fresh = self.nodes
        walletdir = os.path.join(source.datadir, "regtest", "wallets")
        source.generate(101)
        self.labels = {}
        for i in range(20):
            address = source.getnewaddress("label %d" % i)
            self.labels[address] = "label %d" % i
            if i % 2 == 0:
                source.sendtoaddress(address, 1 + i)
        source.generate(1)
        for case in ("idle", "getnewaddress stream", "keypoolrefill"):
            before = self.state(source)
            handed = []
            if case == "idle":
                handed = [source.getnewaddress() for _ in range(5)]
            elif case == "getnewaddress stream":
                calls = Calls(source, "getnewaddress")
                wait_until(lambda: len(calls.answered) >= 30)
                handed = calls.answered
            else:
                start = log_bytes(walletdir)
                unwritten = file_bytes(walletdir)
                calls = Calls(source, "keypoolrefill", 4000, once=True)
                # The refill's pages reach the file only once the cache
                # gives them up, at no fixed point of the log: the kill waits
                # until the file holds some, so the copy needs the logs.
                wait_until(lambda: (log_bytes(walletdir) > start + (256 << 10)
                                    and file_bytes(walletdir) != unwritten) or calls.answered)
                assert not calls.answered, "keypoolrefill ended before the kill"
            source.kill()
            handed = list(handed)
            self.open_copy(case, fresh, os.path.join(walletdir, "wallet.dat"), before, handed)
            # The source replays its own logs and goes on.
            source.start(self.SOURCE_ARGS)
            source.wait_for_rpc()
            for address in handed:
                assert source.validateaddress(address)["ismine"], (case, address)

    def open_copy(self, case, node, original, before, handed):
        walletdir = os.path.join(node.datadir, "regtest", "wallets")
        shutil.rmtree(os.path.join(node.datadir, "regtest"), ignore_errors=True)
        os.makedirs(walletdir)
        copy = os.path.join(walletdir, "wallet.dat")
        shutil.copyfile(original, copy)
        with open(copy, "rb") as f:
            original_bytes = f.read()
        node.start()
        restarted = False
        try:
            node.wait_for_rpc()
        except Exception:
            # Where the dump of a torn file meets damage, the salvage says it
            # failed, keeps what it read in a new file and asks for a start
            # again: which pages the kill tore decides it, not the product.
            if case != "keypoolrefill" or node.running():
                raise
            node.expect_exit(1)
            node.wait_for_exit(60)
            stderr = node.stderr_text()
            assert "the salvage put every record it could read into a new wallet.dat" in stderr, stderr
            node.start()
            node.wait_for_rpc()
            restarted = True
        log = node.debug_log()
        kept = re.findall(r"it now stands alone as it was, and the original is kept as (wallet\.dat\.\d+\.bak)", log)
        # The copy needs the logs it lacks only when the cache wrote one of
        # its pages before the kill, which the machine's load decides; a
        # file none of whose pages was written since it last stood alone
        # opens as it is.
        assert len(kept) <= 1, (case, kept)
        if kept:
            with open(os.path.join(walletdir, kept[0]), "rb") as f:
                assert f.read() == original_bytes, case
        assert restarted or "the salvage put every record it could read" not in log, case
        if case != "keypoolrefill":
            # A sound file is not salvaged.
            assert "Salvage" not in log, (case, log[-3000:])
        after = self.state(node)
        missing = before["keys"] - after["keys"]
        lost_labels = {a for a, label in before["labels"].items() if after["labels"].get(a) != label}
        lost_txs = set(before["txs"]) - set(after["txs"])
        absent = 0
        if case == "keypoolrefill":
            # The refill splits pages all over the file, and a split moves
            # records to a page the cache may not have written before the
            # kill: such a record is in none of the torn file's pages, only
            # in the logs, and nothing can bring it back. Every one the torn
            # file lists must come back.
            listed = listed_records(original_bytes)
            key_values = [v or b"" for k, v in listed.items() if k.startswith(record_key("key"))]
            gone = {wif for wif in missing if not any(wif_secret(wif) in v for v in key_values)}
            gone_labels = {a for a in lost_labels if record_key("name", a) not in listed}
            gone_txs = {t for t in lost_txs if record_key("tx", bytes.fromhex(t)[::-1]) not in listed}
            # A transaction whose record is kept but which pays and spends
            # only keys the torn file lost is held, not listed.
            lost_txs = {t for t in lost_txs - gone_txs if not self.holds(node, t)}
            absent = len(gone) + len(gone_labels) + len(gone_txs)
            missing -= gone
            lost_labels -= gone_labels
            lost_txs -= gone_txs
        assert not missing, (case, len(missing), len(before["keys"]))
        assert not lost_labels, (case, sorted(lost_labels))
        assert not lost_txs, (case, sorted(lost_txs))
        for address in handed:
            assert address in after["addresses"], (case, address)
        print("%s: %s%s, %d of %d keys, %d labels, %d transactions, %d handed out%s" %
              (case, "salvaged" if "Salvage" in log else "stands alone" if kept else "opens as it is",
               " after a start again" if restarted else "", len(before["keys"] & after["keys"]),
               len(before["keys"]), len(after["labels"]), len(after["txs"]), len(handed),
               ", %d records only the logs held" % absent if absent else ""))
        assert_equal(node.stop(), 0)

    @staticmethod
    def holds(node, txid):
        try:
            return node.gettransaction(txid)["txid"] == txid
        except RPCError:
            return False

    def state(self, node):
        return wallet_records(node, os.path.join(self.tmpdir, "dump.txt"), self.labels)


if __name__ == "__main__":
    WalletCopiedAfterKillTest().main()

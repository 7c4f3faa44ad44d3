#!/usr/bin/env python3
"""A clean stop on a full disk keeps what the wallet answered. A wallet of a
few thousand keys, labels and transactions lies on a small tmpfs filled to
leave a little room, swept over many levels (the window in which the
checkpoint at the stop fails moves with the wallet's size and the machine's
speed): getnewaddress with a label until it fails, keypoolrefill (fails),
then stop. The stop that could not make the file stand alone keeps its logs,
says so in an "Error:" line and exits with code 2; the next start, with room
again, replays them, and every key, label, transaction and handed-out address
is there, each address handed out with the label it was answered with. Needs
root for the mount; skipped otherwise."""

import os
import shutil
import sys

from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import assert_equal, fill_file_system
from test_framework.wallet_runs import KEPT_AT_STOP
from test_framework.wallet_secrets import dumped_keys

# Bytes left free on the wallet's file system.
LEVELS = [0, 32 << 10, 96 << 10, 160 << 10, 224 << 10, 288 << 10, 352 << 10, 416 << 10, 640 << 10, 1 << 20]
POOL = 2000
LABELLED = 30
STREAM = 300


class WalletFullDiskStopTest(FunctionalTest):
    cheap_pow = True

    def setup_nodes(self):
        self.mount = self.mount_tmpfs("walletfs", "size=32m,mode=0700")

    def run_test(self):
        node = self.nodes[0]
        template = os.path.join(self.tmpdir, "template")
        os.makedirs(template)
        # The wallet before each run: keys, labels and transactions, its file
        # standing alone after a clean stop.
        node.start(["-walletdir=" + template, "-keypool=%d" % POOL])
        node.wait_for_rpc()
        node.generate(101)
        labels = {}
        for i in range(LABELLED):
            address = node.getnewaddress("label %d" % i)
            labels[address] = "label %d" % i
            if i % 3 == 0:
                node.sendtoaddress(address, 1 + i)
        node.generate(1)
        before = self.state(node, labels)
        assert_equal(node.stop(), 0)

        results = []
        for left in LEVELS:
            results.append(self.level(node, template, before, labels, left))
        sys.stderr.write("left KiB | answered | stop | restart | keys | labels | txs | handed out | their labels\n")
        for r in results:
            sys.stderr.write("%7d | %8d | %s | %s | %s | %s | %s | %s | %s\n" % r["row"])
        for r in results:
            assert r["whole"], r["row"]

    def level(self, node, template, before, labels, left):
        walletdir = os.path.join(self.mount, "w")
        shutil.rmtree(walletdir, ignore_errors=True)
        shutil.copytree(template, walletdir)
        for name in os.listdir(walletdir):
            if name not in ("wallet.dat",):
                path = os.path.join(walletdir, name)
                shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
        args = ["-walletdir=" + walletdir, "-keypool=%d" % POOL, "-debug=db"]
        node.start(args)
        node.wait_for_rpc()
        fill_file_system(self.mount, left)
        handed = {}  # address -> the label it was answered with
        for i in range(STREAM):
            label = "fill %d" % i
            try:
                handed[node.getnewaddress(label)] = label
            except RPCError as e:
                assert e.code == -1 and "could not be written" in e.message, (e.code, e.message)
        try:
            node.keypoolrefill(POOL + 1000)
        except RPCError as e:
            assert e.code == -1 and "could not be written" in e.message, (e.code, e.message)
        # A stop that could not write everything says so with its exit code.
        node.expect_exit(2)
        code = node.stop()
        stop_err = node.stderr_text().strip()
        kept = os.path.isdir(os.path.join(walletdir, "database"))
        os.remove(os.path.join(self.mount, "filler"))
        assert code == (2 if stop_err else 0), (left, code, stop_err)
        if stop_err:
            assert stop_err.startswith(KEPT_AT_STOP), stop_err
            assert kept, "the stop said it kept the logs, but they are gone"

        after, restart = None, "ok"
        for _ in range(2):
            node.start(args)
            try:
                node.wait_for_rpc()
                if stop_err:
                    log = node.debug_log().split("Shutdown: done")[-1]
                    assert "replayed the database logs in " + os.path.join(walletdir, "database", "env.wallet.dat") \
                        in log, log[-2000:]
                after = self.state(node, dict(labels, **handed))
                node.stop()
                break
            except Exception:
                if node.running():
                    raise
                node.expect_exit(1)
                node.wait_for_exit(60)
                restart = node.stderr_text().strip()[:60]
        row_stop = "kept, Error" if stop_err else ("logs kept" if kept else "clean")
        if after is None:
            return {"whole": False, "row": (left >> 10, len(handed), row_stop, restart, "-", "-", "-", "-", "-")}
        keys = len(before["keys"] & after["keys"])
        lab = sum(1 for a, l in labels.items() if after["labels"].get(a) == l)
        txs = len(set(before["txs"]) & set(after["txs"]))
        mine = sum(1 for a in handed if a in after["addresses"])
        filled = sum(1 for a, l in handed.items() if after["labels"].get(a) == l)
        whole = (keys == len(before["keys"]) and lab == len(labels) and txs == len(before["txs"]) and
                 mine == len(handed) and filled == len(handed) and after["balance"] == before["balance"])
        row = (left >> 10, len(handed), row_stop, restart, "%d/%d" % (keys, len(before["keys"])),
               "%d/%d" % (lab, len(labels)), "%d/%d" % (txs, len(before["txs"])), "%d/%d" % (mine, len(handed)),
               "%d/%d" % (filled, len(handed)))
        return {"whole": whole, "row": row}

    def state(self, node, labels):
        keys = dumped_keys(node, os.path.join(self.tmpdir, "dump.txt"))
        return {
            "keys": {k[1] for k in keys},
            "addresses": {k[0] for k in keys},
            "labels": {a: node.getaccount(a) for a in labels},
            "txs": sorted(t["txid"] + t["category"] for t in node.listtransactions("*", 100000)),
            "balance": node.getbalance(),
        }


if __name__ == "__main__":
    WalletFullDiskStopTest().main()

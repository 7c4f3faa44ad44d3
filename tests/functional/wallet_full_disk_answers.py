#!/usr/bin/env python3
"""What a wallet answered while its disk filled up is what it keeps. Two
wallets whose pools hold far more keys than their target (so no call tops a
pool up, which would fail first) lie on a small tmpfs filled to a few levels;
each wallet is asked in turn for labelled new addresses (getnewaddress),
change addresses (getrawchangeaddress) and new labels of its older addresses
(setaccount), until the disk is full and beyond. Each call either answers or
fails with the wallet file's error. Then the node stops (or is killed), the
disk gets room and the node starts again: every address answered is the
wallet's, carries the label it was answered with, and is never handed out
again; every label change answered is there. Needs root for the mount;
skipped otherwise."""

import os
import sys

from test_framework.node import RPCError
from test_framework.util import fill_file_system
from test_framework.wallet_runs import KEPT_AT_STOP, FullDiskWalletTest, not_written

WALLETS = ["wallet.dat", "second.dat"]
# Keys per pool in the wallets the runs start from, and the target of a run.
POOL = 150
TARGET = 5
# Bytes left free on the wallet's file system.
LEVELS = [0, 24 << 10, 96 << 10, 256 << 10]
# Rounds of calls per run, each round one call of each kind on each wallet.
ROUNDS = 40
OLDER = 4


class WalletFullDiskAnswersTest(FullDiskWalletTest):
    cheap_pow = True
    wallets = WALLETS

    def run_test(self):
        node = self.nodes[0]
        template = self.start_on_template(POOL)
        older = {}
        for name in WALLETS:
            w = node.wallet(name)
            older[name] = [w.getnewaddress("older %d" % i) for i in range(OLDER)]
        assert node.stop() == 0

        rows = []
        for ending in ("stop", "kill"):
            for left in LEVELS:
                rows.append(self.run(node, template, older, left, ending))
        sys.stderr.write("ending | left KiB | answered | failed | stop | labels | relabels | handed out again\n")
        for r in rows:
            sys.stderr.write("%6s | %8d | %8d | %6d | %s | %s | %s | %d\n" % r["row"])
        for r in rows:
            assert r["whole"], r["row"]
        # The fuller levels must have refused calls, or they tested nothing.
        assert all(r["row"][3] > 0 for r in rows if r["row"][1] == 0), rows

    def run(self, node, template, older, left, ending):
        walletdir = self.fresh_walletdir(template)
        args = self.wallet_args(walletdir, TARGET)
        node.start(args)
        node.wait_for_rpc()
        fill_file_system(self.mount, left)

        new = {name: {} for name in WALLETS}       # address -> label
        change = {name: set() for name in WALLETS}
        relabelled = {name: {} for name in WALLETS}  # address -> last label answered
        answered = failed = 0
        for i in range(ROUNDS):
            for name in WALLETS:
                w = node.wallet(name)
                label = "new %d" % i
                target = older[name][i % OLDER]
                calls = [
                    (lambda: w.getnewaddress(label), lambda a: new[name].__setitem__(a, label)),
                    (lambda: w.getrawchangeaddress(), lambda a: change[name].add(a)),
                    (lambda: w.setaccount(target, "moved %d" % i),
                     lambda _: relabelled[name].__setitem__(target, "moved %d" % i)),
                ]
                for call, keep in calls:
                    try:
                        keep(call())
                        answered += 1
                    except RPCError as e:
                        assert (e.code, e.message) == (-1, not_written(name)), (e.code, e.message)
                        failed += 1
        if ending == "stop":
            # A stop that kept its logs says so, and with its exit code.
            node.expect_exit(2)
            code = node.stop()
            stop_err = node.stderr_text().strip()
            assert code == (2 if stop_err else 0), (left, code, stop_err)
            if stop_err:
                assert stop_err.startswith(KEPT_AT_STOP), stop_err
            row_stop = "Error" if stop_err else "clean"
        else:
            node.kill()
            row_stop = "kill "
        os.remove(os.path.join(self.mount, "filler"))

        node.start(args)
        node.wait_for_rpc()
        labels_kept = labels_all = relabels_kept = relabels_all = again = 0
        whole = True
        for name in WALLETS:
            w = node.wallet(name)
            for address, label in new[name].items():
                labels_all += 1
                labels_kept += w.getaccount(address) == label
            for address, label in relabelled[name].items():
                relabels_all += 1
                relabels_kept += w.getaccount(address) == label
            for address in list(new[name]) + list(change[name]):
                whole &= w.validateaddress(address)["ismine"]
            # Every key the pools still hold, handed out now: none was answered before.
            handed = {w.getnewaddress() for _ in range(POOL)}
            handed |= {w.getrawchangeaddress() for _ in range(POOL)}
            again += len(handed & (set(new[name]) | change[name]))
        assert node.stop() == 0
        whole &= labels_kept == labels_all and relabels_kept == relabels_all and again == 0
        row = (ending, left >> 10, answered, failed, row_stop, "%d/%d" % (labels_kept, labels_all),
               "%d/%d" % (relabels_kept, relabels_all), again)
        return {"whole": whole, "row": row}


if __name__ == "__main__":
    WalletFullDiskAnswersTest().main()

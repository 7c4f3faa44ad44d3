#!/usr/bin/env python3
"""What a wallet answered while its disk filled up under several clients at
once is what it keeps. Two wallets with coins, whose pools hold far more keys
than their target, lie on a small tmpfs filled to a few levels; on each
wallet, clients call side by side: labelled getnewaddress, getrawchangeaddress,
setaccount on older addresses, labelled importprivkey, sendtoaddress,
keypoolrefill and backupwallet. Each call answers or fails with an error.
The runs are made with the database regions in memory and in files
(-privdb=0).
Then the node stops (exit code 2 exactly when it says that it kept what it
could not write) or is killed, the disk gets room and the node starts again:
every address answered is the wallet's with its label and is never handed
out again, every label change answered is kept, every key whose import
answered is the wallet's with its label, and every send that answered is in
the wallet. Last, a key whose import the full disk refused, imported again
once there is room, is the wallet's after a kill. Needs root for the mount;
skipped otherwise."""

import os
import shutil
import sys
import threading

from test_framework.chain_helpers import generate, key_info
from test_framework.node import RPCError
from test_framework.util import fill_file_system
from test_framework.wallet_runs import KEPT_AT_STOP, FullDiskWalletTest, not_written

WALLETS = ["wallet.dat", "second.dat"]
POOL = 150
TARGET = 5
LEVELS = [0, 16 << 10, 64 << 10, 256 << 10]
# Calls per client per run.
CALLS = 25
OLDER = 4
ENV_GAVE_UP = "CDB: Failed to open database environment."
ENV_GAVE_UP_OPEN = "CDB: Error -30973, can't open database <wallet>"
SEND_REFUSED = "Error: The transaction was rejected! Reason given: the wallet could not write the transaction to its file"


def secret(run, wallet, i):
    return "%02x%02x%04x" % (run + 1, wallet + 1, i + 1) + "11" * 28


class WalletFullDiskCrowdTest(FullDiskWalletTest):
    cheap_pow = True
    wallets = WALLETS

    def setup_nodes(self):
        super().setup_nodes()
        self.runs = 0

    def wallet_args(self, walletdir, pool, privdb=True):
        return super().wallet_args(walletdir, pool, ["-persistmempool=0"] + ([] if privdb else ["-privdb=0"]))

    def run_test(self):
        node = self.nodes[0]
        template = self.start_on_template(POOL)
        self.older = {}
        for name in WALLETS:
            w = node.wallet(name)
            self.older[name] = [w.getnewaddress("older %d" % i) for i in range(OLDER)]
            # Many small coins, so that sends do not wait for change.
            generate(node, 15, w.getnewaddress())
        generate(node, 101, self.older[WALLETS[0]][0])
        assert node.stop() == 0

        rows = []
        errors = set()
        for ending, privdb in (("stop", True), ("kill", True), ("stop", False), ("kill", False)):
            for left in LEVELS:
                r = self.run(node, template, left, ending, privdb)
                rows.append(r)
                errors |= {(privdb,) + e for e in r["errors"]}
        sys.stderr.write("ending | privdb | left KiB | answered | failed | stop | labels | relabels | imports | sends | "
                         "again\n")
        for r in rows:
            sys.stderr.write("%6s | %6d | %8d | %8d | %6d | %s | %s | %s | %s | %s | %d\n" % r["row"])
        sys.stderr.write("errors met: %s\n" % sorted(errors))
        # Every refusal is one of the answers of a refused write, or of an
        # environment the library gave up on the full disk; never another fault.
        for privdb, kind, code, message in errors:
            assert (code, message) in ((-1, not_written("<wallet>")), (-4, "Error adding key to wallet"),
                                       (-4, SEND_REFUSED), (-1, ENV_GAVE_UP), (-1, ENV_GAVE_UP_OPEN)) or \
                (kind, code) == ("backup", -4) and message.startswith("Error: Wallet backup failed!"), \
                (privdb, kind, code, message)
        for r in rows:
            assert r["whole"], r["row"]
        assert all(r["row"][4] > 0 for r in rows if r["row"][2] == 0), rows

        self.import_again(node, template)

    def run(self, node, template, left, ending, privdb):
        run_id = self.runs
        self.runs += 1
        walletdir = self.fresh_walletdir(template)
        # Beside the wallet's file system, so that backups take none of its room.
        backups = os.path.join(self.tmpdir, "backups")
        shutil.rmtree(backups, ignore_errors=True)
        os.makedirs(backups)
        args = self.wallet_args(walletdir, TARGET, privdb)
        node.start(args)
        node.wait_for_rpc()
        keys = {name: [key_info(secret(run_id, wi, i)) for i in range(CALLS)] for wi, name in enumerate(WALLETS)}
        payee = node.wallet(WALLETS[1]).getnewaddress()
        fill_file_system(self.mount, left)

        lock = threading.Lock()
        new = {name: {} for name in WALLETS}
        change = {name: set() for name in WALLETS}
        relabelled = {name: {} for name in WALLETS}
        imported = {name: {} for name in WALLETS}
        sent = {name: set() for name in WALLETS}
        tally = {"answered": 0, "failed": 0}
        errors = set()

        def client(name, kind):
            w = node.wallet(name)
            for i in range(CALLS):
                try:
                    if kind == "new":
                        label = "new %d" % i
                        a = w.getnewaddress(label)
                        with lock:
                            new[name][a] = label
                    elif kind == "change":
                        a = w.getrawchangeaddress()
                        with lock:
                            change[name].add(a)
                    elif kind == "relabel":
                        target = self.older[name][i % OLDER]
                        w.setaccount(target, "moved %d" % i)
                        with lock:
                            relabelled[name][target] = "moved %d" % i
                    elif kind == "import":
                        k = keys[name][i]
                        w.importprivkey(k["wif"], "imported %d" % i, False)
                        with lock:
                            imported[name][k["address"]] = "imported %d" % i
                    elif kind == "send":
                        txid = w.sendtoaddress(payee, 0.01)
                        with lock:
                            sent[name].add(txid)
                    elif kind == "refill":
                        w.keypoolrefill(POOL + i)
                    elif kind == "backup":
                        w.backupwallet(os.path.join(backups, "%s.%d" % (name, i)))
                    with lock:
                        tally["answered"] += 1
                except RPCError as e:
                    with lock:
                        tally["failed"] += 1
                        errors.add((kind, e.code, e.message.replace(backups + "/", "").replace(name, "<wallet>")))

        threads = [threading.Thread(target=client, args=(name, kind))
                   for name in WALLETS
                   for kind in ("new", "change", "relabel", "import", "send", "refill", "backup")]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

        if ending == "stop":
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
        count = {"labels": [0, 0], "relabels": [0, 0], "imports": [0, 0], "sends": [0, 0]}
        again = 0
        whole = True
        for name in WALLETS:
            w = node.wallet(name)
            for what, table in (("labels", new), ("relabels", relabelled), ("imports", imported)):
                for address, label in table[name].items():
                    count[what][1] += 1
                    info = w.validateaddress(address)
                    count[what][0] += bool(info["ismine"]) and w.getaccount(address) == label
            for address in change[name]:
                whole &= bool(w.validateaddress(address)["ismine"])
            for txid in sent[name]:
                count["sends"][1] += 1
                try:
                    w.gettransaction(txid)
                    count["sends"][0] += 1
                except RPCError:
                    pass
            handed = {w.getnewaddress() for _ in range(POOL)}
            handed |= {w.getrawchangeaddress() for _ in range(POOL)}
            again += len(handed & (set(new[name]) | change[name]))
        assert node.stop() == 0
        whole &= again == 0 and all(kept == total for kept, total in count.values())
        row = (ending, privdb, left >> 10, tally["answered"], tally["failed"], row_stop) + tuple(
            "%d/%d" % tuple(count[k]) for k in ("labels", "relabels", "imports", "sends")) + (again,)
        return {"whole": whole, "row": row, "errors": errors}

    def import_again(self, node, template):
        """An import the full disk refused, repeated once there is room,
        answers only with the key in the file."""
        walletdir = self.fresh_walletdir(template)
        args = self.wallet_args(walletdir, TARGET)
        node.start(args)
        node.wait_for_rpc()
        name = WALLETS[0]
        w = node.wallet(name)
        # A write may still fit in what the file system gave the log before:
        # import until the disk refuses.
        answered, refused = [], []
        fill_file_system(self.mount, 0)
        for i in range(60):
            k = key_info(secret(200, 0, i))
            try:
                w.importprivkey(k["wif"], "again", False)
                answered.append(k)
            except RPCError as e:
                assert e.code in (-1, -4), (e.code, e.message)
                refused.append(k)
                if len(refused) == 3:
                    break
        assert refused, "no import was refused on a full disk"
        os.remove(os.path.join(self.mount, "filler"))
        for k in refused:
            assert w.importprivkey(k["wif"], "again", False) is None
        keys = answered + refused
        node.kill()
        node.start(args)
        node.wait_for_rpc()
        w = node.wallet(name)
        missing = [k["address"] for k in keys if not w.validateaddress(k["address"])["ismine"]]
        assert not missing, "imports answered but not kept: %s" % missing
        assert node.stop() == 0


if __name__ == "__main__":
    WalletFullDiskCrowdTest().main()

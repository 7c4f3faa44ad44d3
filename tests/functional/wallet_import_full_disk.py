#!/usr/bin/env python3
"""An import on a full disk is taken whole or not at all, and a refused one
is completed by its repeat. A plain and an encrypted wallet lie on a small
tmpfs filled to many levels, from none left to more than the import needs;
each imports the dump of another wallet with labelled keys. The first
import either answers or fails with the wallet file's error (a disk full
before the call included, never "Error adding some keys/scripts to
wallet"). Then the disk gets room and the import is repeated, which
answers, and after a restart every labelled line's address is the
wallet's and carries its label; or, not repeated, the restart finds what
the answer said: every key of the dump with its label, or none of its keys
and no label. The other imports on a disk full before the call answer the
same error. Needs root for the mount; skipped otherwise."""

import os
import re
import sys

from test_framework.chain_helpers import key_info
from test_framework.node import RPCError
from test_framework.util import assert_equal, fill_file_system
from test_framework.wallet_runs import KEPT_AT_STOP, FullDiskWalletTest, not_written, use_up_log_room

WALLETS = ["wallet.dat", "crypt.dat"]
SOURCE = "source.dat"
PASSPHRASE = "import on a full disk"
LABELLED = 40
POOL = 5
# Bytes left free on the wallet's file system: from none to more than an import writes.
LEVELS = [0, 2 << 10, 8 << 10, 32 << 10, 64 << 10, 96 << 10, 128 << 10, 144 << 10, 160 << 10, 176 << 10,
          192 << 10, 224 << 10, 256 << 10, 288 << 10, 320 << 10, 352 << 10, 384 << 10, 448 << 10, 512 << 10,
          768 << 10, 1 << 20]


class WalletImportFullDiskTest(FullDiskWalletTest):
    wallets = WALLETS

    def run_test(self):
        node = self.nodes[0]
        template = os.path.join(self.tmpdir, "template")
        os.makedirs(template)
        args = ["-walletdir=" + template, "-keypool=%d" % POOL] + ["-wallet=" + n for n in WALLETS + [SOURCE]]
        node.start(args)
        node.wait_for_rpc()
        node.wallet("crypt.dat").encryptwallet(PASSPHRASE)
        assert_equal(node.wait_for_exit(120), 0)
        node.start(args)
        node.wait_for_rpc()
        source = node.wallet(SOURCE)
        labels = {}
        for i in range(LABELLED):
            label = "line-%d" % i
            labels[source.getnewaddress(label)] = label
        dump = os.path.join(self.tmpdir, "source-dump.txt")
        source.dumpwallet(dump)
        assert_equal(node.stop(), 0)

        keys = dump_addresses(dump)
        assert len(keys) > len(labels), (len(keys), len(labels))
        for repeat in (True, False):
            rows = [self.run(node, template, dump, labels, keys, left, repeat) for left in LEVELS]
            sys.stderr.write("%s: left KiB | first import (plain, encrypted) | stop | labelled, keys after restart\n"
                             % ("repeated" if repeat else "not repeated"))
            for r in rows:
                sys.stderr.write("%8d | %s | %s | %s\n" % r["row"])
            for r in rows:
                assert r["agrees"], r["row"]
            # A disk full before the call refuses it; one with room takes it whole.
            assert_equal(rows[0]["row"][1], "refused, refused")
            assert_equal(rows[-1]["row"][1], "answered, answered")

        self.other_imports(node, template)

    def run(self, node, template, dump, labels, keys, left, repeat):
        """One fill level; with repeat the import is repeated once there is
        room, else the restart must find what the first answer said."""
        walletdir = self.fresh_walletdir(template)
        args = self.wallet_args(walletdir, POOL)
        node.start(args)
        node.wait_for_rpc()
        node.wallet("crypt.dat").walletpassphrase(PASSPHRASE, 100000)
        fill_file_system(self.mount, left)
        first = []
        for name in WALLETS:
            try:
                assert_equal(node.wallet(name).importwallet(dump), None)
                first.append("answered")
            except RPCError as e:
                assert_equal((e.code, e.message), (-1, not_written(name)))
                first.append("refused")
        os.remove(os.path.join(self.mount, "filler"))
        if repeat:
            for name in WALLETS:
                assert_equal(node.wallet(name).importwallet(dump), None)
        else:
            # Memory took what the answer said, before the file is asked.
            for name, answer in zip(WALLETS, first):
                self.assert_holds(node.wallet(name), labels, keys, answer == "answered", (left, name, "memory"))
        node.expect_exit(2)
        code = node.stop()
        stop_err = node.stderr_text().strip()
        assert code == (2 if stop_err else 0), (left, code, stop_err)
        if stop_err:
            assert stop_err.startswith(KEPT_AT_STOP), stop_err

        node.start(args)
        node.wait_for_rpc()
        kept = []
        agrees = True
        for name, answer in zip(WALLETS, first):
            w = node.wallet(name)
            labelled = sum(w.getaccount(address) == label for address, label in labels.items())
            mine = sum(w.validateaddress(address)["ismine"] for address in keys)
            whole = labelled == len(labels) and mine == len(keys)
            # A repeat completes a refused import; a refusal left alone leaves nothing.
            agrees &= whole if repeat or answer == "answered" else labelled == 0 and mine == 0
            kept.append("%d/%d %d/%d" % (labelled, len(labels), mine, len(keys)))
        assert_equal(node.stop(), 0)
        row = (left >> 10, ", ".join(first), "exit 2" if stop_err else "clean", ", ".join(kept))
        return {"agrees": agrees, "row": row}

    @staticmethod
    def assert_holds(w, labels, keys, taken, where):
        """Every key and label of the dump when taken, else none."""
        mine = [w.validateaddress(address)["ismine"] for address in keys]
        labelled = [w.getaccount(address) == label for address, label in labels.items()]
        assert_equal((where, mine, labelled), (where, [taken] * len(keys), [taken] * len(labels)))

    def other_imports(self, node, template):
        """Each import on a disk full before the call: the wallet file's error."""
        walletdir = self.fresh_walletdir(template)
        node.start(self.wallet_args(walletdir, POOL))
        node.wait_for_rpc()
        node.wallet("crypt.dat").walletpassphrase(PASSPHRASE, 100000)
        addresses = {name: node.wallet(name).getnewaddress() for name in WALLETS}
        fill_file_system(self.mount, 0)
        keys = [key_info("%02x" % (0x41 + i) * 32) for i in range(5)]
        redeem = "51" + "21" + keys[4]["pubkey"] + "51ae"
        for name in WALLETS:
            w = node.wallet(name)
            use_up_log_room(w, name, addresses[name])
            calls = [
                ("importprivkey", lambda: w.importprivkey(keys[0]["wif"], "key", False)),
                ("importaddress", lambda: w.importaddress(keys[1]["address"], "watched", False)),
                ("importpubkey", lambda: w.importpubkey(keys[2]["pubkey"], "pubkey", False)),
                ("importaddress p2sh", lambda: w.importaddress(redeem, "script", False, True)),
            ]
            for what, call in calls:
                try:
                    call()
                    raise AssertionError("%s answered on a full disk" % what)
                except RPCError as e:
                    assert_equal((what, e.code, e.message), (what, -1, not_written(name)))
            result = w.importmulti([{"scriptPubKey": {"address": keys[3]["address"]}, "timestamp": "now",
                                     "keys": [keys[3]["wif"]]}], {"rescan": False})
            assert_equal(result, [{"success": False, "error": {"code": -1, "message": not_written(name)}}])
        os.remove(os.path.join(self.mount, "filler"))
        node.expect_exit(2)
        node.stop()


def dump_addresses(dump):
    """The first address of each key line of a dump file."""
    with open(dump) as f:
        return re.findall(r"^\S+ \S+ (?!script=1 )\S+ # addr=([^, \n]+)", f.read(), re.M)


if __name__ == "__main__":
    WalletImportFullDiskTest().main()

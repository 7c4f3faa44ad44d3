#!/usr/bin/env python3
"""-salvagewallet of healthy wallets keeps every key and the balance.

A wallet with a large key pool, labelled and change addresses and sends to
its own addresses, stopped cleanly, then started with -salvagewallet: the
node starts, every key the wallet dumped before is still there, the balance
(after the rescan the salvage asks for) is the same, the log says how many
records the salvage kept, and the console's warning line says how many keys
it kept and how many labels, transactions and other records it left out. Three wallets are made, since whether the
library's dump of such a file holds a line of no record depends on how its
pages happened to be laid out; the last is encrypted (and so rewritten in
full) first, and the salvaged wallet unlocks with its passphrase.

Then a wallet file that is damaged beyond reading: the salvage stops
start-up with an "Error:" line that names the file, and the file stays as
it was.

And a sound file salvaged while every sync of the salvaged records fails
(a failing disk, through strace): the start names the disk and its error, not damage
to restore from a backup; the file stays as it was, and the next start
holds every key. So do starts, plain or salvaging, whose reads of the file
fail."""

import os
import re
import shutil

from test_framework.chain_helpers import generate
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal
from test_framework.wallet_secrets import dumped_keys

KEYPOOL = 2000
# The miner's, 300 labelled and 10 paid addresses.
LABELS = 311
REPORT = "Warning: The salvage of wallet.dat kept only its keys: "
REPORT_FIGURES = (r"Warning: The salvage of wallet\.dat kept only its keys: (?P<keys>\d+) keys kept; (?P<unread>\d+) "
                  r"key records could not be read\. Left out: (?P<labels>\d+) labels, (?P<transactions>\d+) "
                  r"transactions \(the rescan finds those of the kept keys again\), (?P<requests>\d+) payment "
                  r"requests and (?P<others>\d+) other records\. The file as it was is kept as (?P<backup>\S+) in "
                  r"(?P<dir>.+)\.")
WALLETS = 3
PASSPHRASE = "all of it"


def traced_env():
    """The environment of a run under strace: the leak check of the address
    sanitizer cannot run under a tracer and would stop the run, so it is
    left out there (the sanitizer's other checks stay)."""
    env = dict(os.environ)
    options = env.get("ASAN_OPTIONS", "")
    env["ASAN_OPTIONS"] = (options + ":" if options else "") + "detect_leaks=0"
    return env


def make_recipe_wallet(node):
    """110 blocks, 300 labelled addresses, 20 change addresses and 10 sends
    of 3 coins to new addresses of its own, mined in."""
    mine = node.getnewaddress("miner")
    generate(node, 110, mine)
    for i in range(300):
        node.getnewaddress("label %d" % i)
    for _ in range(20):
        node.getrawchangeaddress()
    for i in range(10):
        node.sendtoaddress(node.getnewaddress("sent %d" % i), 3)
    generate(node, 1, mine)


class WalletSalvageHealthyTest(FunctionalTest):
    num_nodes = 0
    cheap_pow = True

    def setup_nodes(self):
        pass

    def run_test(self):
        for n in range(WALLETS):
            node = self.add_node(["-keypool=%d" % KEYPOOL])
            node.start()
            node.wait_for_rpc()
            make_recipe_wallet(node)
            keys = sorted(dumped_keys(node, os.path.join(self.tmpdir, "before%d.txt" % n)))
            balance = node.getbalance()
            transactions = node.getwalletinfo()["txcount"]
            assert len(keys) > KEYPOOL + 300, len(keys)
            encrypted = n == WALLETS - 1
            if encrypted:
                # Encrypted and rewritten in full: the node stops by itself.
                node.encryptwallet(PASSPHRASE)
                assert_equal(node.wait_for_exit(120), 0)
            else:
                assert_equal(node.stop(), 0)
            wallets = os.path.join(node.datadir, "regtest", "wallets")
            before = sorted(os.listdir(wallets))

            node.start(["-keypool=%d" % KEYPOOL, "-salvagewallet"])
            node.wait_for_rpc()
            # The console says what the salvage kept and left out.
            report = [line for line in node.stderr_text().splitlines() if line.startswith(REPORT)]
            assert_equal(len(report), 1)
            figures = re.fullmatch(REPORT_FIGURES, report[0])
            assert figures, report[0]
            # An encryption adds a new HD master key and a new pool of both chains.
            held = len(keys) + (1 + 2 * KEYPOOL if encrypted else 0)
            assert_equal((int(figures["keys"]), int(figures["unread"])), (held, 0))
            assert_equal(int(figures["labels"]), LABELS)
            assert_equal(int(figures["transactions"]), transactions)
            assert_equal(int(figures["requests"]), 0)
            assert int(figures["others"]) > KEYPOOL, report[0]
            assert re.fullmatch(r"wallet\.dat\.\d+\.bak", figures["backup"]), report[0]
            assert_equal(figures["dir"], os.path.join(node.datadir, "regtest", "wallets"))
            if encrypted:
                node.walletpassphrase(PASSPHRASE, 600)
            after = set(dumped_keys(node, os.path.join(self.tmpdir, "after%d.txt" % n)))
            # Every key, none lost or changed (the salvage keeps the keys,
            # not the pool's entries, which are made anew).
            assert_equal((n, len([k for k in keys if k not in after])), (n, 0))
            assert_equal((n, node.getbalance()), (n, balance))
            assert_equal(node.stop(), 0)
            backups = [f for f in os.listdir(wallets) if f not in before]
            assert_equal(len(backups), 1)
            assert re.fullmatch(r"wallet\.dat\.\d+\.bak", backups[0]), backups

        # The salvage says what it kept, and read no line it had to skip.
        for node in self.nodes:
            log = node.debug_log()
            kept = re.findall(r"Salvage kept (\d+) of the (\d+) records found in wallet.dat", log)
            assert_equal(len(kept), 1)
            for text in ("CDBEnv::Salvage: WARNING", "CWalletDB::Recover skipping"):
                assert text not in log, [line for line in log.splitlines() if text in line][:5]

        self.damaged_file(node)
        self.failing_syncs()

    def failing_syncs(self):
        if shutil.which("strace") is None:
            print("no strace here: the salvage under failing syncs is not tried")
            return
        node = self.add_node(["-keypool=100"])
        node.start()
        node.wait_for_rpc()
        node.getnewaddress("kept")
        keys = sorted(dumped_keys(node, os.path.join(self.tmpdir, "syncs.txt")))
        assert_equal(node.stop(), 0)
        wallets = os.path.join(node.datadir, "regtest", "wallets")
        with open(os.path.join(wallets, "wallet.dat"), "rb") as f:
            original = f.read()
        before = sorted(os.listdir(wallets))
        # Every sync of the file the salvage writes its records into fails;
        # the node's other files sync as usual, so that the start gets as
        # far as the salvage.
        strace = ["strace", "-f", "-qq", "-o", os.devnull, "-e", "trace=fdatasync,fsync",
                  "-e", "inject=fdatasync,fsync:error=EIO", "-P", os.path.join(wallets, "wallet.dat.rewrite")]
        _, err = node.run_once(node.base_args() + ["-keypool=100", "-salvagewallet"], expect_code=1, prefix=strace,
                               env=traced_env())
        if "Operation not permitted" in err and "ptrace" in err:
            print("strace cannot trace here: the salvage under failing syncs is not tried")
            return
        assert ("wallet.dat could not be salvaged: the disk of \"%s\" did not take the salvaged records (" % wallets
                in err), err
        assert "start again once that disk can be written" in err, err
        assert "restore" not in err and "damaged" not in err, err
        # The file as it is on disk: as it was, alone, and the next start holds every key.
        with open(os.path.join(wallets, "wallet.dat"), "rb") as f:
            assert f.read() == original
        assert_equal([n for n in sorted(os.listdir(wallets)) if n not in before and n != "database"], [])
        node.start(["-keypool=100"])
        node.wait_for_rpc()
        after = set(dumped_keys(node, os.path.join(self.tmpdir, "syncs.txt")))
        assert_equal([k[0] for k in keys if k not in after], [])
        assert_equal(node.stop(), 0)

        # Reads of the file that fail, from its first read (the check and
        # the salvage meet them) or from a later one (the load meets them):
        # the disk's error, never damage of the file.
        path = os.path.join(wallets, "wallet.dat")
        with open(path, "rb") as f:
            original = f.read()
        before = sorted(os.listdir(wallets))
        for args in ([], ["-salvagewallet"]):
            for first in ("", ":when=10+"):
                trace = (args, first)
                strace = ["strace", "-f", "-qq", "-o", os.devnull, "-e", "trace=pread64,read",
                          "-e", "inject=pread64,read:error=EIO" + first, "-P", path]
                _, err = node.run_once(node.base_args() + ["-keypool=100"] + args, expect_code=1, prefix=strace,
                                       env=traced_env())
                assert ('wallet.dat could not be read: the disk of "%s" reported an error (Input/output error)' % wallets
                        in err), (trace, err)
                assert "corrupt" not in err and "restore" not in err, (trace, err)
                with open(path, "rb") as f:
                    assert f.read() == original, trace
                # (The database environment may set its logs aside for the next start.)
                assert_equal((trace, [n for n in sorted(os.listdir(wallets))
                                      if n not in before and not n.startswith("database")]), (trace, []))
        node.start(["-keypool=100"])
        node.wait_for_rpc()
        after = set(dumped_keys(node, os.path.join(self.tmpdir, "syncs.txt")))
        assert_equal([k[0] for k in keys if k not in after], [])
        assert_equal(node.stop(), 0)

    def damaged_file(self, node):
        """A file of which nothing can be read stays under its own name, and
        every start says so."""
        wallets = os.path.join(node.datadir, "regtest", "wallets")
        wallet_file = os.path.join(wallets, "wallet.dat")
        size = os.path.getsize(wallet_file)
        with open(wallet_file, "wb") as f:
            f.write(b"\x5a" * size)
        for _ in range(2):
            err = node.assert_start_fails(["-salvagewallet"], "Error: ")
            assert "wallet.dat could not be salvaged; it stays as it was in " in err, err
            with open(wallet_file, "rb") as f:
                assert_equal(f.read(), b"\x5a" * size)
        for _ in range(2):
            err = node.assert_start_fails([], "Error: wallet.dat corrupt, salvage failed")
            assert "It stays as it is in " in err, err
            with open(wallet_file, "rb") as f:
                assert_equal(f.read(), b"\x5a" * size)


if __name__ == "__main__":
    WalletSalvageHealthyTest().main()

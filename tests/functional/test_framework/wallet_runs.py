"""Pieces the whole-node wallet tests share: an importwallet call on a
thread of its own, a wallet restored from before a long chain that pays
it, for the tests that stop its rescan, and the wallets on a small disk of
the full-disk tests."""

import os
import re
import shutil
import threading

from test_framework.chain_helpers import generate, pennik
from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import AssertionFailed, assert_equal


class ImportCall:
    """importwallet on its own thread; the outcome once the call returned."""

    def __init__(self, node, path):
        self.outcome = None
        self.thread = threading.Thread(target=self.run, args=(node, path), daemon=True)
        self.thread.start()

    def run(self, node, path):
        try:
            self.outcome = ("result", node.importwallet(path))
        except RPCError as e:
            self.outcome = ("error", e.code, e.message)
        except Exception as e:  # the connection closed with the node
            self.outcome = ("gone", repr(e))

    def wait(self, seconds=60):
        self.thread.join(seconds)
        if self.outcome is None:
            raise AssertionFailed("importwallet did not answer within %s s" % seconds)
        return self.outcome


def mined_with_paid_addresses(node, count=12):
    """Mines a spendable chain, pays count new labelled addresses of the
    wallet (1, 2, ... coins) in one confirmed send; returns the addresses."""
    generate(node, 110, node.getnewaddress())
    paid = [node.getnewaddress("paid %d" % i) for i in range(count)]
    node.sendmany("", {a: 1 + i for i, a in enumerate(paid)})
    generate(node, 1, node.getnewaddress())
    return paid


def unspent_coins(node):
    """The wallet's unspent coins, mempool ones included, amounts exact."""
    return sorted((u["txid"], u["vout"], pennik(u["amount"]), u["address"]) for u in node.listunspent(0))


def wallet_state(node):
    """What a rescan must bring back: the balance, the transaction count and,
    per listed entry, its amount, output and confirmations."""
    entries = sorted((e["txid"], e["category"], e["amount"], e.get("vout", -1), e["confirmations"])
                     for e in node.listtransactions("*", 1000))
    return node.getbalance(), node.getwalletinfo()["txcount"], entries


def restore_before_paid_chain(node, blocks):
    """Mines blocks paying node's wallet, stops the node and puts back the
    wallet file as it was before them, so the next start with -rescan has
    every payment to find. Returns the tip's height and the paid txids."""
    address = node.getnewaddress("", "legacy")
    backup = os.path.join(node.datadir, "before-the-chain.dat")
    node.backupwallet(backup)
    generate(node, blocks, address)
    tip = node.getblockcount()
    paid = sorted(t["txid"] for t in node.listtransactions("*", 10 * blocks))
    assert_equal(len(paid), blocks)
    assert_equal(node.stop(), 0)
    shutil.copyfile(backup, os.path.join(node.datadir, "regtest", "wallets", "wallet.dat"))
    return tip, paid


def rescan_block_notices(log):
    """The wallet's transaction lines since the last start-up rescan began."""
    start = log.rfind("Rescanning last ")
    return log.count("AddToWallet ", start) if start >= 0 else 0


def stopped_rescan_block(log, tip):
    """The block a shutdown stopped the one rescan of log before, checked
    to lie inside the chain and to come before the shutdown's start."""
    stopped = re.findall(r"Rescan stopped at block (\d+) by the shutdown", log)
    assert_equal(len(stopped), 1)
    unscanned = int(stopped[0])
    assert 1 < unscanned < tip, (unscanned, tip)
    assert log.rfind("Shutdown: In progress") > log.index("Rescan stopped at block")
    return unscanned


def assert_rescan_resumed(node, before, unscanned, paid, blocks):
    """node, started again, scanned from at most the stopped block (not from
    the first) and found every payment."""
    resumed = re.findall(r"Rescanning last (\d+) blocks \(from block (\d+)\)", node.debug_log()[before:])
    assert_equal(len(resumed), 1)
    assert 1 < int(resumed[0][1]) <= unscanned, (resumed, unscanned)
    assert_equal(sorted(t["txid"] for t in node.listtransactions("*", 10 * blocks)), paid)


# What a stop that kept what it could not write says first.
KEPT_AT_STOP = "Error: Some data could not be written while shutting down"


def not_written(name):
    """The error of a wallet call whose write the wallet file refused."""
    return "The wallet file %s could not be written: the disk may be full or not writable" % name


def use_up_log_room(w, name, address):
    """On a full disk, labels of address ever shorter until the file refuses
    each: a write may still fit in the room the file system gave the log's
    last page before, and afterwards no write of a record longer than a
    one-letter label does."""
    for size in (4000, 400, 40, 1):
        for i in range(100000):
            try:
                w.setaccount(address, ("%d" % i).rjust(size, "x"))
            except RPCError as e:
                assert_equal((e.code, e.message), (-1, not_written(name)))
                break
        else:
            raise AssertionFailed("the full disk took every label of %d bytes" % size)


class FullDiskWalletTest(FunctionalTest):
    """Wallets copied from a template onto a small tmpfs of the test's own,
    each run in a fresh folder on it. Needs root for the mount."""
    wallets = ["wallet.dat", "second.dat"]

    def setup_nodes(self):
        self.mount = self.mount_tmpfs("walletfs", "size=24m,mode=0700")

    def wallet_args(self, walletdir, pool, extra=()):
        args = ["-walletdir=" + walletdir, "-keypool=%d" % pool] + list(extra)
        return args + ["-wallet=" + name for name in self.wallets]

    def start_on_template(self, pool):
        """Starts node 0 on a new, empty template folder for the wallets each
        run copies (fresh_walletdir); returns the folder."""
        template = os.path.join(self.tmpdir, "template")
        os.makedirs(template)
        self.nodes[0].start(self.wallet_args(template, pool))
        self.nodes[0].wait_for_rpc()
        return template

    def fresh_walletdir(self, template):
        walletdir = os.path.join(self.mount, "w")
        shutil.rmtree(walletdir, ignore_errors=True)
        filler = os.path.join(self.mount, "filler")
        if os.path.exists(filler):
            os.remove(filler)
        os.makedirs(walletdir)
        for name in self.wallets:
            shutil.copy(os.path.join(template, name), os.path.join(walletdir, name))
        return walletdir

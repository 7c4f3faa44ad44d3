"""Pieces the whole-node wallet tests share: an importwallet call on a
thread of its own, and a wallet restored from before a long chain that
pays it, for the tests that stop its rescan."""

import os
import re
import shutil
import threading

from test_framework.chain_helpers import generate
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

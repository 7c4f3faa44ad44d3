#!/usr/bin/env python3
"""A start-up rescan ends at SIGTERM: a wallet restored from a backup made
before a chain of 1500 blocks that pay it rescans under -rescan, slowed to
a long chain's pace (YELT_TEST_WALLET_NOTICE_MS); SIGTERM in the middle
ends the node within seconds, the log telling the block the scan stopped
before ahead of "Shutdown: In progress". The next start goes on from that
block, not from the first, and finds every payment the stopped scan had
not reached. A rescanblockchain ends at the stop command the same way, and
the next start goes on from where it stopped."""

import os
import re
import signal
import threading
import time

from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import assert_equal, wait_until
from test_framework.wallet_runs import (assert_rescan_resumed, rescan_block_notices, restore_before_paid_chain,
                                        stopped_rescan_block)

BLOCKS = 1500
# Each payment the scan meets holds it this long: the whole scan takes a
# minute, and a stop that waited for it would take most of that.
NOTICE_MS = 40
# Seconds the stop may take on a slow (sanitized, loaded) build.
BOUND = 30


class WalletRescanShutdownTest(FunctionalTest):
    cheap_pow = True

    def run_test(self):
        node = self.nodes[0]
        tip, paid = restore_before_paid_chain(node, BLOCKS)

        os.environ["YELT_TEST_WALLET_NOTICE_MS"] = str(NOTICE_MS)
        try:
            node.start(node.extra_args + ["-rescan"])
            wait_until(lambda: rescan_block_notices(node.debug_log()) >= 100, timeout=120)
        finally:
            del os.environ["YELT_TEST_WALLET_NOTICE_MS"]
        started = time.monotonic()
        node.send_signal(signal.SIGTERM)
        # The start-up did not finish: exit code 1, after an orderly shutdown.
        node.expect_exit(1)
        assert_equal(node.wait_for_exit(BOUND), 1)
        took = time.monotonic() - started
        assert took < BOUND, took

        log = node.debug_log()
        # This start's shutdown came after the scan's stop, not after a whole scan.
        unscanned = stopped_rescan_block(log, tip)
        assert ("Rescan stopped before block %d; the wallet scans again from it at the next start" % unscanned) in log
        assert log.rstrip().endswith("Shutdown: done"), log[-2000:]
        assert "Error" not in node.stderr_text(), node.stderr_text()

        # The next start scans on from where the stop came, and finds the rest.
        before = len(log)
        node.start()
        node.wait_for_rpc(timeout=120)
        assert_rescan_resumed(node, before, unscanned, paid, BLOCKS)
        tip_coinbase = node.getblock(node.getbestblockhash())["tx"][0]
        assert_equal(node.gettransaction(tip_coinbase)["confirmations"], 1)
        assert "Rescan stopped" not in node.debug_log()[before:]
        assert_equal(node.stop(), 0)

        self.rescanblockchain_and_stop(node, tip)

    def rescanblockchain_and_stop(self, node, tip):
        """rescanblockchain, slowed as above, ends at the stop command: it
        answers that the rescan was aborted (if its answer gets out at all),
        and the next start scans on from where it stopped."""
        os.environ["YELT_TEST_WALLET_NOTICE_MS"] = str(NOTICE_MS)
        try:
            node.start()
            node.wait_for_rpc(timeout=120)
        finally:
            del os.environ["YELT_TEST_WALLET_NOTICE_MS"]
        before = len(node.debug_log())
        outcome = []

        def rescan():
            try:
                outcome.append(("result", node.rescanblockchain()))
            except RPCError as e:
                outcome.append(("error", e.code, e.message))
            except Exception as e:  # the connection closed with the node
                outcome.append(("gone", repr(e)))
        caller = threading.Thread(target=rescan, daemon=True)
        caller.start()
        wait_until(lambda: node.debug_log().count("AddToWallet ", before) >= 100, timeout=120)
        started = time.monotonic()
        assert_equal(node.stop(timeout=BOUND), 0)
        took = time.monotonic() - started
        assert took < BOUND, took
        caller.join(BOUND)
        assert outcome and outcome[0][0] != "result", outcome
        if outcome[0][0] == "error":
            assert_equal(outcome[0][1:], (-1, "Rescan aborted."))
        stopped = re.findall(r"Rescan stopped at block (\d+) by the shutdown", node.debug_log()[before:])
        assert_equal(len(stopped), 1)
        unscanned = int(stopped[0])
        assert 0 < unscanned < tip, (unscanned, tip)

        before = len(node.debug_log())
        node.start()
        node.wait_for_rpc(timeout=120)
        resumed = re.findall(r"Rescanning last (\d+) blocks \(from block (\d+)\)", node.debug_log()[before:])
        assert_equal(len(resumed), 1)
        assert int(resumed[0][1]) <= unscanned, (resumed, unscanned)


if __name__ == "__main__":
    WalletRescanShutdownTest().main()

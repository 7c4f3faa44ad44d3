#!/usr/bin/env python3
"""A huge keypoolrefill neither holds the wallet nor the node: other wallet
calls are answered while it runs, and a stop command or SIGTERM ends it and
the node within seconds, keeping the keys it had written."""

import signal
import threading

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, wait_until

HUGE = 100000000
# Seconds: a few batches even of a slow (sanitized, loaded) build, which makes
# a batch of keys in up to 20 s; the whole refill would take days.
QUICK = 120


class KeypoolRefillTest(FunctionalTest):
    extra_args = [["-debug=rpc"]]

    def start_refill(self, node):
        outcome = {}

        def refill():
            try:
                outcome["result"] = node.keypoolrefill(HUGE)
            except Exception as e:  # the reply of a node that shuts down, or none
                outcome["error"] = e
        before = node.debug_log().count("ThreadRPCServer method=keypoolrefill")
        thread = threading.Thread(target=refill, daemon=True)
        thread.start()
        wait_until(lambda: node.debug_log().count("ThreadRPCServer method=keypoolrefill") > before)
        return thread, outcome

    def answered_meanwhile(self, node):
        saved = node.rpc_timeout
        node.rpc_timeout = QUICK
        try:
            return node.getwalletinfo()["keypoolsize"]
        finally:
            node.rpc_timeout = saved

    def run_test(self):
        node = self.nodes[0]
        start_size = node.getwalletinfo()["keypoolsize"]

        for how in ("stop", "SIGTERM"):
            thread, outcome = self.start_refill(node)
            # Other calls get the wallet between two batches of the refill.
            first = self.answered_meanwhile(node)
            wait_until(lambda: self.answered_meanwhile(node) > first, timeout=QUICK)
            if how == "stop":
                node.stop(timeout=QUICK)
            else:
                node.send_signal(signal.SIGTERM)
                assert_equal(node.wait_for_exit(QUICK), 0)
            thread.join(QUICK)
            assert not thread.is_alive()
            assert "result" not in outcome, outcome
            assert "keypoolrefill: stopped by the shutdown" in node.debug_log()

            # What the refill wrote is kept.
            node.start()
            node.wait_for_rpc()
            size = node.getwalletinfo()["keypoolsize"]
            assert start_size < size < HUGE, (start_size, size)
            start_size = size
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    KeypoolRefillTest().main()

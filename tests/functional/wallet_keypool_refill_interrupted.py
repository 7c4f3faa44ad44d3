#!/usr/bin/env python3
"""A keypoolrefill that a stop command or SIGTERM cuts short answers an
error saying so, even once the receiving and the change pool together hold
the size asked for, and the keys it made are kept."""

import re
import signal
import threading

from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import assert_equal, wait_until

# Keys per pool. The refill grows both pools a batch at a time, so they hold
# this many together when each holds half of it, while many batches remain.
SIZE = 20000
INTERRUPTED = ("Error: the keypool refill was interrupted because the node is shutting down; "
               "the keys made before were kept")
ADDED = re.compile(r"keypool added \d+ keys \(\d+ internal\), size=(\d+) \((\d+) internal\)")
# Seconds: a slow (sanitized, loaded) build makes a batch of keys in up to 20 s.
QUICK = 120


class KeypoolRefillInterruptedTest(FunctionalTest):
    def pool_sizes(self, node, since):
        """(both pools, change pool) after the last batch logged past since."""
        found = ADDED.findall(node.debug_log()[since:])
        return tuple(int(n) for n in found[-1]) if found else (0, 0)

    def run_test(self):
        node = self.nodes[0]
        for how in ("stop", "SIGTERM"):
            outcome = {}

            def refill():
                try:
                    outcome["result"] = node.keypoolrefill(SIZE)
                except RPCError as e:
                    outcome["error"] = (e.code, e.message)
                except Exception as e:  # no reply at all
                    outcome["gone"] = repr(e)
            start_size = node.getwalletinfo()["keypoolsize"]
            since = len(node.debug_log())
            thread = threading.Thread(target=refill, daemon=True)
            thread.start()
            # Both pools together reach the size while the receiving one is
            # still half way.
            wait_until(lambda: self.pool_sizes(node, since)[0] >= SIZE, timeout=QUICK, interval=0.02)
            if how == "stop":
                assert_equal(node.stop(timeout=QUICK), 0)
            else:
                node.send_signal(signal.SIGTERM)
                assert_equal(node.wait_for_exit(QUICK), 0)
            thread.join(QUICK)
            assert not thread.is_alive()
            total, internal = self.pool_sizes(node, since)
            assert total - internal < SIZE, (total, internal)
            assert_equal(outcome, {"error": (-4, INTERRUPTED)})

            # What the refill made is still there.
            node.start()
            node.wait_for_rpc()
            kept = node.getwalletinfo()["keypoolsize"]
            assert max(start_size, SIZE // 2) <= kept < SIZE, (start_size, kept)
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    KeypoolRefillInterruptedTest().main()

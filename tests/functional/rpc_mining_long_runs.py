#!/usr/bin/env python3
"""Long in-node mining runs: a SIGTERM or the stop command ends a long
generatetoaddress soon, with the blocks mined so far kept; and
-checkmempool=1 checks the pool after every activation step."""

import signal
import threading

from test_framework.address import regtest_key_hash_address
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, wait_until

# Far more blocks than a test could wait for.
LONG_RUN = 1000000


class MiningLongRunsTest(FunctionalTest):
    def setup_nodes(self):
        pass

    def long_run_then(self, node, stop):
        address = regtest_key_hash_address()
        outcome = {}

        def mine():
            try:
                outcome["ids"] = node.generatetoaddress(LONG_RUN, address)
            except Exception as e:  # the reply may be cut off by the exit
                outcome["error"] = e

        node.start(["-checkmempool=1", "-debug=mempool"])
        node.wait_for_rpc()
        start = node.getblockcount()
        miner = threading.Thread(target=mine, daemon=True)
        miner.start()
        wait_until(lambda: node.getblockcount() >= start + 3, timeout=120)
        stop()
        assert_equal(node.wait_for_exit(60), 0)
        miner.join(30)
        log = node.debug_log()
        run = log.split("Yeltcoin Core version")[-1]
        assert "Shutdown: done" in run, run[-2000:]
        # The pool was checked after the activation steps of the run.
        assert "Checking mempool with 0 transactions and 0 inputs" in run, run[-2000:]

    def run_test(self):
        node = self.nodes[0]
        self.long_run_then(node, lambda: node.send_signal(signal.SIGTERM))
        # The blocks mined before the signal are kept; a second run on top.
        node.start([])
        node.wait_for_rpc()
        height = node.getblockcount()
        assert height >= 3, height
        assert_equal(node.stop(), 0)

        self.long_run_then(node, lambda: node.rpc("stop"))
        node.start([])
        node.wait_for_rpc()
        assert node.getblockcount() >= height + 3
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    MiningLongRunsTest().main()

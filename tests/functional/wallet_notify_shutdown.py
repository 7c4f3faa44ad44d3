#!/usr/bin/env python3
"""-walletnotify commands that hang do not hold the node's shutdown: with
a command that sleeps for 40 seconds, a few run at once, stop ends them with
their process groups within the grace, says how many waiting notifications
it dropped, and the node exits within seconds."""

import os
import time

from test_framework.chain_helpers import generate
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, wait_until

CONCURRENCY = 4


class WalletNotifyShutdownTest(FunctionalTest):
    def setup_nodes(self):
        pass

    def run_test(self):
        node = self.nodes[0]
        pids = os.path.join(self.tmpdir, "pids")
        # Each command records its shell's id, then hangs.
        node.start(["-walletnotify=echo $$ >> %s; sleep 40" % pids])
        node.wait_for_rpc()
        # Six payments to the wallet: four commands run, two wait.
        generate(node, 6, node.getnewaddress())

        def started():
            try:
                with open(pids) as f:
                    return [int(line) for line in f.read().split()]
            except OSError:
                return []
        wait_until(lambda: len(started()) == CONCURRENCY)

        before = time.monotonic()
        assert_equal(node.stop(timeout=15), 0)
        assert time.monotonic() - before < 15
        log = node.debug_log()
        assert "walletnotify: ending 4 running notification commands at shutdown" in log, log[-3000:]
        assert "walletnotify: 2 waiting notifications dropped at shutdown" in log, log[-3000:]
        # Nothing of the commands is left running.
        for pid in started():
            assert not os.path.exists("/proc/%d" % pid) or open("/proc/%d/stat" % pid).read().split(")")[-1].split()[0] == "Z"


if __name__ == "__main__":
    WalletNotifyShutdownTest().main()

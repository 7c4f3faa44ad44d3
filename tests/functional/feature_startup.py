#!/usr/bin/env python3
"""Start-up and shutdown of one node on an empty regtest directory: the
steps in order, RPC after warm-up, the data-directory lock, SIGTERM, and
the help and version texts."""

import os
import re
import signal
import time

from test_framework.framework import FunctionalTest
from test_framework.node import TestNode
from test_framework.util import assert_equal, wait_until

# Log lines of a first start, in the order start-up writes them.
STEPS = [
    "Using data directory ",
    "Using config file ",
    "Using at most ",
    " threads for script verification",
    "Cache configuration:",
    "* Using 2.0MiB for block index database",
    "* Using 8.0MiB for chain state database",
    "* Using 440.0MiB for in-memory UTXO set (plus up to 286.1MiB of unused mempool space)",
    "Opening LevelDB in ",
    " block index ",
    "loadblk thread start",
    "UpdateTip: new best=",
    "mapBlockIndex.size() = 1",
    "nBestHeight = 0",
]

# The restore loop's pause between passes, in seconds.
RESTORE_PAUSE = 120


def assert_in_order(text, needles):
    pos = 0
    for needle in needles:
        found = text.find(needle, pos)
        if found < 0:
            raise AssertionError("%r missing (or out of order) after offset %d" % (needle, pos))
        pos = found + len(needle)


class StartupTest(FunctionalTest):
    def run_test(self):
        node = self.nodes[0]
        assert isinstance(node.uptime(), int)
        assert "uptime" in node.help()
        log = node.debug_log()
        assert_in_order(log, STEPS)

        # A second process on the same directory gets the lock message.
        second = TestNode(1, self.tmpdir)
        second.datadir = node.datadir
        second.stderr_path = node.datadir + "/second-stderr.txt"
        second.stdout_path = node.datadir + "/second-stdout.txt"
        second.assert_start_fails([], "Cannot obtain a lock on data directory")

        # SIGTERM shuts down cleanly: exit code 0 and both shutdown lines.
        node.send_signal(signal.SIGTERM)
        assert_equal(node.wait_for_exit(60), 0)
        log = node.debug_log()
        assert_in_order(log, ["Shutdown: In progress...", "Shutdown: done"])

        # The second start finds the chain and the files the first wrote.
        node.start()
        node.wait_for_rpc()
        log = node.debug_log()
        assert "mapBlockIndex.size() = 1" in log.split("Shutdown: done")[-1]
        assert_equal(node.stop(), 0)

        # Shutdown writes the pool and the fee estimates back, the pool only
        # when -persistmempool allows it.
        netdir = os.path.join(node.datadir, "regtest")
        assert os.path.exists(os.path.join(netdir, "mempool.dat"))
        assert os.path.exists(os.path.join(netdir, "fee_estimates.dat"))
        os.remove(os.path.join(netdir, "mempool.dat"))
        node.start(["-persistmempool=0"])
        node.wait_for_rpc()
        assert_equal(node.stop(), 0)
        assert not os.path.exists(os.path.join(netdir, "mempool.dat"))

        # The key-value mirror's loop waits 120 s between passes; shutdown
        # must not wait for it, and it is stopped before the chain state goes.
        # A shutdown that waited for the pause would take most of those 120 s;
        # half of them leaves a slow (sanitized, loaded) build its own time.
        node.start(["-to_sqlite=1"])
        node.wait_for_rpc()
        wait_until(lambda: "-----------------to_sqlite" in node.debug_log().split("Shutdown: done")[-1])
        started = time.monotonic()
        assert_equal(node.stop(timeout=RESTORE_PAUSE + 60), 0)
        assert time.monotonic() - started < RESTORE_PAUSE / 2, "shutdown waited for the restore loop"

        # Help and version need no data directory.
        out = node.run_once(["-?"], timeout=60)[0]
        assert "Options:" in out and "-datadir=<dir>" in out, out[:400]
        out = node.run_once(["-version"], timeout=60)[0]
        assert re.search(r"version v?\d+\.\d+", out), out
        assert "COPYING" in out and "<https://opensource.org/licenses/MIT>" in out, out


if __name__ == "__main__":
    StartupTest().main()

#!/usr/bin/env python3
"""The chain-state load loop and the genesis wait: the rebuild question
answered no (the headless default) and yes, a data directory of another
network, and a shutdown request while start-up waits for the genesis block."""

import os
import shutil
import signal
import time

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, wait_until


class StartupRecoveryTest(FunctionalTest):
    def setup_nodes(self):
        pass

    def run_test(self):
        node = self.nodes[0]
        node.start([])
        node.wait_for_rpc()
        assert_equal(node.stop(), 0)

        # Changing -txindex needs a rebuild. Without a user the answer is no.
        err = node.assert_start_fails(["-txindex=1"], "You need to rebuild the database using -reindex to change -txindex")
        assert "Please restart with -reindex or -reindex-chainstate to recover." in err, err
        run = node.last_run_log()
        assert "Aborted block database rebuild. Exiting." in run, run[-1500:]
        assert "Shutdown: done" in run

        # Answered yes, the node rebuilds and starts; the next start asks nothing.
        os.environ["YELT_TESTNODE_ANSWER"] = "yes"
        try:
            node.start(["-txindex=1"])
            node.wait_for_rpc()
        finally:
            del os.environ["YELT_TESTNODE_ANSWER"]
        wait_until(lambda: "Reindexing finished" in node.last_run_log())
        assert_equal(node.stop(), 0)
        node.start(["-txindex=1"])
        node.wait_for_rpc()
        assert_equal(node.stop(), 0)
        assert "Question:" not in node.stderr_text()

        self.other_network_directory()
        self.shutdown_during_genesis_wait()

    def other_network_directory(self):
        # A test-network directory moved under the regression-test name.
        base = os.path.join(self.tmpdir, "othernet")
        os.makedirs(base)
        node = self.nodes[0]
        # The import's shutdown request comes before start-up has ended (a
        # failed start-up, 1) or after it (0), as the threads meet.
        _, err = node.run_once(["-testyelt", "-datadir=" + base, "-server=0", "-listen=0", "-connect=0", "-dnsseed=0",
                                "-upnp=0", "-listenonion=0", "-discover=0", "-stopafterblockimport=1"],
                               expect_code=(0, 1))
        netdirs = [d for d in os.listdir(base) if os.path.isdir(os.path.join(base, d)) and d != "wallets"]
        assert len(netdirs) == 1, (netdirs, err)
        target = os.path.join(node.datadir, "regtest")
        shutil.rmtree(target)
        shutil.move(os.path.join(base, netdirs[0]), target)
        err = node.assert_start_fails([], "Incorrect or no genesis block found. Wrong datadir for network?")
        assert "Question:" not in err, err

    def shutdown_during_genesis_wait(self):
        # The import thread blocks on a pipe nobody writes, so the genesis
        # block is never connected: the wait must end on the request alone.
        node = self.add_node()
        fifo = os.path.join(self.tmpdir, "blocks.fifo")
        os.mkfifo(fifo)
        node.start(["-loadblock=" + fifo])
        wait_until(lambda: "loadblk thread start" in node.debug_log(), timeout=60)
        time.sleep(0.2)
        assert "nBestHeight" not in node.debug_log()
        # A shutdown asked for during start-up ends as a failed start-up.
        node.expect_exit(1)
        node.send_signal(signal.SIGTERM)
        wait_until(lambda: "Shutdown: In progress..." in node.debug_log(), timeout=3)
        # Let the import thread go so the node can join it.
        with open(fifo, "wb"):
            pass
        assert_equal(node.wait_for_exit(60), 1)
        log = node.debug_log()
        assert "nBestHeight" not in log and "Shutdown: done" in log, log[-1500:]


if __name__ == "__main__":
    StartupRecoveryTest().main()

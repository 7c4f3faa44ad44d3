#!/usr/bin/env python3
"""importwallet on a named pipe: while no process opens the pipe to write,
the call waits without holding a lock, so other calls (the chain's and the
wallet's) answer meanwhile, and stop ends the node within seconds, the
import answering that it was interrupted. A writer that opens the pipe and
then stalls holds the import inside its reading; SIGTERM ends that too, and
the key read before the stall stays in the wallet."""

import os
import signal
import threading
import time

from test_framework.chain_helpers import key_info
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, wait_until
from test_framework.wallet_runs import ImportCall

INTERRUPTED = "the import was interrupted because the node is shutting down"


class WalletImportPipeTest(FunctionalTest):
    def set_test_params(self):
        self.num_nodes = 1

    def run_test(self):
        node = self.nodes[0]
        self.no_writer(node)
        self.stalled_writer(node)

    def no_writer(self, node):
        fifo = os.path.join(node.datadir, "nobody-writes.fifo")
        os.mkfifo(fifo, 0o600)
        call = ImportCall(node, fifo)
        # The import waits for a writer, the pipe open for reading; the node
        # goes on answering, the wallet too.
        wait_until(lambda: self.holds_open(node, fifo), 10)
        for method in ("getblockcount", "getwalletinfo", "getnewaddress", "getbalance"):
            assert self.answers_within(node, method, 5), "%s waited for the import" % method
        assert call.outcome is None, call.outcome

        start = time.monotonic()
        assert_equal(node.stop(timeout=10), 0)
        assert time.monotonic() - start < 10
        call.thread.join(10)
        assert call.outcome is not None
        if call.outcome[0] == "error":
            assert_equal(call.outcome[1], -4)
            assert INTERRUPTED in call.outcome[2], call.outcome
        else:
            assert call.outcome[0] == "gone", call.outcome
        node.start()
        node.wait_for_rpc()

    def stalled_writer(self, node):
        fifo = os.path.join(node.datadir, "stalls.fifo")
        os.mkfifo(fifo, 0o600)
        key = key_info("51" * 32)
        call = ImportCall(node, fifo)
        # Opening for writing waits until the node opened the pipe to read.
        writer = os.open(fifo, os.O_WRONLY)
        try:
            os.write(writer, ("%s 2017-01-01T00:00:00Z label=stalled\n" % key["wif"]).encode())
            # The line is read; the writer keeps the pipe open and sends nothing more.
            wait_until(lambda: ("Importing %s..." % key["address"]) in node.debug_log(), 10)
            assert call.outcome is None, call.outcome
            start = time.monotonic()
            node.send_signal(signal.SIGTERM)
            assert_equal(node.wait_for_exit(10), 0)
            assert time.monotonic() - start < 10
        finally:
            os.close(writer)
        call.thread.join(10)
        assert call.outcome is not None
        if call.outcome[0] == "error":
            assert_equal(call.outcome[1], -4)
            assert INTERRUPTED in call.outcome[2], call.outcome
        node.start()
        node.wait_for_rpc()
        # What the import committed before the stop stays.
        assert_equal(node.validateaddress(key["address"])["ismine"], True)

    @staticmethod
    def answers_within(node, method, seconds):
        answered = []
        caller = threading.Thread(target=lambda: answered.append(node.rpc(method)), daemon=True)
        caller.start()
        caller.join(seconds)
        return bool(answered)

    @staticmethod
    def holds_open(node, path):
        """The node has the pipe open, or one of its threads waits in opening it."""
        proc = "/proc/%d" % node.process.pid
        for fd in os.listdir(proc + "/fd"):
            try:
                if os.readlink(os.path.join(proc, "fd", fd)) == os.path.realpath(path):
                    return True
            except OSError:
                pass
        for task in os.listdir(proc + "/task"):
            try:
                with open(os.path.join(proc, "task", task, "wchan")) as f:
                    if f.read().strip() == "wait_for_partner":
                        return True
            except OSError:
                pass
        return False


if __name__ == "__main__":
    WalletImportPipeTest().main()

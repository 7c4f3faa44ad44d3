#!/usr/bin/env python3
"""-blocknotify end to end: each new tip outside initial download runs the
command with the block hash in place of every %s; shutdown waits for the
commands and nothing logs after it finished."""

import os

from test_framework.address import regtest_key_hash_address
from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import assert_equal, wait_until


class BlockNotifyTest(FunctionalTest):
    def setup_nodes(self):
        pass

    def run_test(self):
        node = self.nodes[0]
        out = os.path.join(self.tmpdir, "notified.txt")
        node.start(["-blocknotify=echo %s %s >> " + out])
        node.wait_for_rpc()
        address = regtest_key_hash_address()
        try:
            hashes = node.generatetoaddress(3, address)
        except RPCError as e:
            if e.code == -32601:
                self.skip("generatetoaddress is not available: %s" % e.message)
            raise

        def lines():
            if not os.path.exists(out):
                return []
            with open(out) as f:
                return [line.split() for line in f.read().splitlines()]
        # The first block may still count as initial download; the later
        # ones end it, and every line names one tip twice.
        wait_until(lambda: hashes[-1] in [l[0] for l in lines()])
        for words in lines():
            assert_equal(len(words), 2)
            assert_equal(words[0], words[1])
            assert words[0] in hashes, words

        # A command that fails is logged while the node runs.
        assert_equal(node.stop(), 0)
        node.start(["-blocknotify=false %s"])
        node.wait_for_rpc()
        node.generatetoaddress(1, address)
        wait_until(lambda: "runCommand error: system(false " in node.debug_log())
        assert_equal(node.stop(), 0)
        tail = node.debug_log().split("Shutdown: done")[-1]
        assert "runCommand" not in tail, tail


if __name__ == "__main__":
    BlockNotifyTest().main()

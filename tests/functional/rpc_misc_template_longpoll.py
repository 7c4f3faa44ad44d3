#!/usr/bin/env python3
"""The classic block template of a node with one peer: its fields, and a
long poll that returns once a new block arrives."""

import threading

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, assert_raises_rpc_error, wait_until

# The secp256k1 generator point, compressed: any valid key makes an address.
KEY = "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"


class ClassicTemplateLongPollTest(FunctionalTest):
    num_nodes = 2

    def run_test(self):
        a, b = self.nodes
        assert_raises_rpc_error(-9, "Yeltcoin is not connected!", a.getblocktemplate_original)
        a.addnode("127.0.0.1:%d" % b.p2p_port, "onetry")
        wait_until(lambda: len(a.getpeerinfo()) == 1, timeout=30)
        address = a.createmultisig(1, [KEY])["address"]
        a.generatetoaddress(1, address)  # leave the initial download

        template = a.getblocktemplate_original()
        assert_equal(template["previousblockhash"], a.getbestblockhash())
        assert_equal(template["height"], a.getblockcount() + 1)
        assert_equal(template["capabilities"], ["proposal"])
        assert_raises_rpc_error(-8, "Invalid mode", a.getblocktemplate_original, {"mode": "foo"})

        result = {}

        def poll():
            try:
                result["template"] = a.rpc("getblocktemplate_original", {"longpollid": template["longpollid"]})
            except Exception as e:  # reported below
                result["error"] = e

        waiter = threading.Thread(target=poll)
        waiter.start()
        waiter.join(2)
        assert waiter.is_alive(), "the long poll returned before anything changed"
        # A block of this node's own ends the wait (no relay needed).
        new_hash = a.generatetoaddress(1, address)[0]
        waiter.join(30)
        assert not waiter.is_alive(), "the long poll did not return after a new block"
        assert "error" not in result, result.get("error")
        assert_equal(a.getbestblockhash(), new_hash)
        assert_equal(result["template"]["previousblockhash"], new_hash)


if __name__ == "__main__":
    ClassicTemplateLongPollTest().main()

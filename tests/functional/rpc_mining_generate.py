#!/usr/bin/env python3
"""In-node mining and the chain queries and waits on the mined chain."""
import hashlib
import threading

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, assert_raises_rpc_error

B58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"


def base58check(payload):
    data = payload + hashlib.sha256(hashlib.sha256(payload).digest()).digest()[:4]
    n = int.from_bytes(data, "big")
    text = ""
    while n:
        n, r = divmod(n, 58)
        text = B58[r] + text
    return "1" * (len(data) - len(data.lstrip(b"\0"))) + text


def regtest_address(fill):
    return base58check(bytes([111]) + bytes([fill]) * 20)


class MiningGenerateTest(FunctionalTest):
    def run_test(self):
        node = self.nodes[0]
        address = regtest_address(7)

        ids = node.generatetoaddress(101, address)
        assert_equal(len(ids), 101)
        assert_equal(node.getblockcount(), 101)
        assert_equal(node.getbestblockhash(), ids[-1])
        for height in (1, 50, 101):
            assert_equal(node.getblockhash(height), ids[height - 1])
        assert_raises_rpc_error(-8, "Block height out of range", node.getblockhash, 102)
        assert_raises_rpc_error(-5, "Error: Invalid address", node.generatetoaddress, 1, "nope")

        block = node.getblock(ids[0])
        assert_equal(block["height"], 1)
        assert_equal(block["confirmations"], 101)
        assert_equal(block["nextblockhash"], ids[1])
        header = node.getblockheader(ids[-1])
        assert_equal(header["confirmations"], 1)
        assert "nextblockhash" not in header
        assert_equal(node.getchaintips(), [{"height": 101, "hash": ids[-1], "branchlen": 0, "status": "active"}])
        last = node.getlastblockheader()["block_header"]
        assert_equal(last["hash"], ids[-1])
        assert_equal(last["depth"], 1)

        # A wait started now ends when the next block arrives.
        result = {}
        waiter = threading.Thread(target=lambda: result.update(node.waitfornewblock(30000)))
        waiter.start()
        # It is waiting: the same record comes back after a short limit.
        assert_equal(node.waitfornewblock(10), {"hash": ids[-1], "height": 101})
        new = node.generatetoaddress(1, address)
        waiter.join(30)
        assert not waiter.is_alive()
        assert_equal(result, {"hash": new[0], "height": 102})
        assert_equal(node.waitforblockheight(102), {"hash": new[0], "height": 102})
        assert_equal(node.waitforblock(new[0], 1000)["height"], 102)


if __name__ == "__main__":
    MiningGenerateTest().main()

#!/usr/bin/env python3
"""The chain queries, the pool-style header commands and get_info on a
mined chain, and a wait that ends when the node stops."""
import os
import sys
import threading
import time

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, assert_raises_rpc_error

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rpc_mining_generate import regtest_address  # noqa: E402


class BlockchainQueriesTest(FunctionalTest):
    def run_test(self):
        node = self.nodes[0]
        ids = node.generatetoaddress(5, regtest_address(3))

        info = node.getblockchaininfo()
        assert_equal(info["chain"], "regtest")
        assert_equal(info["blocks"], 5)
        assert_equal(info["headers"], 5)
        assert_equal(info["bestblockhash"], ids[-1])
        assert_equal(info["pruned"], False)
        assert "pruneheight" not in info

        # The hex forms agree with each other: the block starts with its header.
        header_hex = node.getblockheader(ids[2], False)
        assert node.getblock(ids[2], 0).startswith(header_hex)
        assert_equal(node.getblock(ids[2], False), node.getblock(ids[2], 0))
        full = node.getblock(ids[2], 2)
        assert_equal(full["tx"][0]["txid"], node.getblock(ids[2])["tx"][0])
        assert "blockhash" not in full["tx"][0]

        stats = node.getchaintxstats()
        assert_equal(stats["txcount"], 6)
        assert_equal(stats["window_block_count"], 4)
        assert_raises_rpc_error(-8, "Invalid block count", node.getchaintxstats, 5)

        genesis = node.getblockheaderbyheight(0)
        assert_equal(list(genesis.keys()), ["status", "block_header"])
        assert_equal(genesis["block_header"]["prev_hash"], "")
        assert_equal(genesis["block_header"]["depth"], 6)
        by_hash = node.getblockheaderbyhash("0x" + ids[4])
        assert_equal(by_hash["block_header"]["height"], 5)
        assert_equal(by_hash["block_header"]["depth"], 1)
        coinbase = node.getblock(ids[4], 2)["tx"][0]
        paid = sum(round(out["value"] * 10 ** 8) for out in coinbase["vout"])
        assert_equal(by_hash["block_header"]["reward"], paid)
        assert_raises_rpc_error(-8, "Block height out of range", node.getblockheaderbyheight, 6)
        assert_raises_rpc_error(-5, "Block not found", node.getblockheaderbyhash, "00" * 32)

        status = node.get_info()
        assert_equal(status["mainnet"], False)
        assert_equal(status["testyelt"], False)
        assert_equal(status["height"], 5)
        assert_equal(status["tx_pool_size"], 0)
        assert_equal(status["status"], "OK")

        # A wait without a time limit ends when the node shuts down.
        outcome = {}

        def wait():
            try:
                outcome["result"] = node.waitforblockheight(1000)
            except Exception as e:  # the reply may be cut off by the shutdown
                outcome["error"] = e

        waiter = threading.Thread(target=wait)
        waiter.start()
        time.sleep(0.2)
        assert waiter.is_alive()
        assert_equal(node.stop(timeout=30), 0)
        waiter.join(30)
        assert not waiter.is_alive()
        if "result" in outcome:
            assert_equal(outcome["result"], {"hash": ids[-1], "height": 5})


if __name__ == "__main__":
    BlockchainQueriesTest().main()

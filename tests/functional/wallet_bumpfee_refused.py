#!/usr/bin/env python3
"""Fee bumping on a node with the default options, whose pool never
replaces: bumpfee fails with the pool's reason instead of answering the id
of a copy that can never confirm; the original stays in the pool, unmarked;
bumping it again, or bumping the abandoned copy, fails the same way; and
the balances by account count the payment once, before and after it is
mined."""

from test_framework.chain_helpers import generate, key_info
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, assert_raises_rpc_error

REJECTED = "Error: The transaction was rejected: "


class WalletBumpFeeRefusedTest(FunctionalTest):
    def set_test_params(self):
        self.num_nodes = 1

    def balances(self, node):
        return (node.getbalance("*", 0), node.listaccounts(0), node.getbalance())

    def copies_of(self, node, txid):
        return [entry for entry in node.listtransactions("*", 1000)
                if entry.get("replaces_txid") == txid and entry["category"] == "send"]

    def run_test(self):
        node = self.nodes[0]
        miner = node.getnewaddress("", "legacy")
        generate(node, 101, miner)
        payee = key_info("43" * 32)["address"]

        old = node.sendtoaddress(payee, 1.0, "", "", False, True)
        assert_equal(node.getrawmempool(), [old])
        before = self.balances(node)
        # Every balance sees the same wallet: 50 coins less the payment and its fee.
        assert_equal(before[0], before[2])
        assert_equal(before[1], {"": before[0]})

        assert_raises_rpc_error(-4, REJECTED, node.bumpfee, old)
        assert_equal(node.getrawmempool(), [old])
        assert "replaced_by_txid" not in node.gettransaction(old)
        copies = self.copies_of(node, old)
        assert_equal(len(copies), 1)
        copy = copies[0]["txid"]
        assert copies[0]["abandoned"]
        assert_equal(self.balances(node), before)

        # Neither the original again nor the abandoned copy is bumped.
        assert_raises_rpc_error(-4, REJECTED, node.bumpfee, old)
        assert_raises_rpc_error(-4, REJECTED, node.bumpfee, copy)
        assert_equal(node.getrawmempool(), [old])
        assert "replaced_by_txid" not in node.gettransaction(old)
        assert "replaced_by_txid" not in node.gettransaction(copy)
        assert_equal(self.balances(node), before)

        # Mined, the original is the payment; the copies conflict with it.
        block = generate(node, 1, miner)[0]
        assert old in node.getblock(block)["tx"]
        assert_equal(node.gettransaction(old)["confirmations"], 1)
        assert node.gettransaction(copy)["confirmations"] < 0
        after = self.balances(node)
        assert_equal(after[0], after[2])
        assert_equal(after[1], {"": after[0]})
        assert_equal(node.getbalance("*", 1), after[2])


if __name__ == "__main__":
    WalletBumpFeeRefusedTest().main()

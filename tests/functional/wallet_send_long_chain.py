#!/usr/bin/env python3
"""Sends on a chain of unconfirmed change, on a node with the default pool
limits (25 ancestors, 25 descendants): the sends up to the limit reach the
pool; the next one is refused with -6 "Transaction has too long of a mempool
chain" and leaves nothing behind (no transaction, the same balance, the same
coins); with a confirmed coin beside the chain the wallet pays from that
coin; and once a block confirms the chain the refused send goes through."""

from decimal import Decimal

from test_framework.chain_helpers import generate, key_info
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, assert_raises_rpc_error

POOL_CHAIN_LIMIT = 25
LONG_CHAIN = "Transaction has too long of a mempool chain"


class WalletSendLongChainTest(FunctionalTest):
    def set_test_params(self):
        self.num_nodes = 1

    def state(self, node):
        """What a refused send must leave as it was."""
        return (len(node.listtransactions("*", 1000)), node.getbalance(), node.getbalance("*", 0),
                sorted((u["txid"], u["vout"]) for u in node.listunspent(0)), sorted(node.getrawmempool()))

    def run_test(self):
        node = self.nodes[0]
        miner = node.getnewaddress("", "legacy")
        # Two coinbases mature: one to build the chain on, one kept aside.
        generate(node, 102, miner)
        coins = node.listunspent()
        assert_equal(len(coins), 2)
        spare = coins[1]
        spare_outpoint = {"txid": spare["txid"], "vout": spare["vout"]}
        assert node.lockunspent(False, [spare_outpoint])
        payee = key_info("44" * 32)["address"]
        other = key_info("45" * 32)["address"]

        # Each send spends the change of the one before.
        sent = []
        for _ in range(POOL_CHAIN_LIMIT):
            sent.append(node.sendtoaddress(payee, 1.0))
        pool = node.getrawmempool()
        assert_equal(sorted(pool), sorted(sent))
        assert_equal(node.getmempoolentry(sent[-1])["ancestorcount"], POOL_CHAIN_LIMIT)
        for txid in sent[1:]:
            assert node.gettransaction(txid)["confirmations"] == 0

        # The next one would be the 26th of the chain.
        before = self.state(node)
        assert_raises_rpc_error(-6, LONG_CHAIN, node.sendtoaddress, payee, 1.0)
        assert_raises_rpc_error(-6, LONG_CHAIN, node.sendmany, "", {payee: 0.5, other: 0.5}, 0)
        assert_equal(self.state(node), before)
        # The balance is every coin the wallet holds: the chain's last change and the locked coin.
        unspent = node.listunspent(0)
        assert_equal(len(unspent), 1)
        assert_equal(Decimal(repr(node.getbalance())),
                     Decimal(repr(unspent[0]["amount"])) + Decimal(repr(spare["amount"])))

        # A confirmed coin beside the chain is what pays.
        assert node.lockunspent(True, [spare_outpoint])
        beside = node.sendtoaddress(payee, 1.0)
        assert beside in node.getrawmempool()
        inputs = node.getrawtransaction(beside, True)["vin"]
        assert_equal([(i["txid"], i["vout"]) for i in inputs], [(spare["txid"], spare["vout"])])

        # Confirmed, the chain has room again.
        generate(node, 1, miner)
        assert_equal(node.getrawmempool(), [])
        after = node.sendtoaddress(payee, 1.0)
        assert after in node.getrawmempool()


if __name__ == "__main__":
    WalletSendLongChainTest().main()

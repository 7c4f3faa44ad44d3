#!/usr/bin/env python3
"""Payments between two nodes on loopback: sendtoaddress gives a txid that
reaches both pools, is mined and is seen by the receiving wallet (which
can then spend it); sendmany refuses a duplicated address; transfer's reply
members come in their order; and the errors of the four send commands
come in the order each checks them."""

from test_framework.chain_helpers import COIN, generate, wallet_pool_keys
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, assert_raises_rpc_error, wait_until

TRANSFER_MEMBERS = ["amount", "fee", "multisig_txset", "tx_blob", "tx_hash", "tx_key", "tx_metadata",
                    "unsigned_txset"]


class WalletSendTest(FunctionalTest):
    def set_test_params(self):
        self.num_nodes = 2

    def run_test(self):
        a, b = self.nodes
        # Each wallet was made at the first start; read receiving keys from the files.
        for node in (a, b):
            assert_equal(node.stop(), 0)
        key_a = wallet_pool_keys(a)[0]
        keys_b = wallet_pool_keys(b, 3)
        for node in (a, b):
            node.start()
            node.wait_for_rpc()
        self.connect_nodes(0, 1)

        # 101 blocks: the first coinbase, 50 coins to a's key, is mature.
        generate(a, 101, key_a["address"])
        self.sync_blocks()

        self.check_error_order(a, keys_b[0]["address"])

        # sendtoaddress: both pools, then a block, then b's wallet spends it.
        txid = a.sendtoaddress(keys_b[0]["address"], 1.5, "for b", "bob")
        wait_until(lambda: txid in a.getrawmempool() and txid in b.getrawmempool())
        tip = generate(a, 1, key_a["address"])[0]
        self.sync_blocks()
        assert txid in a.getblock(tip)["tx"]
        assert_equal(b.getrawmempool(), [])
        back = b.sendtoaddress(key_a["address"], 1.0)
        wait_until(lambda: back in a.getrawmempool())
        # b's wallet had nothing but the 1.5: 1.0 more is too much now.
        assert_raises_rpc_error(-6, "Insufficient funds", b.sendtoaddress, key_a["address"], 1.0)

        # sendmany: one transaction for every address; a duplicate refused.
        witness = keys_b[1]["witness"]
        assert_raises_rpc_error(-8, "Invalid parameter, duplicated address: " + witness.upper(),
                                a.sendmany, "", {witness: 0.1, witness.upper(): 0.2})
        many = a.sendmany("", {keys_b[1]["address"]: 0.25, witness: 0.5}, 0, "two", [witness])
        wait_until(lambda: many in b.getrawmempool())
        outputs = a.getrawtransaction(many, True)["vout"]
        assert_equal(len(outputs), 3)  # two payees and the change

        # transfer: integer pennik in and out, members in their order.
        reply = a.transfer([{"address": keys_b[2]["address"], "amount": 1000000}])
        assert_equal(list(reply.keys()), TRANSFER_MEMBERS)
        assert_equal(reply["amount"], 1000000)
        assert 0 < reply["fee"] < COIN // 100
        for member in ("multisig_txset", "tx_blob", "tx_key", "tx_metadata", "unsigned_txset"):
            assert_equal(reply[member], "")
        wait_until(lambda: reply["tx_hash"] in b.getrawmempool())
        # Named with an ignored member, only the destinations count.
        named = a.rpc("transfer", destinations=[{"address": keys_b[2]["witness"], "amount": 2000000}], priority=3)
        assert_equal(named["amount"], 2000000)

        generate(a, 1, key_a["address"])
        self.sync_blocks()
        assert_equal(a.getrawmempool(), [])

    def check_error_order(self, node, payee):
        """The first failing check decides the reply: a table of calls, each
        with several faults, and the error that must win."""
        big = 1000000  # coins: more than the wallet holds
        cases = [
            # sendtoaddress: address, amount, conf_target, estimate_mode, funds
            ("sendtoaddress", ["nope", 0], -5, "Invalid address"),
            ("sendtoaddress", [payee, 0, "", "", False, False, 0], -3, "Invalid amount for send"),
            ("sendtoaddress", [payee, "x"], -3, "Invalid amount"),
            ("sendtoaddress", [payee, 1, "", "", False, False, 0, "BAD"], -8, "Invalid conf_target"),
            ("sendtoaddress", [payee, 1, "", "", False, False, 2, "BAD"], -8, "Invalid estimate_mode parameter"),
            ("sendtoaddress", [payee, big], -6, "Insufficient funds"),
            # sendfrom: account, address, amount, account balance
            ("sendfrom", ["*", "nope", 0], -11, "Invalid account name"),
            ("sendfrom", ["", "nope", 0], -5, "Invalid Yeltcoin address"),
            ("sendfrom", ["", payee, 0], -3, "Invalid amount for send"),
            ("sendfrom", ["", payee, big], -6, "Account has insufficient funds"),
            ("sendfrom", ["", payee, 1, 1000], -6, "Account has insufficient funds"),
            # sendmany: account, conf_target, then per address, then the balance
            ("sendmany", ["*", {"nope": 0}], -11, "Invalid account name"),
            ("sendmany", ["", {"nope": 0}, 1, "", [], False, 0], -8, "Invalid conf_target"),
            ("sendmany", ["", {"nope": 0}], -5, "Invalid Yeltcoin address: nope"),
            ("sendmany", ["", {payee: 0}], -3, "Invalid amount for send"),
            ("sendmany", ["", {payee: big}], -6, "Account has insufficient funds"),
            # transfer: per destination, in order, then the balance
            ("transfer", [[{"amount": 0}]], -8, "Invalid parameter, missing address: "),
            ("transfer", [[{"address": "nope", "amount": 0}]], -5, "Invalid Yeltcoin address: nope"),
            ("transfer", [[{"address": payee, "amount": "1000000"}]], -1, "Amount is not a number or string"),
            ("transfer", [[{"address": payee, "amount": -1}]], -1, "Amount out of range"),
            ("transfer", [[{"address": payee, "amount": 0}]], -3, "Invalid amount for send"),
            ("transfer", [[{"address": payee, "amount": 1}, {"address": payee, "amount": 0}]], -8,
             "Invalid parameter, duplicated address: " + payee),
            ("transfer", [[{"address": payee, "amount": big * COIN}]], -6, "Account has insufficient funds"),
        ]
        for method, args, code, message in cases:
            assert_raises_rpc_error(code, message, node.rpc, method, *args)
        # Thirteen positional parameters are one too many for transfer.
        assert_raises_rpc_error(-1, "transfer", node.rpc, "transfer", [], *range(12))


if __name__ == "__main__":
    WalletSendTest().main()

#!/usr/bin/env python3
"""Fee bumping on a node that replaces in its pool: bumpfee replaces a
replaceable payment, the replacement takes its place in the pool and is
mined, the original cannot be bumped again (also after a restart) while the
replacement can, a total fee one pennik below the minimum is refused naming
the minimum, and a payment that does not signal replaceability is refused."""

import re
from decimal import Decimal

from test_framework.chain_helpers import generate, key_info, pennik, wallet_pool_keys
from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import assert_equal, assert_raises_rpc_error

ARGS = ["-mempoolreplacement=1"]


def amount_pennik(text):
    return int(Decimal(text) * 100000000)


class WalletBumpFeeTest(FunctionalTest):
    def set_test_params(self):
        self.num_nodes = 1
        self.extra_args = [ARGS]

    def run_test(self):
        node = self.nodes[0]
        assert_equal(node.stop(), 0)
        keys = wallet_pool_keys(node, 1)
        node.start()
        node.wait_for_rpc()
        generate(node, 101, keys[0]["address"])
        # Somebody else's: a payment to the wallet's own key would count as change.
        payee = key_info("42" * 32)["address"]

        # A replaceable payment and its replacement.
        old = node.sendtoaddress(payee, 1.0, "", "", False, True)
        assert old in node.getrawmempool()
        reply = node.bumpfee(old)
        assert_equal(list(reply.keys()), ["txid", "origfee", "fee", "errors"])
        new = reply["txid"]
        assert new != old
        assert reply["fee"] > reply["origfee"]
        assert_equal(reply["errors"], [])
        pool = node.getrawmempool()
        assert new in pool and old not in pool
        self.check_marks(node, old, new)

        # The original is replaced for good; the replacement signals still and can be bumped.
        message = "Cannot bump transaction %s which was already bumped by transaction %s" % (old, new)
        assert_raises_rpc_error(-4, message, node.bumpfee, old)
        assert_equal(node.stop(), 0)
        node.start()
        node.wait_for_rpc()
        assert_raises_rpc_error(-4, message, node.bumpfee, old)

        # A total fee one pennik below the minimum names the minimum; the minimum itself passes.
        try:
            node.bumpfee(new, {"totalFee": 1})
            raise AssertionError("a total fee of 1 pennik was accepted")
        except RPCError as error:
            assert_equal(error.code, -8)
            found = re.match(r"Insufficient totalFee, must be at least ([0-9.]+) \(oldFee", error.message)
            assert found, error.message
            minimum = amount_pennik(found.group(1))
        assert_raises_rpc_error(-8, "must be at least %s " % found.group(1), node.bumpfee, new,
                                {"totalFee": minimum - 1})
        assert_raises_rpc_error(-8, "Invalid totalFee 0.00 (must be greater than 0)", node.bumpfee, new,
                                {"totalFee": 0})
        newer = node.bumpfee(new, {"totalFee": minimum * 2})
        assert_equal(pennik(newer["fee"]), minimum * 2)

        # Mined, the last replacement is in the block and nothing is left to bump.
        block = generate(node, 1, keys[0]["address"])[0]
        assert newer["txid"] in node.getblock(block)["tx"]
        assert_raises_rpc_error(-4, "Transaction has been mined, or is conflicted with a mined transaction",
                                node.bumpfee, newer["txid"])

        # Not replaceable, and not the wallet's.
        final = node.sendtoaddress(payee, 1.0, "", "", False, False)
        assert_raises_rpc_error(-4, "Transaction is not BIP 125 replaceable", node.bumpfee, final)
        assert_raises_rpc_error(-5, "Invalid or non-wallet transaction id", node.bumpfee, "00" * 32)

    def check_marks(self, node, old, new):
        """The marks as the history shows them, where this build has the history command."""
        try:
            replacement = node.gettransaction(new)
            original = node.gettransaction(old)
        except RPCError as error:
            assert_equal(error.code, -32601)
            return
        assert_equal(replacement["replaces_txid"], old)
        assert_equal(original["replaced_by_txid"], new)


if __name__ == "__main__":
    WalletBumpFeeTest().main()

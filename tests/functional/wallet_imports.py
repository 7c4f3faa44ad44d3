#!/usr/bin/env python3
"""Imports, pruned funds, accounts and the dump file on a running node: an
imported key and its label; a payment the wallet missed taken in with
importprunedfunds and a proof from gettxoutproof, and taken out again; a
move shown by listaccounts; lockunspent's all-or-nothing batch;
importmulti's errors per element and for the whole call; dumpwallet
refusing a name already taken (a planted link included) and writing a file
only its owner reads; and that dump read into another node's wallet with
its keys and labels."""

import os
import stat

from test_framework.chain_helpers import coins, generate, key_info, output_paying, pennik
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, assert_raises_rpc_error

MINER = "31" * 32
LABELLED = "32" * 32
PRUNED = "33" * 32


class WalletImportsTest(FunctionalTest):
    def set_test_params(self):
        self.num_nodes = 2

    @staticmethod
    def pay(node, miner, block, address, amount):
        """A signed transaction paying amount coins to address from the miner's coinbase in block."""
        coinbase_id = node.getblock(block)["tx"][0]
        vout = output_paying(node.getrawtransaction(coinbase_id, True, block), miner["script"])
        change = pennik(vout["value"]) - amount * 10**8 - 1000000
        raw = node.createrawtransaction([{"txid": coinbase_id, "vout": vout["n"]}],
                                        {address: coins(amount * 10**8), miner["address"]: coins(change)})
        return node.signrawtransaction(raw, None, [miner["wif"]])["hex"]

    def run_test(self):
        a, b = self.nodes
        miner, labelled, pruned = key_info(MINER), key_info(LABELLED), key_info(PRUNED)

        # A key imported without a rescan: its label, and its text given back.
        assert_equal(a.importprivkey(labelled["wif"], "a b%", False), None)
        assert_equal(a.getaccount(labelled["address"]), "a b%")
        assert_equal(a.dumpprivkey(labelled["address"]), labelled["wif"])

        # A payment to the labelled key, and one to a key the wallet does not know yet.
        hashes = generate(a, 102, miner["address"])
        paid_labelled = self.pay(a, miner, hashes[0], labelled["address"], 2)
        signed = self.pay(a, miner, hashes[1], pruned["address"], 10)
        a.sendrawtransaction(paid_labelled)
        txid = a.sendrawtransaction(signed)
        block = generate(a, 1, miner["address"])[0]
        assert_equal(a.getreceivedbyaddress(labelled["address"]), 2)
        assert_equal(a.getreceivedbyaccount("a b%"), 2)

        # importprunedfunds: the key first, then the transaction with its proof.
        assert_equal(a.importprivkey(pruned["wif"], "pruned", False), None)
        assert_equal(a.getreceivedbyaddress(pruned["address"]), 0)
        proof = a.gettxoutproof([txid])
        block_coinbase = a.getrawtransaction(a.getblock(block)["tx"][0], False, block)
        assert_raises_rpc_error(-5, "Transaction given doesn't exist in proof", a.importprunedfunds,
                                block_coinbase, proof)
        assert_raises_rpc_error(-8, "proof must be hexadecimal string (not 'abc')", a.importprunedfunds,
                                signed, "abc")
        assert_equal(a.importprunedfunds(signed, proof), None)
        assert_equal(a.getreceivedbyaddress(pruned["address"]), 10)
        assert_equal(a.removeprunedfunds(txid), None)
        assert_equal(a.getreceivedbyaddress(pruned["address"]), 0)
        assert_raises_rpc_error(-8, "Transaction does not exist in wallet.", a.removeprunedfunds, txid)
        assert_equal(a.importprunedfunds(signed, proof), None)

        # move: both accounts in listaccounts.
        before = a.listaccounts()
        assert_equal(before["a b%"], 2)
        assert_equal(before["pruned"], 10)
        assert_equal(a.move("a b%", "savings", 1.5), True)
        after = a.listaccounts()
        assert_equal(after["a b%"], 0.5)
        assert_equal(after["savings"], 1.5)

        # lockunspent: a batch with one bad element changes nothing.
        labelled_txid = a.decoderawtransaction(paid_labelled)["txid"]
        assert_equal(a.lockunspent(False, [{"txid": labelled_txid, "vout": 0}]), True)
        assert_raises_rpc_error(-8, "Invalid parameter, unknown transaction", a.lockunspent, False,
                                [{"txid": labelled_txid, "vout": 1}, {"txid": "00" * 32, "vout": 0}])
        assert_equal(a.listlockunspent(), [{"txid": labelled_txid, "vout": 0}])
        assert_equal(a.lockunspent(True), True)
        assert_equal(a.listlockunspent(), [])

        # importmulti: errors per element; a missing timestamp fails the whole call first.
        watched = key_info("34" * 32)
        results = a.importmulti([{"scriptPubKey": {"address": watched["address"]}, "timestamp": "now",
                                  "label": "watched"},
                                 {"scriptPubKey": watched["script"], "timestamp": 0}], {"rescan": False})
        assert_equal(results, [{"success": True},
                               {"success": False,
                                "error": {"code": -8, "message": "Internal must be set for hex scriptPubKey"}}])
        assert_equal(a.getaccount(watched["address"]), "watched")
        unseen = key_info("35" * 32)
        assert_raises_rpc_error(-3, "Missing required timestamp field for key", a.importmulti,
                                [{"scriptPubKey": {"address": unseen["address"]}, "timestamp": 0, "label": "unseen"},
                                 {"scriptPubKey": {"address": watched["address"]}}])
        assert_equal(a.getaccount(unseen["address"]), "")

        # dumpwallet: a new file only the owner reads; a taken name, or a link, refused.
        path = os.path.join(self.tmpdir, "dump.txt")
        assert_equal(a.dumpwallet(path), {"filename": path})
        assert_equal(stat.S_IMODE(os.stat(path).st_mode), 0o600)
        text = open(path).read()
        assert labelled["wif"] + " " in text
        assert "label=a%20b%25" in text
        assert_raises_rpc_error(-8, path + " already exists", a.dumpwallet, path)
        planted = os.path.join(self.tmpdir, "planted")
        target = os.path.join(self.tmpdir, "target")
        with open(target, "w") as f:
            f.write("keep")
        os.symlink(target, planted)
        assert_raises_rpc_error(-8, "already exists", a.dumpwallet, planted)
        assert_equal(open(target).read(), "keep")

        # The dump read into the other node's wallet: keys and labels.
        assert_equal(b.importwallet(path), None)
        assert_equal(b.dumpprivkey(labelled["address"]), labelled["wif"])
        assert_equal(b.dumpprivkey(pruned["address"]), pruned["wif"])
        assert_equal(b.getaccount(labelled["address"]), "a b%")
        assert_equal(b.getaccount(pruned["address"]), "pruned")
        assert_raises_rpc_error(-4, "Private key for address " + miner["address"] + " is not known",
                                b.dumpprivkey, miner["address"])


if __name__ == "__main__":
    WalletImportsTest().main()

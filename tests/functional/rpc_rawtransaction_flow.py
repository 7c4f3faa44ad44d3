#!/usr/bin/env python3
"""A coinbase output of a key the test knows is spent end to end: a raw
transaction is created, signed with the private key and sent; the pool
commands show it; gettxout gives 0 confirmations and 1 after a block;
getrawtransaction shows it in its block; its inclusion proof round-trips;
sending it again is refused as already in the chain."""

import os
import subprocess
from decimal import Decimal

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, assert_raises_rpc_error

SECRET = "11" * 32
OTHER = "22" * 32


def key_info(secret):
    tool = os.path.join(os.environ["YELT_TOOLS_DIR"], "yelt_keytool")
    out = subprocess.run([tool, secret], check=True, capture_output=True, text=True).stdout
    return dict(line.split(" ", 1) for line in out.strip().splitlines())


def coins(pennik_count):
    return "%d.%08d" % divmod(pennik_count, 100000000)


def pennik(value):
    return int(Decimal(repr(value)) * 100000000)


def generate(node, count, address):
    """Mines count blocks in calls of at most ten, so that no single call
    nears the client's time-out on a busy machine."""
    hashes = []
    while len(hashes) < count:
        hashes += node.generatetoaddress(min(10, count - len(hashes)), address)
    return hashes


class RawTransactionFlowTest(FunctionalTest):
    def run_test(self):
        node = self.nodes[0]
        mine, other = key_info(SECRET), key_info(OTHER)
        hashes = generate(node, 101, mine["address"])
        assert_equal(len(hashes), 101)

        # The first coinbase, found in its block without a transaction index.
        first = hashes[0]
        coinbase_id = node.getblock(first)["tx"][0]
        coinbase = node.getrawtransaction(coinbase_id, True, first)
        assert_equal(coinbase["in_active_chain"], True)
        vout = [o for o in coinbase["vout"] if o["scriptPubKey"]["hex"] == mine["script"]][0]
        value = pennik(vout["value"])

        send = coins(value - 1000000)
        raw = node.createrawtransaction([{"txid": coinbase_id, "vout": vout["n"]}], {other["address"]: send})
        unsigned = node.signrawtransaction(raw, [], [])
        assert_equal(unsigned["complete"], False)
        signed = node.signrawtransaction(raw, None, [mine["wif"]])
        assert_equal(signed["complete"], True)
        assert "errors" not in signed
        txid = node.sendrawtransaction(signed["hex"])
        assert_equal(node.decoderawtransaction(signed["hex"])["txid"], txid)

        # In the pool.
        assert_equal(node.getrawmempool(), [txid])
        entry = node.getmempoolentry(txid)
        assert_equal(pennik(entry["fee"]), 1000000)
        assert_equal(entry["depends"], [])
        assert_equal(node.getrawmempool(True)[txid]["wtxid"], entry["wtxid"])
        assert_equal(node.getmempoolinfo()["size"], 1)
        out = node.gettxout(txid, 0)
        assert_equal(out["confirmations"], 0)
        assert_equal(out["scriptPubKey"]["hex"], other["script"])
        assert_equal(node.gettxout(coinbase_id, vout["n"]), None)
        assert_equal(node.gettxout(coinbase_id, vout["n"], False)["confirmations"], 101)
        pooled = node.getrawtransaction(txid, True)
        assert "blockhash" not in pooled
        # Sending it again while pooled answers the id again.
        assert_equal(node.sendrawtransaction(signed["hex"]), txid)

        # Mined.
        block = generate(node, 1, mine["address"])[0]
        assert_equal(node.getrawmempool(), [])
        assert_equal(node.gettxout(txid, 0)["confirmations"], 1)
        assert_equal(node.gettxout(coinbase_id, vout["n"], False), None)
        found = node.getrawtransaction(txid, True)
        assert_equal(found["blockhash"], block)
        assert_equal(found["confirmations"], 1)
        assert_equal(found["hex"], signed["hex"])
        assert_equal(node.getrawtransaction(txid, False, block), signed["hex"])
        assert_raises_rpc_error(-27, "transaction already in block chain", node.sendrawtransaction, signed["hex"])

        # The inclusion proof, with and without the block named.
        proof = node.gettxoutproof([txid])
        assert_equal(node.verifytxoutproof(proof), [txid])
        both = node.gettxoutproof([txid, node.getblock(block)["tx"][0]], block)
        assert_equal(sorted(node.verifytxoutproof(both)), sorted([txid, node.getblock(block)["tx"][0]]))

        # A fee above the node's limit is refused unless allowed.
        spend2 = node.getblock(hashes[1])["tx"][0]
        cb2 = node.getrawtransaction(spend2, True, hashes[1])
        v2 = [o for o in cb2["vout"] if o["scriptPubKey"]["hex"] == mine["script"]][0]
        greedy = node.createrawtransaction([{"txid": spend2, "vout": v2["n"]}], {other["address"]: 1})
        greedy = node.signrawtransaction(greedy, None, [mine["wif"]])["hex"]
        assert_raises_rpc_error(-26, "256: absurdly-high-fee", node.sendrawtransaction, greedy)
        assert_equal(node.getrawmempool(), [])
        assert_equal(node.sendrawtransaction(greedy, True), node.decoderawtransaction(greedy)["txid"])


if __name__ == "__main__":
    RawTransactionFlowTest().main()

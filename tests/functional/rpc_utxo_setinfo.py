#!/usr/bin/env python3
"""gettxoutsetinfo's "hash_serialized_2" equals the hash computed here from
its definition over the coins the chain created, before and after a spend;
invalidateblock and reconsiderblock move the tip back and forth, and the
set's summary follows; gettxout reads the same coins."""

import hashlib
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


def pennik(value):
    return int(Decimal(repr(value)) * 100000000)


def varint(n):
    """7 bits a byte, most significant group first, each group but the last
    stored minus one and marked with 0x80."""
    groups = [n & 0x7F]
    while n > 0x7F:
        n = (n >> 7) - 1
        groups.append(0x80 | (n & 0x7F))
    return bytes(reversed(groups))


def compact_size(n):
    if n < 253:
        return bytes([n])
    if n <= 0xFFFF:
        return b"\xfd" + n.to_bytes(2, "little")
    return b"\xfe" + n.to_bytes(4, "little")


def set_hash(best_block_hex, coins):
    """coins: {txid hex: {index: (height, coinbase, script bytes, amount)}}."""
    stream = bytes.fromhex(best_block_hex)[::-1]
    for txid in sorted(coins, key=lambda t: bytes.fromhex(t)[::-1]):
        outs = coins[txid]
        height, coinbase = outs[min(outs)][0], outs[min(outs)][1]
        stream += bytes.fromhex(txid)[::-1] + varint(height * 2 + (1 if coinbase else 0))
        for index in sorted(outs):
            _, _, script, amount = outs[index]
            stream += varint(index + 1) + compact_size(len(script)) + script + varint(amount)
        stream += varint(0)
    digest = hashlib.sha256(hashlib.sha256(stream).digest()).digest()
    return digest[::-1].hex()


def generate(node, count, address):
    """Mines count blocks in calls of at most ten, so that no single call
    nears the client's time-out on a busy machine."""
    hashes = []
    while len(hashes) < count:
        hashes += node.generatetoaddress(min(10, count - len(hashes)), address)
    return hashes


class UtxoSetInfoTest(FunctionalTest):
    def collect(self, node):
        """Every unspent output of the active chain, read block by block."""
        coins = {}
        for height in range(1, node.getblockcount() + 1):
            block_hash = node.getblockhash(height)
            for txid in node.getblock(block_hash)["tx"]:
                tx = node.getrawtransaction(txid, True, block_hash)
                coinbase = "coinbase" in tx["vin"][0]
                for vin in tx["vin"]:
                    if "txid" in vin:
                        coins.get(vin["txid"], {}).pop(vin["vout"], None)
                        if vin["txid"] in coins and not coins[vin["txid"]]:
                            del coins[vin["txid"]]
                for out in tx["vout"]:
                    script = bytes.fromhex(out["scriptPubKey"]["hex"])
                    if script[:1] == b"\x6a":
                        continue  # provably unspendable, never a coin
                    coins.setdefault(txid, {})[out["n"]] = (height, coinbase, script, pennik(out["value"]))
        return coins

    def check(self, node):
        info = node.gettxoutsetinfo()
        coins = self.collect(node)
        assert_equal(info["height"], node.getblockcount())
        assert_equal(info["bestblock"], node.getbestblockhash())
        assert_equal(info["transactions"], len(coins))
        assert_equal(info["txouts"], sum(len(o) for o in coins.values()))
        assert_equal(info["bogosize"], sum(50 + len(c[2]) for o in coins.values() for c in o.values()))
        assert_equal(pennik(info["total_amount"]), sum(c[3] for o in coins.values() for c in o.values()))
        assert_equal(info["hash_serialized_2"], set_hash(info["bestblock"], coins))
        return info

    def run_test(self):
        node = self.nodes[0]
        mine, other = key_info(SECRET), key_info(OTHER)
        genesis = node.getbestblockhash()
        empty = node.gettxoutsetinfo()
        assert_equal(empty["txouts"], 0)
        assert_equal(empty["hash_serialized_2"], set_hash(genesis, {}))

        hashes = generate(node, 105, mine["address"])
        self.check(node)

        # Spend two coinbases into one transaction with two outputs.
        ins, total = [], 0
        for block_hash in hashes[:2]:
            txid = node.getblock(block_hash)["tx"][0]
            tx = node.getrawtransaction(txid, True, block_hash)
            out = [o for o in tx["vout"] if o["scriptPubKey"]["hex"] == mine["script"]][0]
            ins.append({"txid": txid, "vout": out["n"]})
            total += pennik(out["value"])
        half = (total - 2000000) // 2
        amount = "%d.%08d" % divmod(half, 100000000)
        raw = node.createrawtransaction(ins, {mine["address"]: amount, "data": "c0ffee", other["address"]: amount})
        signed = node.signrawtransaction(raw, None, [mine["wif"]])
        assert_equal(signed["complete"], True)
        spent = node.sendrawtransaction(signed["hex"])
        tip = generate(node, 1, mine["address"])[0]
        after = self.check(node)
        assert_equal(node.gettxout(spent, 0)["confirmations"], 1)
        assert_equal(node.gettxout(spent, 1), None)  # the data output is no coin

        proof = node.gettxoutproof([spent])
        assert_equal(node.verifytxoutproof(proof), [spent])

        # Back one block: the spend is undone; forward again.
        node.invalidateblock(tip)
        assert_raises_rpc_error(-5, "Block not found in chain", node.verifytxoutproof, proof)
        assert_equal(node.getbestblockhash(), hashes[-1])
        back = self.check(node)
        assert back["hash_serialized_2"] != after["hash_serialized_2"]
        # Disconnected, the spend went back to the pool.
        assert_equal(node.getrawmempool(), [spent])
        assert_equal(node.gettxout(spent, 0, False), None)
        assert_equal(node.gettxout(spent, 2)["confirmations"], 0)
        node.reconsiderblock(tip)
        assert_equal(node.getbestblockhash(), tip)
        assert_equal(self.check(node)["hash_serialized_2"], after["hash_serialized_2"])
        assert_equal(node.verifytxoutproof(proof), [spent])

        assert_raises_rpc_error(-5, "Block not found", node.invalidateblock, "00" * 32)
        assert_raises_rpc_error(-1, "Cannot prune blocks because node is not in prune mode.", node.pruneblockchain, 10)
        assert_equal(node.verifychain(4, 0), True)


if __name__ == "__main__":
    UtxoSetInfoTest().main()

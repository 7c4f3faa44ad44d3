#!/usr/bin/env python3
"""The wallet's history and signatures on a running node: listsinceblock
from a block that a reorganisation took out of the chain lists that
block's wallet transactions under "removed" (its coinbase as an orphan);
a key-value namespace creation shows as a send of amount 0 with its "yelt"
label; signmessage's signature passes verifymessage and gives back the
address's key by public-key recovery, done here independently of the node."""

import base64
import hashlib

from test_framework.chain_helpers import generate
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, assert_raises_rpc_error

# The curve of the node's keys.
P = 2**256 - 2**32 - 977
N = 0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141
G = (0x79BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798,
     0x483ADA7726A3C4655DA4FBFC0E1108A8FD17B448A68554199C47D08FFB10D4B8)


def point_add(a, b):
    if a is None:
        return b
    if b is None:
        return a
    if a[0] == b[0] and (a[1] + b[1]) % P == 0:
        return None
    if a == b:
        slope = 3 * a[0] * a[0] * pow(2 * a[1], P - 2, P) % P
    else:
        slope = (b[1] - a[1]) * pow(b[0] - a[0], P - 2, P) % P
    x = (slope * slope - a[0] - b[0]) % P
    return (x, (slope * (a[0] - x) - a[1]) % P)


def point_mul(k, point):
    result = None
    while k:
        if k & 1:
            result = point_add(result, point)
        point = point_add(point, point)
        k >>= 1
    return result


def compact_size(n):
    assert n < 0xfd
    return bytes([n])


def message_hash(message):
    data = b"Yeltcoin Signed Message:\n"
    text = message.encode()
    blob = compact_size(len(data)) + data + compact_size(len(text)) + text
    return hashlib.sha256(hashlib.sha256(blob).digest()).digest()


def recover_public_key(signature_b64, message):
    """The serialised public key that made a 65-byte compact signature."""
    sig = base64.b64decode(signature_b64)
    assert_equal(len(sig), 65)
    header = sig[0] - 27
    assert 0 <= header < 8, header
    recid, compressed = header & 3, bool(header & 4)
    r, s = int.from_bytes(sig[1:33], "big"), int.from_bytes(sig[33:], "big")
    x = r + (recid >> 1) * N
    y = pow((x * x * x + 7) % P, (P + 1) // 4, P)
    if y & 1 != recid & 1:
        y = P - y
    e = int.from_bytes(message_hash(message), "big")
    r_inv = pow(r, N - 2, N)
    q = point_add(point_mul(s * r_inv % N, (x, y)), point_mul((-e * r_inv) % N, G))
    if compressed:
        return bytes([2 + (q[1] & 1)]) + q[0].to_bytes(32, "big")
    return b"\x04" + q[0].to_bytes(32, "big") + q[1].to_bytes(32, "big")


def hash160(data):
    return hashlib.new("ripemd160", hashlib.sha256(data).digest()).digest()


class WalletHistoryTest(FunctionalTest):
    def run_test(self):
        node = self.nodes[0]
        miner = node.getnewaddress("", "legacy")
        payee = node.getnewaddress("payee", "legacy")
        generate(node, 101, miner)

        self.check_reorganisation(node, miner, payee)
        self.check_key_value_send(node, miner)
        self.check_signatures(node, payee)

    def check_reorganisation(self, node, miner, payee):
        txid = node.sendtoaddress(payee, 1.5)
        left = generate(node, 1, miner)[0]
        coinbase = node.getblock(left)["tx"][0]
        assert txid in node.getblock(left)["tx"]
        since = node.listsinceblock(left)
        assert_equal(since["transactions"], [])
        assert_equal(since["removed"], [])
        assert_equal(since["lastblock"], left)

        # The block leaves the chain; two others, paying elsewhere so that
        # they differ from it, take its place.
        node.invalidateblock(left)
        tip = generate(node, 2, node.getnewaddress("", "legacy"))[-1]
        assert left not in (node.getblockhash(node.getblockcount() - 1), tip)

        since = node.listsinceblock(left)
        assert_equal(list(since.keys()), ["transactions", "removed", "lastblock"])
        assert_equal(since["lastblock"], tip)
        removed = {(e["txid"], e["category"]) for e in since["removed"]}
        assert (coinbase, "orphan") in removed, removed
        assert (txid, "send") in removed and (txid, "receive") in removed, removed
        for entry in since["removed"]:
            if entry["txid"] == coinbase:
                assert entry["confirmations"] <= 0, entry
        # The new blocks' transactions are listed as received since the fork.
        listed = {e["txid"] for e in since["transactions"]}
        for block in (node.getblockhash(node.getblockcount()), tip):
            assert node.getblock(block)["tx"][0] in listed
        assert "removed" not in node.listsinceblock(left, 1, False, False)
        assert_equal(node.listsinceblock(left, node.getblockcount() + 2)["lastblock"], "0" * 64)
        assert_raises_rpc_error(-8, "Invalid parameter", node.listsinceblock, left, 0)
        assert_raises_rpc_error(-5, "Block not found", node.listsinceblock, "00" * 32)

    def check_key_value_send(self, node, miner):
        created = node.yelt_create("history")
        entries = [e for e in node.listtransactions("*", 20) if e["txid"] == created["txid"]]
        sends = [e for e in entries if e["category"] == "send" and "yelt" in e]
        assert_equal(len(sends), 1)
        assert_equal(sends[0]["amount"], 0)
        assert sends[0]["yelt"].startswith("new: "), sends[0]
        assert sends[0]["fee"] < 0
        generate(node, 1, miner)
        tx = node.gettransaction(created["txid"])
        assert tx["confirmations"] == 1 and "blockhash" in tx and "trusted" not in tx
        assert any(d.get("yelt", "").startswith("new: ") for d in tx["details"])

    def check_signatures(self, node, payee):
        message = "a message to sign"
        signature = node.signmessage(payee, message)
        assert node.verifymessage(payee, signature, message)
        assert not node.verifymessage(payee, signature, message + ".")
        key = recover_public_key(signature, message)
        script = node.validateaddress(payee)["scriptPubKey"]
        assert_equal(script, "76a914" + hash160(key).hex() + "88ac")
        assert_raises_rpc_error(-3, "Address does not refer to key", node.signmessage,
                                node.getnewaddress("", "p2sh-segwit"), message)


if __name__ == "__main__":
    WalletHistoryTest().main()

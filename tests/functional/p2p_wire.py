#!/usr/bin/env python3
"""The scripted peer's wire forms against published vectors and fixed byte
strings, then against what a running node actually sends: its version
message, the framing of every message, and a mined block's header and id."""

import json
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from test_framework.p2p_messages import (  # noqa: E402
    MAGIC_REGTEST, Block, CompactBlock, CryptoNotePart, block_merkle_root, parse_getblocktxn, ser_getblocktxn,
    short_id, Reader, checksum, dsha256, extract_partial_merkle, frame, hash_hex,
    keccak256, merkle_root, murmur3, parse_version, ser_address, ser_cn_varint, ser_compact,
    ser_sendcmpct, siphash24,
)

# The regtest genesis block as the node serialises it, and its id and
# merkle root from the chain parameters.
REGTEST_GENESIS_HEX = (
    "0100000000000000000000000000000000000000000000000000000000000000000000002a77a7e75e6f6f6662ed4112"
    "74d6f608dd0dfba2180896e5554cbb7da6bf6a274c0c5a5effff7f200000000000000000000000000000000000000000"
    "00000000000000000000000000000000480a0000117fc280e3a3ecc0b09b9aff5d2db8b78436bb3a67e84e0aeca5f6ca"
    "0cb8a7a80000000000000000000000000000000000000000000000000000000000000000000000000001010000000100"
    "00000000000000000000000000000000000000000000000000000000000000ffffffff2804ffff001d01042074657374"
    "2e79656c742e6c6f63616c20323032322d30362d32382030333a3235ffffffff0100f2052a010000004241040c2022a0"
    "1e2576bfb17404e06718a7bb8f895b4c4e9f86292a2ed8494eaf5559f2e8d742df5e79189b86798ce4dfd03cf7b4dca6"
    "5ffc2fd61277d4816afb136b00000000")
# The node's compact form of that block with nonce 0x0123456789abcdef and the
# coinbase listed once more by its short id; the first 16 hex digits are the
# derived SipHash keys.
GENESIS_COMPACT_KEYS = "3241a945b6bb1385 c89aa83a9c78c7bf"
GENESIS_COMPACT_HEX = (
    "0100000000000000000000000000000000000000000000000000000000000000000000002a77a7e75e6f6f6662ed4112"
    "74d6f608dd0dfba2180896e5554cbb7da6bf6a274c0c5a5effff7f200000000000000000000000000000000000000000"
    "00000000000000000000000000000000480a0000117fc280e3a3ecc0b09b9aff5d2db8b78436bb3a67e84e0aeca5f6ca"
    "0cb8a7a800000000000000000000000000000000000000000000000000000000000000000000000000efcdab89674523"
    "0101e731bd59b9f1010001000000010000000000000000000000000000000000000000000000000000000000000000ff"
    "ffffff2804ffff001d010420746573742e79656c742e6c6f63616c20323032322d30362d32382030333a3235ffffffff"
    "0100f2052a010000004241040c2022a01e2576bfb17404e06718a7bb8f895b4c4e9f86292a2ed8494eaf5559f2e8d742"
    "df5e79189b86798ce4dfd03cf7b4dca65ffc2fd61277d4816afb136b00000000")
REGTEST_GENESIS_ID = "dfd24aac33e9bdafe1df8cbc81ba6de9f5162a2a9c9f53dc57ae4a448bacc732"
REGTEST_GENESIS_MERKLE = "276abfa67dbb4c55e5960818a2fb0ddd08f6d6741241ed62666f6f5ee7a7772a"

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def offline_checks():
    with open(os.path.join(DATA, "keccak256.json")) as f:
        vectors = json.load(f)["vectors"]
    for v in vectors:
        digest = keccak256(bytes.fromhex(v["message_hex"])).hex()
        if "digest" in v:
            check(digest == v["digest"], "keccak %s" % v["name"])
        else:
            check(digest[:8] == v["digest_first_4_bytes"], "keccak %s" % v["name"])

    with open(os.path.join(DATA, "siphash24.json")) as f:
        for v in json.load(f)["vectors"]:
            k0, k1 = struct.unpack("<QQ", bytes.fromhex(v["key"]))
            check("%016x" % siphash24(k0, k1, bytes.fromhex(v["message"])) == v["output_u64"], "siphash")

    # MurmurHash3 x86_32 values from its published test suite.
    for seed, data, want in [(0, b"", 0), (1, b"", 0x514E28B7), (0xFFFFFFFF, b"", 0x81F16F39),
                             (0, b"\x00\x00\x00\x00", 0x2362F9DE), (0x9747B28C, b"aaaa", 0x5A97808A),
                             (0x9747B28C, b"Hello, world!", 0x24884CBA)]:
        check(murmur3(seed, data) == want, "murmur3 %r" % data)

    # The framing facts the node's own tests pin down.
    check(checksum(b"") == bytes.fromhex("5df6e0e2"), "empty checksum")
    verack = frame("verack", b"")
    check(len(verack) == 24 and verack[:4] == MAGIC_REGTEST and verack[4:16] == b"verack" + b"\x00" * 6,
          "verack frame")
    check(frame("abcdefghijklm", b"")[4:16] == b"abcdefghijkl", "command cut to 12 bytes")

    # CryptoNote part: the 72-byte blob and the varint forms.
    cn = CryptoNotePart(12, 12, 0, b"\x00" * 32, 0, b"\x00" * 32, 1)
    blob = cn.blob()
    check(blob == b"\x0c\x0c\x00" + b"\x00" * 32 + b"\x00" * 4 + b"\x00" * 32 + b"\x01", "blob")
    check(ser_compact(len(blob)) == b"\x48", "blob length")
    check(ser_cn_varint(300) == b"\xac\x02" and ser_cn_varint(128) == b"\x80\x01", "varint")
    check(ser_sendcmpct(1, 2) == bytes.fromhex("010200000000000000"), "flag and u64")
    check(CryptoNotePart.parse_blob(blob).tx_count == 1, "blob round trip")

    # Compact sizes, and the reader's refusal of non-canonical forms.
    for n, enc in [(0, "00"), (252, "fc"), (253, "fdfd00"), (0xFFFF, "fdffff"), (0x10000, "fe00000100"),
                   (0x100000000, "ff0000000001000000")]:
        check(ser_compact(n).hex() == enc and Reader(bytes.fromhex(enc)).compact() == n, "compact %d" % n)
    for bad in ["fd0100", "fe00010000", "ffffffffff00000000"]:
        try:
            Reader(bytes.fromhex(bad)).compact()
            raise AssertionError("non-canonical %s accepted" % bad)
        except ValueError:
            pass

    genesis = Block.from_hex(REGTEST_GENESIS_HEX)
    check(hash_hex(genesis.block_id()) == REGTEST_GENESIS_ID, "genesis id")
    check(hash_hex(genesis.merkle_root) == REGTEST_GENESIS_MERKLE, "genesis merkle root field")
    check(block_merkle_root(genesis) == genesis.merkle_root, "merkle root commits to hashOVC")
    check(genesis.serialize().hex() == REGTEST_GENESIS_HEX, "genesis round trip")
    check(genesis.cn().prev_id == genesis.link_hash(), "genesis link")
    broken = Block.from_hex(REGTEST_GENESIS_HEX)
    broken.nonce ^= 1
    check(broken.block_id() == b"\xff" * 32, "unlinked header has the all-ones id")

    # Compact block form: keys from the header as sent plus the nonce, 6-byte
    # short ids, differential prefilled positions.
    c = CompactBlock()
    c.header = genesis.header()
    c.nonce = 0x0123456789ABCDEF
    keys = c.keys()
    check("%016x %016x" % keys == GENESIS_COMPACT_KEYS, "short-id keys")
    c.prefilled = [(0, genesis.vtx[0])]
    c.short_ids = [short_id(keys, genesis.vtx[0].txid())]
    check(c.serialize().hex() == GENESIS_COMPACT_HEX, "compact block bytes")
    back = CompactBlock.parse(Reader(bytes.fromhex(GENESIS_COMPACT_HEX)))
    check(back.short_ids == c.short_ids and [i for i, _ in back.prefilled] == [0], "compact block parse")
    check(ser_getblocktxn(b"\x00" * 32, [1, 2, 5])[32:] == bytes([3, 1, 0, 2]), "getblocktxn differential")
    check(parse_getblocktxn(Reader(b"\x00" * 32 + bytes([3, 1, 0, 2])))[1] == [1, 2, 5], "getblocktxn parse")

    check(len(ser_address(1)) == 26 and len(ser_address(1, time=5)) == 30, "address sizes")

    # A proof over one matched transaction of three gives back the root.
    leaves = [bytes([i]) * 32 for i in range(3)]
    root = merkle_root(leaves)
    hashes = [dsha256(leaves[0] + leaves[1]), leaves[2]]
    # flags: root(1) -> left(0, hash) -> right(1) -> leaf 2 (1, hash) = bits 1,0,1,1
    got_root, matches = extract_partial_merkle(3, hashes, bytes([0b1101]))
    check(got_root == root and matches == [(2, leaves[2])], "partial merkle proof")


def node_checks():
    from test_framework.p2p import P2PConnection, load_harness, require_peer_protocol
    FunctionalTest = load_harness()
    from test_framework.util import assert_equal

    class Test(FunctionalTest):
        def run_test(self):
            node = self.nodes[0]
            require_peer_protocol(node)
            peer = P2PConnection().connect(node.p2p_port)
            # Only our version's first four fields: the node must fill in defaults.
            from test_framework.p2p_messages import ser_version
            peer.send_message("version", ser_version(cut_after="addr_recv"))
            payload = peer.wait_for("version")
            v = parse_version(payload)
            assert_equal(v["version"], 70015)
            assert_equal(v["addr_from"]["ip"], b"\x00" * 16)
            assert_equal(v["addr_from"]["port"], 0)
            assert_equal(v["addr_from"]["services"], v["services"])
            assert_equal(v["start_height"], node.getblockcount())
            assert v["services"] & 1, "the node serves the chain"
            peer.wait_for("verack")
            peer.send_message("verack")
            peer.sync_with_ping()
            assert not peer.framing_errors, peer.framing_errors

            # A mined block read back from RPC parses to the id the node names it by.
            addr = self.mine_address()
            block_hash = node.generatetoaddress(1, addr)[0]
            raw = node.getblock(block_hash, 0)
            block = Block.from_hex(raw)
            assert_equal(hash_hex(block.block_id()), block_hash)
            assert_equal(block.serialize().hex(), raw)
            assert_equal(block.merkle_root, block_merkle_root(block))
            assert_equal(hash_hex(block.vtx[0].txid()), node.getblock(block_hash)["tx"][0])
            peer.close()

        def mine_address(self):
            from test_framework.p2p_messages import p2sh_true_address
            return p2sh_true_address()

    Test().main()


if __name__ == "__main__":
    offline_checks()
    node_checks()

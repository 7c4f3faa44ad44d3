#!/usr/bin/env python3
"""Compact blocks sent to a node by a scripted peer. Node A mines; the peer
feeds A's chain to node B and then hands B each new block as a compact
block: with every transaction in B's pool B rebuilds it without a
getblocktxn; a missing transaction is asked for by its position and taken
from the blocktxn answer; colliding short ids make B fetch the full block;
a compact block standing for no transaction at all costs the peer its
connection."""

import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from test_framework.p2p import (  # noqa: E402
    ChainServer, P2PConnection, load_harness, require_peer_protocol, require_rpc,
)
from test_framework.p2p_messages import (  # noqa: E402
    MSG_BLOCK, MSG_WITNESS_FLAG, NODE_WITNESS_DATA, P2SH_TRUE_SCRIPT, Block, CompactBlock, Reader, hash_hex,
    p2sh_true_address, parse_getblocktxn, parse_inv, parse_version, ser_compact, ser_sendcmpct,
    spend_true_outputs,
)
from test_framework.util import assert_equal, wait_until  # noqa: E402

FunctionalTest = load_harness()


class CompactTest(FunctionalTest):
    num_nodes = 2
    extra_args = [["-debug=cmpctblock"], ["-debug=cmpctblock", "-debug=net"]]

    def mine(self, n):
        out = []
        while len(out) < n:
            out += require_rpc(self.nodes[0], "generatetoaddress", min(50, n - len(out)), p2sh_true_address())
        return out

    cheap_pow = True

    def run_test(self):
        require_peer_protocol(self.nodes[0])
        a, b = self.nodes
        hashes = self.mine(110)
        raws = [a.getblock(h, 0) for h in hashes]
        self.coins = []
        for raw in raws[:10]:
            cb = Block.from_hex(raw).vtx[0]
            n = [i for i, o in enumerate(cb.vout) if o.script_pubkey == P2SH_TRUE_SCRIPT][0]
            self.coins.append((cb.txid(), n, cb.vout[n].value))

        s = P2PConnection().connect(b.p2p_port)
        self.server = ChainServer(s, raws)
        v = parse_version(s.handshake(start_height=len(raws)))
        wait_until(lambda: b.getbestblockhash() == hashes[-1], timeout=120)
        self.version = 2 if v["services"] & NODE_WITNESS_DATA else 1
        s.send_message("sendcmpct", ser_sendcmpct(False, self.version))
        s.sync_with_ping()
        self.s = s

        self.check_rebuilt_from_pool(a, b)
        self.check_missing_transaction(a, b)
        self.check_short_id_collision(a, b)
        self.check_empty_compact_block(a, b)

    def new_tx(self):
        return spend_true_outputs([self.coins.pop(0)])

    def give(self, tx, to_a=True, to_b=True):
        if to_a:
            require_rpc(self.nodes[0], "sendrawtransaction", tx.hex())
        if to_b:
            self.s.send_message("tx", tx.serialize())
            wait_until(lambda: hash_hex(tx.txid()) in self.nodes[1].getrawmempool())

    def mined_block(self):
        tip = self.mine(1)[0]
        raw = self.nodes[0].getblock(tip, 0)
        self.server.add_block(raw)
        return tip, Block.from_hex(raw)

    def compact(self, block):
        return CompactBlock.from_block(block, random.getrandbits(64), use_wtxid=self.version == 2)

    def check_rebuilt_from_pool(self, a, b):
        for _ in range(3):
            self.give(self.new_tx())
        tip, block = self.mined_block()
        assert_equal(len(block.vtx), 4)
        start = self.s.mark()
        self.s.send_message("cmpctblock", self.compact(block).serialize())
        wait_until(lambda: b.getbestblockhash() == tip)
        self.s.sync_with_ping()
        assert_equal(self.s.received("getblocktxn", start), [])
        assert_equal(self.s.received("getdata", start), [])
        assert_equal(b.getrawmempool(), [])

    def check_missing_transaction(self, a, b):
        known = self.new_tx()
        unknown = self.new_tx()
        self.give(known)
        self.give(unknown, to_b=False)
        tip, block = self.mined_block()
        position = [i for i, t in enumerate(block.vtx) if t.txid() == unknown.txid()][0]
        start = self.s.mark()
        self.s.send_message("cmpctblock", self.compact(block).serialize())
        block_hash, indexes = parse_getblocktxn(Reader(self.s.wait_for("getblocktxn", start=start)))
        assert_equal((block_hash, indexes), (block.block_id(), [position]))
        self.s.send_message("blocktxn", block.block_id() + ser_compact(1) + unknown.serialize())
        wait_until(lambda: b.getbestblockhash() == tip)

    def check_short_id_collision(self, a, b):
        t1, t2 = self.new_tx(), self.new_tx()
        self.give(t1)
        self.give(t2)
        tip, block = self.mined_block()
        c = self.compact(block)
        c.short_ids[1] = c.short_ids[0]
        start = self.s.mark()
        self.s.send_message("cmpctblock", c.serialize())
        # Two equal ids: the full block is fetched instead, and served.
        self.s.wait_for("getdata", start=start,
                        predicate=lambda p: any(t & ~MSG_WITNESS_FLAG == MSG_BLOCK and h == block.block_id()
                                                for t, h in parse_inv(p)))
        wait_until(lambda: b.getbestblockhash() == tip)
        assert_equal(self.s.received("getblocktxn", start), [])

    def check_empty_compact_block(self, a, b):
        tip, block = self.mined_block()
        c = self.compact(block)
        c.short_ids, c.prefilled = [], []
        bad = P2PConnection().connect(b.p2p_port)
        bad.handshake()
        bad.send_message("sendcmpct", ser_sendcmpct(False, self.version))
        bad.sync_with_ping()
        bad.send_message("cmpctblock", c.serialize())
        bad.wait_for_disconnect()
        # The honest peer still delivers the block afterwards.
        self.s.send_message("cmpctblock", self.compact(block).serialize())
        wait_until(lambda: b.getbestblockhash() == tip)


if __name__ == "__main__":
    CompactTest().main()

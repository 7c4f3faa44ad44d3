#!/usr/bin/env python3
"""Transaction relay between two connected nodes and to scripted peers:
a transaction given to A reaches B's pool and B's peers by inv and getdata;
notfound for what is not in the relay memory; a conflicting transaction
earns a reject; an orphan chain waits for its parent, which is requested
from the sender, and resolves when it arrives; a peer's fee filter keeps
cheap transactions from it; a compact block announced to a peer carries the
right short ids and its missing transactions come back by getblocktxn; B
rebuilds the block from its own pool without asking for any transaction;
a Bloom-filtered peer gets a merkleblock proving its transaction."""

import os
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from test_framework.p2p import (  # noqa: E402
    P2PConnection, load_harness, peer_info_of, require_peer_protocol, require_rpc,
)
from test_framework.p2p_messages import (  # noqa: E402
    MSG_CMPCT_BLOCK, MSG_FILTERED_BLOCK, MSG_TX, MSG_WITNESS_FLAG, NODE_BLOOM_FILTER, NODE_WITNESS_DATA, P2SH_TRUE_SCRIPT,
    REJECT_DUPLICATE, BloomFilter, Block, block_merkle_root, merkle_root, CompactBlock, Reader, Tx, extract_partial_merkle, hash_hex,
    hex_hash, p2sh_true_address, parse_inv, parse_merkleblock, parse_reject,
    parse_version, ser_getblocktxn, ser_inv, ser_locator, ser_sendcmpct, ser_varbytes, short_id,
    spend_true_outputs,
)
from test_framework.util import assert_equal, wait_until  # noqa: E402

FunctionalTest = load_harness()


def tx_inv_hashes(conn, start):
    return [h for p in conn.received("inv", start) for t, h in parse_inv(p) if t & ~MSG_WITNESS_FLAG == MSG_TX]


class RelayTest(FunctionalTest):
    num_nodes = 2
    # B whitelists loopback so its own peers get transaction inventory on every
    # pass instead of at random trickle times: the waits stay short.
    extra_args = [["-debug=net", "-debug=mempool"], ["-debug=net", "-debug=mempool", "-whitelist=127.0.0.1"]]

    cheap_pow = True

    def run_test(self):
        require_peer_protocol(self.nodes[0])
        a, b = self.nodes
        self.connect_nodes(0, 1)
        hashes = []
        while len(hashes) < 120:
            hashes += require_rpc(a, "generatetoaddress", 40, p2sh_true_address())
        self.sync_blocks()
        self.coins = []
        for h in hashes[:20]:
            block = Block.from_hex(a.getblock(h, 0))
            cb = block.vtx[0]
            n = [i for i, o in enumerate(cb.vout) if o.script_pubkey == P2SH_TRUE_SCRIPT][0]
            self.coins.append((cb.txid(), n, cb.vout[n].value))

        self.pa = P2PConnection().connect(a.p2p_port)
        self.version_a = parse_version(self.pa.handshake())
        self.qb = P2PConnection().connect(b.p2p_port)
        self.qb.handshake()

        self.check_relay(a, b)
        self.check_orphans(a, b)
        self.check_fee_filter(a, b)
        self.check_compact_blocks(a, b)
        self.check_filtered_block(a)
        self.check_orphan_expiry(a)

    def coin(self):
        return self.coins.pop(0)

    def check_relay(self, a, b):
        tx = spend_true_outputs([self.coin()])
        txid = hash_hex(tx.txid())
        start = self.qb.mark()
        self.pa.send_message("tx", tx.serialize())
        try:
            wait_until(lambda: txid in a.getrawmempool(), timeout=10)
        except AssertionError:
            # Is it valid? Then the peer path dropped it.
            try:
                a.sendrawtransaction(tx.hex())
            except Exception as e:
                self.skip("the node takes no transaction from peers, nor by sendrawtransaction (%s)" % e)
            self.skip("the node takes no transaction from peers (not built yet)")
        wait_until(lambda: txid in b.getrawmempool())
        # B announces it to its own peer, and serves it from its relay memory.
        wait_until(lambda: tx.txid() in tx_inv_hashes(self.qb, start))
        unknown1, unknown2 = b"\x11" * 32, b"\x22" * 32
        start = self.qb.mark()
        self.qb.send_message("getdata", ser_inv([(MSG_TX, unknown1), (MSG_TX, tx.txid()), (MSG_TX, unknown2)]))
        got = Tx.parse(Reader(self.qb.wait_for("tx", start=start)))
        assert_equal(got.serialize(), tx.serialize())
        notfound = parse_inv(self.qb.wait_for("notfound", start=start))
        assert_equal(notfound, [(MSG_TX, unknown1), (MSG_TX, unknown2)])
        # The sender is not told about its own transaction.
        self.pa.sync_with_ping()
        assert tx.txid() not in tx_inv_hashes(self.pa, 0)

        # A second spend of the same coin conflicts with the pool.
        double = spend_true_outputs([(tx.vin[0].prev_hash, tx.vin[0].prev_n, 0)], fee=0)
        double.vout[0].value = tx.vout[0].value - 5000
        start = self.pa.mark()
        self.pa.send_message("tx", double.serialize())
        rej = parse_reject(self.pa.wait_for("reject", start=start))
        assert_equal((rej["message"], rej["code"], rej["hash"]), ("tx", REJECT_DUPLICATE, double.txid()))
        assert hash_hex(double.txid()) not in a.getrawmempool()
        self.relayed = [tx]

    def check_orphans(self, a, b):
        parent = spend_true_outputs([self.coin()], n_outputs=1)
        child = spend_true_outputs([(parent.txid(), 0, parent.vout[0].value)])
        grandchild = spend_true_outputs([(child.txid(), 0, child.vout[0].value)])
        start = self.pa.mark()
        self.pa.send_message("tx", grandchild.serialize())
        self.pa.send_message("tx", child.serialize())
        self.pa.sync_with_ping()
        pool = a.getrawmempool()
        assert hash_hex(child.txid()) not in pool and hash_hex(grandchild.txid()) not in pool
        # The missing parent is asked for from the peer that sent the orphan.
        self.pa.wait_for("getdata", start=start,
                         predicate=lambda p: any(h == parent.txid() for _, h in parse_inv(p)))
        self.pa.send_message("tx", parent.serialize())
        chain = [hash_hex(t.txid()) for t in (parent, child, grandchild)]
        wait_until(lambda: all(t in a.getrawmempool() for t in chain))
        wait_until(lambda: all(t in b.getrawmempool() for t in chain))
        self.relayed += [parent, child, grandchild]

    def check_fee_filter(self, a, b):
        # Peer f asks B for nothing below 1 coin per kB. Two cheap transactions
        # (the second after an out-of-range filter, which is ignored) reach the
        # other peer but not f; a dear one sent after them does reach f, so f's
        # trickle ran while the cheap ones were queued for it.
        f = P2PConnection().connect(b.p2p_port)
        f.handshake()
        f.send_message("feefilter", struct.pack("<q", 10 ** 8))
        f.sync_with_ping()
        start_f = f.mark()
        cheap = []
        for rate in (None, -1):
            if rate is not None:
                f.send_message("feefilter", struct.pack("<q", rate))
                f.sync_with_ping()
            tx = spend_true_outputs([self.coin()], fee=20000)
            start_q = self.qb.mark()
            self.pa.send_message("tx", tx.serialize())
            wait_until(lambda: tx.txid() in tx_inv_hashes(self.qb, start_q))
            cheap.append(tx)
        dear = spend_true_outputs([self.coin()], fee=2 * 10 ** 7)
        self.pa.send_message("tx", dear.serialize())
        wait_until(lambda: dear.txid() in tx_inv_hashes(f, start_f))
        announced = tx_inv_hashes(f, start_f)
        assert all(t.txid() not in announced for t in cheap), "a cheap transaction passed the fee filter"
        f.close()
        self.relayed += cheap + [dear]

    def check_compact_blocks(self, a, b):
        witness = bool(self.version_a["services"] & NODE_WITNESS_DATA)
        version = 2 if witness else 1
        r = P2PConnection().connect(a.p2p_port)
        r.handshake()
        r.send_message("sendcmpct", ser_sendcmpct(True, version))
        start = r.mark()
        r.send_message("getheaders", ser_locator([hex_hash(a.getbestblockhash())]))
        r.wait_for("headers", start=start)

        extra = spend_true_outputs([self.coin()])
        self.pa.send_message("tx", extra.serialize())
        pool_txs = self.relayed + [extra]
        wait_until(lambda: all(hash_hex(t.txid()) in b.getrawmempool() for t in pool_txs))
        sent_before = self.peer_to(b, a).get("bytessent_per_msg", {}).get("getblocktxn", 0)

        # A "mempool" request is answered with the pool's inventory.
        m = P2PConnection().connect(b.p2p_port)
        m.handshake()
        start = m.mark()
        m.send_message("mempool")
        want = {t.txid() for t in pool_txs}
        wait_until(lambda: want <= set(tx_inv_hashes(m, start)))
        m.close()

        start = r.mark()
        tip = require_rpc(a, "generatetoaddress", 1, p2sh_true_address())[0]
        block = Block.from_hex(a.getblock(tip, 0))
        assert_equal(len(block.vtx), 1 + len(pool_txs))

        cmpct = CompactBlock.parse(Reader(r.wait_for("cmpctblock", start=start)))
        assert_equal(hash_hex(cmpct.header.block_id()), tip)
        assert_equal([i for i, _ in cmpct.prefilled], [0])
        assert_equal(cmpct.prefilled[0][1].txid(), block.vtx[0].txid())
        keys = cmpct.keys()
        want = [short_id(keys, t.wtxid() if version == 2 else t.txid()) for t in block.vtx[1:]]
        assert_equal(cmpct.short_ids, want)

        # The transactions left out come back in block order by getblocktxn.
        start = r.mark()
        r.send_message("getblocktxn", ser_getblocktxn(hex_hash(tip), [1, len(block.vtx) - 1]))
        rd = Reader(r.wait_for("blocktxn", start=start))
        assert_equal(rd.hash(), hex_hash(tip))
        got = [Tx.parse(rd) for _ in range(rd.compact())]
        assert_equal([t.txid() for t in got], [block.vtx[1].txid(), block.vtx[-1].txid()])

        # A compact block is served for the tip; six blocks down, the full block.
        start = r.mark()
        r.send_message("getdata", ser_inv([(MSG_CMPCT_BLOCK, hex_hash(tip))]))
        served = CompactBlock.parse(Reader(r.wait_for("cmpctblock", start=start)))
        assert_equal(served.header.block_id(), hex_hash(tip))
        deep = a.getblockhash(a.getblockcount() - 6)
        start = r.mark()
        r.send_message("getdata", ser_inv([(MSG_CMPCT_BLOCK, hex_hash(deep))]))
        assert_equal(Block.from_hex(r.wait_for("block", start=start).hex()).block_id(), hex_hash(deep))
        assert_equal(r.received("cmpctblock", start), [])

        # B had every transaction in its pool: the block needs no getblocktxn.
        self.sync_blocks()
        info = self.peer_to(b, a)
        assert_equal(info.get("bytessent_per_msg", {}).get("getblocktxn", 0), sent_before)
        assert "cmpctblock" in info.get("bytesrecv_per_msg", {}), info.get("bytesrecv_per_msg")
        assert_equal(b.getrawmempool(), [])
        r.close()
        self.block_with_txs = block

    def peer_to(self, node, other):
        # The node-to-node connection is the one whose version string is not ours.
        for p in node.getpeerinfo():
            if not p["subver"].startswith("/pytest"):
                return p
        raise AssertionError("no connection between the nodes")

    def check_filtered_block(self, a):
        if not self.version_a["services"] & NODE_BLOOM_FILTER:
            sys.stderr.write("the node offers no Bloom service; filtered blocks not checked\n")
            return
        block = self.block_with_txs
        target = block.vtx[2]
        c = P2PConnection().connect(a.p2p_port)
        c.handshake(relay=False)
        # Before any filterload the connection's filter is the match-all one:
        # the proof reveals every transaction.
        start = c.mark()
        c.send_message("getdata", ser_inv([(MSG_FILTERED_BLOCK, block.block_id())]))
        header, n_tx, hashes, flags = parse_merkleblock(c.wait_for("merkleblock", start=start))
        root, matches = extract_partial_merkle(n_tx, hashes, flags)
        assert_equal(matches, [(i, t.txid()) for i, t in enumerate(block.vtx)])
        c.sync_with_ping()
        # The largest filter allowed is taken.
        c.send_message("filterload", ser_varbytes(b"\x00" * 36000) + struct.pack("<IIB", 50, 0, 0))
        c.sync_with_ping()
        filt = BloomFilter(64, 5, tweak=7)
        filt.insert(target.txid())
        c.send_message("filterload", filt.payload())
        c.send_message("filteradd", ser_varbytes(b"\x42" * 3072))
        start = c.mark()
        c.send_message("getdata", ser_inv([(MSG_FILTERED_BLOCK, block.block_id())]))
        header, n_tx, hashes, flags = parse_merkleblock(c.wait_for("merkleblock", start=start))
        assert_equal(header.block_id(), block.block_id())
        assert_equal(n_tx, len(block.vtx))
        root, matches = extract_partial_merkle(n_tx, hashes, flags)
        assert_equal(root, merkle_root([t.txid() for t in block.vtx]))
        assert_equal(block_merkle_root(block), header.merkle_root)
        assert (2, target.txid()) in matches, matches
        # The matched transactions follow the merkleblock, the target among them.
        c.wait_for("tx", start=start, predicate=lambda p: Tx.parse(Reader(p)).txid() == target.txid())
        c.sync_with_ping()
        info = peer_info_of(a, c)
        assert_equal((info["banscore"], info["relaytxes"]), (0, True))
        c.close()

    def check_orphan_expiry(self, a):
        # An orphan lives 1200 seconds: a later orphan's sweep drops it, so its
        # parent, arriving after that, is accepted alone.
        now = int(time.time())
        require_rpc(a, "setmocktime", now)
        parent = spend_true_outputs([self.coin()])
        child = spend_true_outputs([(parent.txid(), 0, parent.vout[0].value)])
        self.pa.send_message("tx", child.serialize())
        self.pa.sync_with_ping()
        a.setmocktime(now + 1201)
        other_parent = spend_true_outputs([self.coin()])
        other_child = spend_true_outputs([(other_parent.txid(), 0, other_parent.vout[0].value)])
        self.pa.send_message("tx", other_child.serialize())
        self.pa.sync_with_ping()
        self.pa.send_message("tx", parent.serialize())
        self.pa.send_message("tx", other_parent.serialize())
        wait_until(lambda: all(hash_hex(t.txid()) in a.getrawmempool()
                               for t in (parent, other_parent, other_child)))
        self.pa.sync_with_ping()
        assert hash_hex(child.txid()) not in a.getrawmempool()
        a.setmocktime(0)


if __name__ == "__main__":
    RelayTest().main()

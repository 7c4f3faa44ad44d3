#!/usr/bin/env python3
"""Block synchronisation seen from outside. A scripted peer serves node B a
501-block chain mined on node A and checks that B syncs headers first; node A
answers getheaders and getblocks (500 entries, then the continuation inv);
a new block announced to B by headers is fetched by getdata; and once the
nodes are connected, a block mined on A reaches B and is announced onwards
by headers or by inv as each peer asked; a fresh third node connected to A
downloads the whole chain, headers first."""
# label: long under ThreadSanitizer

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from test_framework.p2p import (  # noqa: E402
    ChainServer, P2PConnection, load_harness, require_peer_protocol, require_rpc,
)
from test_framework.p2p_messages import (  # noqa: E402
    MSG_BLOCK, MSG_WITNESS_FLAG, Block, Reader, hash_hex, hex_hash, p2sh_true_address, parse_headers, parse_inv,
    ser_inv, ser_locator,
)
from test_framework.util import assert_equal, wait_until  # noqa: E402

FunctionalTest = load_harness()

CHAIN_LENGTH = 501


class SyncTest(FunctionalTest):
    num_nodes = 3
    extra_args = [["-debug=net"], ["-debug=net"], ["-debug=net"]]

    # A long chain travels; its proof of work is not tested (real work took
    # the test past its time-out on a loaded machine).
    cheap_pow = True

    def mine(self, node, n):
        hashes = []
        while len(hashes) < n:
            hashes += require_rpc(node, "generatetoaddress", min(50, n - len(hashes)), p2sh_true_address())
        return hashes

    def run_test(self):
        require_peer_protocol(self.nodes[0])
        a, b = self.nodes[:2]
        self.check_getheaders_ignored_in_ibd(b)
        hashes = self.mine(a, CHAIN_LENGTH)
        raws = [a.getblock(h, 0) for h in hashes]
        self.hashes = hashes
        server, feeder = self.check_headers_first(b, raws, hashes)
        self.check_getheaders_answers(a, hashes)
        self.check_getblocks(a, hashes)
        self.check_header_announcement_fetch(a, b, server, feeder)
        feeder.close()
        self.check_node_to_node(a, b)
        self.check_fresh_node_catches_up(a, self.nodes[2])

    def check_getheaders_ignored_in_ibd(self, b):
        # A fresh node is in initial block download and answers no getheaders.
        p = P2PConnection().connect(b.p2p_port)
        p.handshake()
        p.send_message("getheaders", ser_locator([hex_hash(b.getblockhash(0))]))
        p.sync_with_ping()
        p.sync_with_ping()
        assert_equal(p.received("headers"), [])
        p.close()

    def check_headers_first(self, b, raws, hashes):
        s = P2PConnection().connect(b.p2p_port)
        server = ChainServer(s, raws)
        s.handshake(start_height=len(raws), user_agent=b"/feeder/")
        wait_until(lambda: b.getblockcount() == len(raws), timeout=120)
        assert_equal(b.getbestblockhash(), hashes[-1])

        kinds = [k for k, _ in server.requests]
        assert_equal(kinds[0], "getheaders")
        # No block is asked for before its header was served.
        first_getdata = kinds.index("getdata")
        assert "getheaders" in kinds[:first_getdata]
        requested = server.requested_blocks()
        assert_equal(sorted(requested), sorted(hex_hash(h) for h in hashes))
        # At most 16 blocks in flight from one peer.
        for kind, entries in server.requests:
            if kind == "getdata":
                assert len(entries) <= 16, len(entries)
        return server, s

    def check_getheaders_answers(self, a, hashes):
        p = P2PConnection().connect(a.p2p_port)
        p.handshake()
        genesis = hex_hash(a.getblockhash(0))

        # From genesis: every header, in chain order, below the 2000 limit.
        start = p.mark()
        p.send_message("getheaders", ser_locator([genesis]))
        headers = parse_headers(p.wait_for("headers", start=start))
        assert_equal([hash_hex(h.block_id()) for h in headers], hashes)

        # Empty locator: exactly the stop block's header.
        start = p.mark()
        p.send_message("getheaders", ser_locator([], stop=hex_hash(hashes[9])))
        headers = parse_headers(p.wait_for("headers", start=start))
        assert_equal([hash_hex(h.block_id()) for h in headers], [hashes[9]])

        # An inv of an unknown block is answered by getheaders up to that block.
        unknown = b"\x5a" * 32
        start = p.mark()
        p.send_message("inv", ser_inv([(MSG_BLOCK, unknown)]))
        req = Reader(p.wait_for("getheaders", start=start))
        req.i32()
        locator = [req.hash() for _ in range(req.compact())]
        assert_equal((locator[0], req.hash()), (hex_hash(hashes[-1]), unknown))
        p.sync_with_ping()
        assert_equal(p.received("getdata", start), [])

        # A stop hash in the middle ends the list there.
        start = p.mark()
        p.send_message("getheaders", ser_locator([hex_hash(hashes[99])], stop=hex_hash(hashes[104])))
        headers = parse_headers(p.wait_for("headers", start=start))
        assert_equal([hash_hex(h.block_id()) for h in headers], hashes[100:105])
        p.close()

    def check_getblocks(self, a, hashes):
        p = P2PConnection().connect(a.p2p_port)
        p.handshake()
        start = p.mark()
        p.send_message("getblocks", ser_locator([hex_hash(a.getblockhash(0))]))

        def announced():
            return [h for payload in p.received("inv", start) for t, h in parse_inv(payload) if t == MSG_BLOCK]

        wait_until(lambda: len(announced()) >= 500)
        p.sync_with_ping()
        assert_equal([hash_hex(h) for h in announced()], hashes[:500])

        # Fetching the 500th block brings the continuation: an inv of the tip.
        start = p.mark()
        p.send_message("getdata", ser_inv([(MSG_BLOCK, hex_hash(hashes[499]))]))
        block = Block.from_hex(p.wait_for("block", start=start).hex())
        assert_equal(hash_hex(block.block_id()), hashes[499])
        cont = parse_inv(p.wait_for("inv", start=start))
        assert_equal(cont, [(MSG_BLOCK, hex_hash(a.getbestblockhash()))])
        p.close()

    def check_header_announcement_fetch(self, a, b, server, feeder):
        # A block B has not seen, announced by one header, is fetched at once.
        new_hash = self.mine(a, 1)[0]
        server.add_block(a.getblock(new_hash, 0))
        block = server.by_id[hex_hash(new_hash)]
        before = len(server.requested_blocks())
        feeder.send_message("headers", b"\x01" + block.header().serialize() + b"\x00")
        wait_until(lambda: b.getbestblockhash() == new_hash)
        assert_equal(server.requested_blocks()[before:], [hex_hash(new_hash)])
        kinds = [t for k, entries in server.requests if k == "getdata" for t, h in entries
                 if h == hex_hash(new_hash)]
        assert all(t & ~MSG_WITNESS_FLAG == MSG_BLOCK for t in kinds), kinds
        self.hashes.append(new_hash)

    def check_node_to_node(self, a, b):
        # Peers of B: h wants headers and has told B where it stands; i wants inv.
        h = P2PConnection().connect(b.p2p_port)
        h.handshake()
        h.send_message("sendheaders")
        tip = b.getbestblockhash()
        start = h.mark()
        h.send_message("getheaders", ser_locator([hex_hash(tip)]))
        h.wait_for("headers", start=start)
        i = P2PConnection().connect(b.p2p_port)
        i.handshake()
        i.sync_with_ping()

        self.connect_nodes(0, 1)
        mark_h, mark_i = h.mark(), i.mark()
        new_hash = self.mine(a, 1)[0]
        self.sync_blocks([a, b])
        assert_equal(b.getbestblockhash(), new_hash)

        def headers_of_new():
            return any(hash_hex(x.block_id()) == new_hash for p in h.received("headers", mark_h)
                       for x in parse_headers(p))

        wait_until(headers_of_new)
        got = [parse_headers(p) for p in h.received("headers", mark_h)]
        assert_equal([[hash_hex(x.block_id()) for x in hs] for hs in got if hs], [[new_hash]])
        assert_equal([e for p in h.received("inv", mark_h) for e in parse_inv(p) if e[0] == MSG_BLOCK], [])
        inv = i.wait_for("inv", start=mark_i, predicate=lambda p: (MSG_BLOCK, hex_hash(new_hash)) in parse_inv(p))
        assert (MSG_BLOCK, hex_hash(new_hash)) in parse_inv(inv)

        start = h.mark()
        h.send_message("getdata", ser_inv([(MSG_BLOCK | MSG_WITNESS_FLAG, hex_hash(new_hash))]))
        block = Block.from_hex(h.wait_for("block", start=start).hex())
        assert_equal(hash_hex(block.block_id()), new_hash)
        assert_equal(block.serialize().hex(), b.getblock(new_hash, 0))
        h.close()
        i.close()

    def check_fresh_node_catches_up(self, a, c):
        # A fresh node connected to A downloads the whole chain, headers first.
        self.connect_nodes(2, 0)
        self.sync_blocks([a, c], timeout=120)
        peer = [p for p in c.getpeerinfo() if not p["inbound"]][0]
        sent, got = peer["bytessent_per_msg"], peer["bytesrecv_per_msg"]
        assert "getheaders" in sent and "getdata" in sent, sent
        assert "headers" in got and "block" in got, got
        log = c.debug_log()
        assert -1 < log.find("sending getheaders") < log.find("sending getdata"), "blocks asked before headers"


if __name__ == "__main__":
    SyncTest().main()

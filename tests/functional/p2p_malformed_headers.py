#!/usr/bin/env python3
"""A "headers" message whose CryptoNote part does not decode, sent as an
attacker would: it is refused as malformed and costs the sender points, so
five of them end the connection; and a peer that is never punished (a
whitelisted one) cannot fill the debug log with the lines such messages
write."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from test_framework.p2p import P2PConnection, ban_score, load_harness, peer_info_of, require_peer_protocol  # noqa: E402
from test_framework.p2p_messages import REJECT_MALFORMED, Block, parse_reject, ser_compact  # noqa: E402
from test_framework.util import assert_equal, wait_until  # noqa: E402
from p2p_wire import REGTEST_GENESIS_HEX  # noqa: E402

FunctionalTest = load_harness()

MARKER = "malformed CryptoNote header"


def broken_headers_message():
    """One header: the genesis header's fixed fields, then a 24-byte blob
    that is no CryptoNote header, then the transaction count."""
    h = Block.from_hex(REGTEST_GENESIS_HEX).header()
    h.cn_blob = b"\xff" * 24
    return ser_compact(1) + h.serialize() + b"\x00"


class MalformedHeadersTest(FunctionalTest):
    num_nodes = 2
    extra_args = [[], ["-whitelist=127.0.0.1"]]

    def run_test(self):
        require_peer_protocol(self.nodes[0])
        node, white = self.nodes
        payload = broken_headers_message()
        assert_equal(len(payload), 139)

        c = P2PConnection().connect(node.p2p_port)
        c.handshake()
        c.sync_with_ping()
        start = c.mark()
        c.send_message("headers", payload)
        got = parse_reject(c.wait_for("reject", start=start))
        assert_equal((got["message"], got["code"], got["reason"]), ("headers", REJECT_MALFORMED, "error parsing message"))
        c.sync_with_ping()
        assert_equal(ban_score(node, c), 20)
        for _ in range(4):
            c.send_message("headers", payload)
        c.wait_for_disconnect()
        wait_until(lambda: peer_info_of(node, c) is None)

        # The whitelisted node keeps the peer whatever it sends; the log
        # takes a few of its lines and then counts the rest.
        lines_before = white.debug_log().count(MARKER)
        size_before = len(white.debug_log())
        c = P2PConnection().connect(white.p2p_port)
        c.handshake()
        c.sync_with_ping()
        for _ in range(500):
            c.send_message("headers", payload)
        c.sync_with_ping(timeout=60)
        assert peer_info_of(white, c) is not None
        assert_equal(ban_score(white, c), 500 * 20)
        log = white.debug_log()
        written = log.count(MARKER) - lines_before
        assert 1 <= written <= 11, written
        # 500 reports of 170 bytes each would be 85 kB.
        assert len(log) - size_before < 20000, len(log) - size_before
        c.close()


if __name__ == "__main__":
    MalformedHeadersTest().main()

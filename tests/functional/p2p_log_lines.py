#!/usr/bin/env python3
"""The debug log lines that any peer can make, made over and over as an
attacker would: 2,000 connections ended with a reset, connections while
the network is switched off, and loopback peers
(never banned) or whitelisted ones (never punished) that connect again and
again and send malformed headers until they cross the ban threshold. Each
kind of line is written a few times and then only counted, and the node
still treats every such peer as before."""

import os
import re
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from test_framework.p2p import P2PConnection, ban_score, load_harness, peer_info_of, require_peer_protocol  # noqa: E402
from test_framework.util import assert_equal, wait_until  # noqa: E402
from p2p_malformed_headers import broken_headers_message  # noqa: E402

FunctionalTest = load_harness()

# The lines of one kind let through in a minute.
BURST = 10
WINDOW = 60
RESETS = 2000
BATCH = 50
COMEBACKS = 30
REFUSED = 300
STAMP = re.compile(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d")

# name, node arguments, lines each crossing writes, whether the peer stays
CROSSINGS = [
    ("loopback peer", [], ["BAN THRESHOLD EXCEEDED", "Warning: not banning local peer"], False),
    ("whitelisted peer", ["-whitelist=127.0.0.1"], ["BAN THRESHOLD EXCEEDED", "Warning: not punishing whitelisted peer"],
     True),
]


def allowed(seconds):
    """The most lines of one kind the node may write in that many seconds."""
    return BURST * (int(seconds // WINDOW) + 1)


def new_lines(node, before):
    return node.debug_log()[len(before):].splitlines()


def entries(lines):
    """The lines that start an entry (a report runs over several lines)."""
    return [line for line in lines if STAMP.match(line)]


def count(lines, text):
    return sum(1 for line in lines if text in line)


class PeerLogLinesTest(FunctionalTest):
    num_nodes = len(CROSSINGS)
    extra_args = [args for _, args, _, _ in CROSSINGS]

    def run_test(self):
        require_peer_protocol(self.nodes[0])
        failures = []
        parts = [lambda: self.resets(self.nodes[0]), lambda: self.refused_while_inactive(self.nodes[0])]
        for (name, _, texts, stays), node in zip(CROSSINGS, self.nodes):
            parts.append(lambda node=node, name=name, texts=texts, stays=stays: self.crossings(node, name, texts, stays))
        for part in parts:
            try:
                part()
            except AssertionError as e:
                failures.append(repr(e))
        assert not failures, "\n".join(failures)

    def resets(self, node):
        before = node.debug_log()
        started = time.monotonic()
        for _ in range(RESETS // BATCH):
            socks = [socket.create_connection(("127.0.0.1", node.p2p_port), timeout=30) for _ in range(BATCH)]
            for s in socks:
                # Closed with SO_LINGER 0: the node's end reads a reset.
                s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                s.close()
        # The node accepts in order: once a last peer is through its
        # handshake and alone, every reset before it has been read.
        last = P2PConnection().connect(node.p2p_port)
        last.handshake()
        last.sync_with_ping()
        wait_until(lambda: node.getconnectioncount() == 1, timeout=120)
        last.close()
        elapsed = time.monotonic() - started
        lines = new_lines(node, before)
        written = count(lines, "socket recv error")
        assert 1 <= written <= allowed(elapsed), (written, elapsed)
        # No other line per connection either; each let through may follow
        # one that counts those held back.
        assert len(entries(lines)) <= 2 * allowed(elapsed) + 10, (len(lines), lines[:40])

    def refused_while_inactive(self, node):
        """With the network switched off every connection is closed at once,
        with a line of its own."""
        node.setnetworkactive(False)
        before = node.debug_log()
        started = time.monotonic()
        for _ in range(REFUSED):
            with socket.create_connection(("127.0.0.1", node.p2p_port), timeout=30) as s:
                # The node closes it at once: an end of file, or a reset.
                try:
                    assert_equal(s.recv(1), b"")
                except ConnectionResetError:
                    pass
        elapsed = time.monotonic() - started
        node.setnetworkactive(True)
        written = count(new_lines(node, before), "dropped: not accepting new connections")
        assert 1 <= written <= allowed(elapsed), (written, elapsed)

    def crossings(self, node, name, texts, stays):
        payload = broken_headers_message()
        before = node.debug_log()
        started = time.monotonic()
        for i in range(COMEBACKS):
            c = P2PConnection().connect(node.p2p_port)
            c.handshake()
            c.sync_with_ping()
            # 20 points each: the fifth crosses the threshold of 100.
            for _ in range(5):
                c.send_message("headers", payload)
            if stays:
                c.sync_with_ping()
                assert_equal((name, i, ban_score(node, c)), (name, i, 100))
                assert peer_info_of(node, c) is not None, (name, i)
                c.close()
                wait_until(lambda: peer_info_of(node, c) is None)
            else:
                c.wait_for_disconnect()
        elapsed = time.monotonic() - started
        assert_equal(node.listbanned(), [])
        lines = new_lines(node, before)
        for text in texts:
            written = count(lines, text)
            assert 1 <= written <= allowed(elapsed), (name, text, written, elapsed)
        # Every kind of line these peers make is bounded, so all of them are.
        assert len(entries(lines)) <= 8 * allowed(elapsed), (name, len(lines), lines[:40])


if __name__ == "__main__":
    PeerLogLinesTest().main()

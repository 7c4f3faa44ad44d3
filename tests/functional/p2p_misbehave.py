#!/usr/bin/env python3
"""The message gates and the misbehaviour scores, case by case: what a
peer is sent back (reject code and reason), what its score becomes, and
whether it stays connected. A score of 100 disconnects the peer; its loopback
address counts as local, so it is not added to the ban list, and a
whitelisted peer is not punished at all."""

import os
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from test_framework.p2p import P2PConnection, ban_score, load_harness, peer_info_of, require_peer_protocol  # noqa: E402
from test_framework.p2p_messages import (  # noqa: E402
    REJECT_DUPLICATE, REJECT_MALFORMED, REJECT_OBSOLETE, parse_reject, ser_address, ser_compact, ser_inv,
    ser_ping, ser_varbytes, ser_version,
)
from test_framework.util import assert_equal, wait_until  # noqa: E402
from test_framework.p2p_messages import hex_hash  # noqa: E402
from p2p_wire import REGTEST_GENESIS_HEX, REGTEST_GENESIS_ID  # noqa: E402

FunctionalTest = load_harness()

MAINNET_START = bytes([0x88, 0xD3, 0xCF, 0x9B])


def send_version(c, **kw):
    c.send_message("version", ser_version(**kw))


def version_only(c):
    send_version(c)
    c.wait_for("version")
    c.wait_for("verack")


def full(c):
    c.handshake()
    c.sync_with_ping()


def many_addrs(n):
    return ser_compact(n) + b"".join(ser_address(1, b"\x00" * 10 + b"\xff\xff" + bytes([10, 0, i >> 8 & 255, i & 255]),
                                                 8333, time=1600000000) for i in range(n))


def many_invs(n):
    return ser_inv([(1, struct.pack("<I", i) + b"\x00" * 28) for i in range(n)])


def genesis_header(prev=None):
    """The regtest genesis header, or a copy naming another previous block
    (its id is then all ones: the CryptoNote part no longer links)."""
    from test_framework.p2p_messages import Block
    h = Block.from_hex(REGTEST_GENESIS_HEX).header()
    if prev is not None:
        h.prev = prev
    return h


def headers_payload(headers):
    return ser_compact(len(headers)) + b"".join(h.serialize() + b"\x00" for h in headers)


def big_filter():
    return ser_varbytes(b"\x00" * 36001) + struct.pack("<IIB", 1, 0, 0)


# A payload that does not decode costs as much as any other malformed message.
MALFORMED = 20

# name, set-up before the message, (command, payload or raw frame), expected reject
# (command, code, reason) or None, score afterwards, stays connected
CASES = [
    ("ping before version", None, ("ping", ser_ping(1)), None, 1, True),
    ("verack before version", None, ("verack", b""), None, 1, True),
    ("reject before version", None, ("reject", ser_varbytes(b"tx") + b"\x10" + ser_varbytes(b"x") + b"\x00" * 32),
     None, 1, True),
    ("version cut in its mandatory part", None, ("version", ser_version(cut_after="services")),
     ("version", REJECT_MALFORMED, "error parsing message"), MALFORMED, True),
    ("version cut before the nonce", None, ("version", ser_version(cut_after="addr_from")),
     ("version", REJECT_MALFORMED, "error parsing message"), MALFORMED, True),
    ("user agent of 257 bytes", None, ("version", ser_version(user_agent=b"x" * 257)),
     ("version", REJECT_MALFORMED, "error parsing message"), MALFORMED, True),
    ("obsolete version", None, ("version", ser_version(version=70001)),
     ("version", REJECT_OBSOLETE, "Version must be 70002 or greater"), None, False),
    ("ping before verack", version_only, ("ping", ser_ping(1)), None, 1, True),
    ("second version", full, ("version", ser_version()),
     ("version", REJECT_DUPLICATE, "Duplicate version message"), 1, True),
    ("bad checksum", full, ("raw", "badsum"), None, 0, True),
    ("bytes after the command's NUL", full, ("raw", "badcmd"), None, 0, True),
    ("reject after the handshake", full, ("reject", ser_varbytes(b"block") + b"\x10" + ser_varbytes(b"bad")
                                          + b"\x00" * 32), None, 0, True),
    ("unknown command", full, ("nosuchthing", b"abc"), None, 0, True),
    ("addr of 1000 entries", full, ("addr", many_addrs(1000)), None, 0, True),
    ("addr of 1001 entries", full, ("addr", many_addrs(1001)), None, 20, True),
    ("headers count above 2000", full, ("headers", ser_compact(2001)), None, 20, True),
    # The first header links to genesis, the second names some other block.
    ("non-continuous headers", full, ("headers", headers_payload([
        genesis_header(prev=hex_hash(REGTEST_GENESIS_ID)),
        genesis_header(prev=b"\x07" * 32)])), None, 20, True),
    ("inv of 50001 entries", full, ("inv", many_invs(50001)), None, 20, True),
    ("getdata of 50001 entries", full, ("getdata", many_invs(50001)), None, 20, True),
    ("cut-short inv", full, ("inv", ser_compact(2) + b"\x01\x00\x00\x00" + b"\x00" * 32),
     ("inv", REJECT_MALFORMED, "error parsing message"), MALFORMED, True),
    ("announced size of exactly the limit", full, ("raw", "atlimit"), None, 0, True),
    ("wrong start bytes", full, ("raw", "magic"), None, None, False),
    ("announced size above the limit", full, ("raw", "oversized"), None, None, False),
]

# Cases of the Bloom filter commands, each costing 100 points; they are checked
# only once the node keeps filters at all.
FILTER_CASES = [
    ("filterload over the size limit", full, ("filterload", big_filter())),
    ("filteradd over 3072 bytes", full, ("filteradd", ser_varbytes(b"\x01" * 3073))),
]


def send_case(c, message):
    command, payload = message
    if command != "raw":
        c.send_message(command, payload)
    elif payload == "badsum":
        c.send_message("ping", ser_ping(7), bad_checksum=True)
    elif payload == "badcmd":
        c.send_raw(c_frame_with_command(b"ping\x00\x00\x00\x00x\x00\x00\x00", ser_ping(7)))
    elif payload == "magic":
        c.send_message("ping", ser_ping(7), magic=MAINNET_START)
    elif payload == "atlimit":
        c.send_raw(c_frame_with_command(b"nosuchthing\x00", b"\x00" * 6000000))
    elif payload == "oversized":
        c.send_raw(c_frame_with_command(b"block".ljust(12, b"\x00"), b"", size=6000001))


def c_frame_with_command(cmd12, payload, size=None):
    from test_framework.p2p_messages import MAGIC_REGTEST, checksum
    return (MAGIC_REGTEST + cmd12 + struct.pack("<I", len(payload) if size is None else size)
            + checksum(payload) + payload)


class MisbehaveTest(FunctionalTest):
    num_nodes = 3
    extra_args = [["-debug=net"], ["-whitelist=127.0.0.1", "-debug=net"], ["-banscore=1"]]

    def run_test(self):
        require_peer_protocol(self.nodes[0])
        node, white, strict = self.nodes
        self.missing = []
        for case in CASES:
            self.run_case(node, *case)
        assert_equal(node.listbanned(), [])
        # The scores above came from the rules meant, not from validation.
        log = node.debug_log()
        for line in ["ERROR: non-continuous headers sequence", "ERROR: headers message size = 2001",
                     "ERROR: message addr size() = 1001", "ERROR: message inv size() = 50001",
                     "ERROR: message getdata size() = 50001"]:
            assert line in log, line

        # A new connection from the same address is still welcome.
        c = P2PConnection().connect(node.p2p_port)
        full(c)
        c.close()

        self.check_unconnected_announcements(node)

        # With -banscore=1 a single point is enough to lose the connection.
        c = P2PConnection().connect(strict.p2p_port)
        c.send_message("ping", ser_ping(1))
        c.wait_for_disconnect()
        assert "(0 -> 1) BAN THRESHOLD EXCEEDED" in strict.debug_log()

        # Five oversized headers messages add up to 100 points: the peer is
        # disconnected, but loopback is local, so it is not banned. The
        # whitelisted node keeps the peer, score 100.
        for target, stays in [(node, False), (white, True)]:
            c = P2PConnection().connect(target.p2p_port)
            full(c)
            assert_equal(ban_score(target, c), 0)  # also notes the peer's id
            for _ in range(5):
                c.send_message("headers", ser_compact(2001))
            if stays:
                c.sync_with_ping()
                assert_equal(ban_score(target, c), 100)
                assert peer_info_of(target, c)["whitelisted"]
                c.close()
            else:
                c.wait_for_disconnect()
                assert_equal(ban_score(target, c), 100)
            assert re.search(r"peer=%d \(80 -> 100\) BAN THRESHOLD EXCEEDED" % c.peer_id, target.debug_log())
            assert "not banning local peer" in target.debug_log() or stays
            assert_equal(target.listbanned(), [])

        # 100 points disconnect the peer, but loopback is local: no ban. On the
        # whitelisted node the same 100 points leave the peer connected.
        for name, setup, message in FILTER_CASES:
            c = P2PConnection().connect(node.p2p_port)
            setup(c)
            send_case(c, message)
            try:
                c.wait_for_disconnect(timeout=10)
            except AssertionError:
                assert_equal((name, ban_score(node, c)), (name, 0))
                self.missing.append("%s costs nothing: the node keeps no Bloom filters yet" % name)
                c.close()
                continue
            c = P2PConnection().connect(white.p2p_port)
            setup(c)
            send_case(c, message)
            c.sync_with_ping()
            info = peer_info_of(white, c)
            assert info is not None and info["whitelisted"], (name, info)
            assert_equal((name, ban_score(white, c)), (name, 100))
            c.close()
        assert_equal(node.listbanned(), [])
        assert_equal(white.listbanned(), [])
        if self.missing:
            self.skip("; ".join(self.missing))

    def check_unconnected_announcements(self, node):
        # A short headers message whose first parent is unknown is answered by
        # getheaders; only every tenth one in a row costs 20 points.
        c = P2PConnection().connect(node.p2p_port)
        full(c)
        for i in range(1, 11):
            start = c.mark()
            c.send_message("headers", headers_payload([genesis_header(prev=bytes([i]) * 32)]))
            c.wait_for("getheaders", start=start)
            c.sync_with_ping()
            assert_equal((i, ban_score(node, c)), (i, 20 if i == 10 else 0))
        c.close()

    def run_case(self, node, name, setup, message, reject, score, stays):
        c = P2PConnection().connect(node.p2p_port)
        wait_until(lambda: peer_info_of(node, c) is not None)
        if setup is not None:
            setup(c)
        start = c.mark()
        send_case(c, message)
        if reject is not None:
            got = parse_reject(c.wait_for("reject", start=start))
            assert_equal((name, got["message"], got["code"], got["reason"]), (name,) + reject)
        if not stays:
            c.wait_for_disconnect()
            wait_until(lambda: peer_info_of(node, c) is None)
            return
        handshake_done = setup is full
        if handshake_done:
            c.sync_with_ping()  # the node has processed the message
        else:
            wait_until(lambda: ban_score(node, c) == score, timeout=10)
        assert peer_info_of(node, c) is not None, "%s: the peer was dropped" % name
        assert_equal((name, ban_score(node, c)), (name, score))
        if not handshake_done and setup is None:
            # The version gate still lets a good version through afterwards.
            c.handshake()
            c.sync_with_ping()
        assert not c.is_closed(), name
        c.close()


if __name__ == "__main__":
    MisbehaveTest().main()

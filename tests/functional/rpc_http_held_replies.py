#!/usr/bin/env python3
"""The owner's memory budget against callers that are slow to take their
replies, and against body lengths the HTTP library reads its own way.

An `echo` of 900,000 numbers and an 8 MiB text, whose parse takes most of
the budget, gets a reply its client (a 4 KiB receive buffer) leaves in the
node's buffers: the call's values are gone once it has run, so the owner's
next large batch is read and answered whole at once, not refused as busy
at its deadline, and the held reply still comes whole once its client
reads.

While a held-back 30 MiB body holds the budget, a body whose Content-Length
has a sign or a vertical tab is answered 400 and closed instead of being
read beside it without a share; once the held-back body's client goes, the
large batch is served again."""

import json
import socket
import sys
import time

from rpc_http_batches import zeros
from rpc_http_budget import post_whole
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, closed_by_peer, status_kib, wait_until

# Long: nothing but the node's own rules may end a held reply or a wait.
SERVER_TIMEOUT = 120
NUMBERS = 900_000
TEXT_BYTES = 8 * 1024 * 1024
LARGE_BATCH = 999_998
HELD_BODY = 30 * 1024 * 1024


def read_reply(sock, data=b"", timeout=60):
    """Status, head and body of one HTTP/1.1 reply with a Content-Length,
    data being what was read of it already."""
    sock.settimeout(timeout)
    while b"\r\n\r\n" not in data:
        part = sock.recv(65536)
        assert part, "closed before the head: %r" % data
        data += part
    head, body = data.split(b"\r\n\r\n", 1)
    lines = head.split(b"\r\n")
    fields = {k.lower(): v for k, v in (line.split(b": ", 1) for line in lines[1:])}
    length = int(fields[b"content-length"])
    while len(body) < length:
        part = sock.recv(1 << 20)
        assert part, "closed after %d of %d bytes" % (len(body), length)
        body += part
    return int(lines[0].split()[1]), fields, body


class HttpHeldRepliesTest(FunctionalTest):
    num_nodes = 1
    extra_args = [["-rpcservertimeout=%d" % SERVER_TIMEOUT]]

    def large_batch_served(self, node):
        # A batch that had to wait for memory held elsewhere would be answered
        # 503 at the server's deadline: a 200 shows it was not kept waiting,
        # however long a loaded (or sanitized) node takes to answer it.
        start = time.monotonic()
        result = {}
        post_whole(node.rpc_port, node._auth_header(), zeros(LARGE_BATCH), result)
        took = time.monotonic() - start
        sys.stderr.write("large batch: status %s, whole %s, in %.1f s\n" % (result["status"], result["whole"], took))
        assert result["status"] == 200 and result["whole"], result

    def check_held_reply(self, node):
        pid = node.process.pid
        idle = status_kib(pid, "VmRSS")
        body = b'{"method":"echo","id":7,"params":[[' + b",".join([b"0"] * NUMBERS) + b'],"' + \
            b"t" * TEXT_BYTES + b'"]}'
        slow = socket.socket()
        slow.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        slow.connect(("127.0.0.1", node.rpc_port))
        slow.sendall(b"POST / HTTP/1.1\r\nHost: x\r\nAuthorization: %s\r\nContent-Length: %d\r\n\r\n" %
                     (node._auth_header().encode(), len(body)) + body)
        slow.settimeout(60)
        first = slow.recv(12)
        assert_equal(first, b"HTTP/1.1 200")
        sys.stderr.write("a reply left in the node's buffers: resident memory %+d KiB\n" %
                         (status_kib(pid, "VmRSS") - idle))
        self.large_batch_served(node)
        slow.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
        status, fields, rest = read_reply(slow, first)
        assert_equal(status, 200)
        reply = json.loads(rest)
        assert_equal(reply["id"], 7)
        assert_equal(reply["result"], [[0] * NUMBERS, "t" * TEXT_BYTES])
        slow.close()

    def check_signed_length(self, node):
        held = socket.create_connection(("127.0.0.1", node.rpc_port))
        held.sendall(b"POST / HTTP/1.1\r\nHost: x\r\nAuthorization: %s\r\nContent-Length: %d\r\n\r\n" %
                     (node._auth_header().encode(), HELD_BODY) + b" " * (HELD_BODY - 1))
        batch = zeros(LARGE_BATCH)
        for length in (b"+%d" % len(batch), b"\x0b%d" % len(batch)):
            sock = socket.create_connection(("127.0.0.1", node.rpc_port), timeout=60)
            sock.sendall(b"POST / HTTP/1.1\r\nHost: x\r\nAuthorization: %s\r\nContent-Length: %s\r\n\r\n" %
                         (node._auth_header().encode(), length))
            try:
                sock.sendall(batch)
            except OSError:
                pass  # refused before the body: the answer is to be read
            status, _, text = read_reply(sock)
            assert_equal(status, 400)
            assert text.startswith(b"Bad Content-Length"), text
            wait_until(lambda: closed_by_peer(sock), timeout=30)
            sock.close()
        # Its share is back once its client has gone.
        held.close()
        self.large_batch_served(node)

    def run_test(self):
        node = self.nodes[0]
        self.check_held_reply(node)
        self.check_signed_length(node)
        assert_equal(node.rpc("getblockcount"), 0)


if __name__ == "__main__":
    HttpHeldRepliesTest().main()

#!/usr/bin/env python3
"""Clients that post a batch whose reply passes 1 MiB and then read nothing
never keep the other callers out: with every worker's worth of them holding
replies (4 by default, 1 with -rpcthreads=1), owner calls on new
connections are answered, a held reply still arrives whole once its client
reads, and `stop` is answered and ends the node while they still hold
theirs. With -rpcthreads=1 a second such client, beyond the replies that
may wait apart from the pool, has its reply cut instead of holding the one
worker. -rpcservertimeout is long here, so nothing ends the held replies
but the node itself."""

import json
import socket
import sys
import time

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, wait_until

# A batch of this many `help` calls has a reply of several MiB.
HELP_CALLS = 2000
# Generous bounds for a loaded machine; the held replies would keep the
# workers for -rpcservertimeout (below), far longer.
CALL_SECONDS = 60
STOP_SECONDS = 60
SERVER_TIMEOUT = 3600


class HoldingClient:
    """A connection that posts the batch and reads only its reply's head.
    It keeps the socket's usual buffers: a receive buffer smaller than the
    loopback's segments would stall the reply in the kernel once it reads
    again."""

    def __init__(self, node):
        body = json.dumps([{"id": i, "method": "help"} for i in range(HELP_CALLS)]).encode()
        self.sock = socket.create_connection(("127.0.0.1", node.rpc_port), timeout=CALL_SECONDS)
        self.sock.sendall(b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: %s\r\n"
                          b"Content-Type: application/json\r\nContent-Length: %d\r\n\r\n" %
                          (node._auth_header().encode(), len(body)) + body)
        self.data = b""
        while b"\r\n\r\n" not in self.data:
            part = self.sock.recv(1024)
            assert part, "the node closed before the reply's head"
            self.data += part
        head, self.data = self.data.split(b"\r\n\r\n", 1)
        lines = head.split(b"\r\n")
        assert lines[0].startswith(b"HTTP/1.1 200"), lines[0]
        headers = dict(line.split(b": ", 1) for line in lines[1:])
        assert_equal(headers.get(b"Transfer-Encoding"), b"chunked")

    def read_rest(self):
        """The body and whether it ended properly (its last chunk came)
        rather than with the connection."""
        body = b""
        while True:
            while b"\r\n" not in self.data:
                if not self._fill():
                    return body, False
            size_line, self.data = self.data.split(b"\r\n", 1)
            size = int(size_line, 16)
            while len(self.data) < size + 2:
                if not self._fill():
                    return body, False
            body += self.data[:size]
            self.data = self.data[size + 2:]
            if size == 0:
                return body, True

    def _fill(self):
        try:
            part = self.sock.recv(1 << 20)
        except ConnectionResetError:
            return False
        self.data += part
        return bool(part)

    def close(self):
        self.sock.close()


class HttpSlowClientsTest(FunctionalTest):
    num_nodes = 1

    def setup_nodes(self):
        pass

    def start(self, *args):
        node = self.nodes[0]
        node.start(["-rpcservertimeout=%d" % SERVER_TIMEOUT, "-debug=http"] + list(args))
        node.wait_for_rpc()
        node.rpc_timeout = CALL_SECONDS
        return node

    def owner_calls(self, node, count):
        for _ in range(count):
            assert_equal(node.rpc("getblockcount"), 0)

    def check_whole(self, client):
        body, complete = client.read_rest()
        assert complete, "the held reply ended short"
        sys.stderr.write("a held reply of %d bytes came whole\n" % len(body))
        replies = json.loads(body)
        assert_equal([r["id"] for r in replies], list(range(HELP_CALLS)))
        assert all(r["error"] is None and "getblockcount" in r["result"] for r in replies)

    def stop_while_held(self, node):
        start = time.monotonic()
        node.rpc("stop")
        assert_equal(node.wait_for_exit(STOP_SECONDS), 0)
        sys.stderr.write("stopped in %.1f s with replies held\n" % (time.monotonic() - start))

    def check_default_workers(self):
        node = self.start()
        held = [HoldingClient(node) for _ in range(4)]
        self.owner_calls(node, 8)
        # A held reply goes on once its client reads, whole and in order.
        self.check_whole(held[0])
        held[0].close()
        self.owner_calls(node, 2)
        self.stop_while_held(node)
        for client in held[1:]:
            client.close()

    def check_one_worker(self):
        node = self.start("-rpcthreads=1")
        first = HoldingClient(node)
        # Answered by the one worker only once the first reply's wait has
        # left the pool.
        self.owner_calls(node, 3)
        # The one reply that may wait apart is taken: the second one's
        # worker keeps its place, and cuts the reply its client does not take.
        second = HoldingClient(node)
        wait_until(lambda: "Cut the reply to" in node.debug_log(), timeout=CALL_SECONDS)
        self.owner_calls(node, 3)
        _, complete = second.read_rest()
        assert not complete, "the second held reply was sent whole"
        second.close()
        self.check_whole(first)
        first.close()
        third = HoldingClient(node)
        self.owner_calls(node, 3)
        self.stop_while_held(node)
        third.close()

    def run_test(self):
        self.check_default_workers()
        self.check_one_worker()


if __name__ == "__main__":
    HttpSlowClientsTest().main()

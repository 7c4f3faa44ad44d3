#!/usr/bin/env python3
"""A request whose head waits for request memory has its body left unread in
its socket, but its connection is still watched: one whose client closes
(FIN) or resets (RST) gives its place back at once. Under `ulimit -n 256`
the server holds 8 connections; one holds back the last byte of a 30 MiB
body, and seven more each send a head declaring 30 MiB with credentials,
wait, and go. With no request deadline (`-rpcservertimeout=0`) nothing else would free
their places: the owner's call on a new connection would be answered "The
server is full" for ever. It is answered, the held-back body still open."""

import socket
import struct

from rpc_http_chunked_shares import BODY_BYTES, all_read, unanswered_and_open
from rpc_http_descriptors import LimitedNode
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, wait_until

GOERS = 7


class HttpWaitingCloseTest(FunctionalTest):
    num_nodes = 0

    def setup_nodes(self):
        pass

    def try_call(self, node):
        try:
            return node.getblockcount() == 0
        except Exception:
            return False

    def run_test(self):
        node = LimitedNode(0, self.tmpdir, 256)
        self.nodes.append(node)
        node.start(["-rpcservertimeout=0", "-debug=http"])
        node.wait_for_rpc()
        assert "HTTP: holding at most 8 connections" in node.debug_log()
        auth = node._auth_header().encode()
        head = b"POST / HTTP/1.1\r\nHost: x\r\nAuthorization: %s\r\nContent-Length: %d\r\n\r\n" % (auth, BODY_BYTES)

        held = socket.create_connection(("127.0.0.1", node.rpc_port), timeout=120)
        held.sendall(head + b" " * (BODY_BYTES - 1))
        wait_until(lambda: all_read(held, node.rpc_port), timeout=120)

        for reset in (False, True):
            goers = []
            for i in range(GOERS):
                s = socket.create_connection(("127.0.0.1", node.rpc_port), timeout=120)
                s.sendall(head)
                goers.append(s)
            # Each head is read and waits. (Body bytes the node does not read
            # would keep a closing client's FIN in its own socket, behind
            # them: only a reset could reach the node then.)
            for s in goers:
                wait_until(lambda: all_read(s, node.rpc_port), timeout=120)
                assert unanswered_and_open(s)
            for s in goers:
                if reset:
                    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                s.close()
            wait_until(lambda: self.try_call(node), timeout=60)
            assert unanswered_and_open(held)

        assert "while its request waited for memory" in node.debug_log()
        held.close()
        assert_equal(node.getblockcount(), 0)
        node.stop()


if __name__ == "__main__":
    HttpWaitingCloseTest().main()

#!/usr/bin/env python3
"""What a caller can make the RPC server hold, measured in the resident
memory of the running program: clients that stream pipelined requests and
never read a reply (without credentials, with a public method, with the
owner's cookie, and GETs), and a 30 MB body without credentials while a
public method exists, which is refused unread with 413 where a body within
the limit is still read. The desktop program serves with the same server and
is held to the same bound."""

import http.client
import json
import os
import select
import socket
import sys
import time

from rpc_http_attacks import read_status
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, status_kib, wait_until

STREAM_SECONDS = 5
STREAMS = 3
# Far above what the server needs for a few connections, far below what
# unbounded buffering reaches in a second of streaming (hundreds of MB).
BOUND_KIB = 32 * 1024


def stream_without_reading(pid, port, requests, seconds):
    """Writes the requests again and again on STREAMS connections for the
    given time, reading nothing; returns the sockets, the bytes the server
    took in and the growth of its resident memory. Stops early once the
    growth passes the bound, so a server that holds it all fails quickly."""
    socks = []
    for _ in range(STREAMS):
        s = socket.create_connection(("127.0.0.1", port))
        # A small receive buffer on our side: the replies back up soon.
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.setblocking(False)
        socks.append(s)
    chunk = requests * max(1, 65536 // len(requests))
    before = status_kib(pid, "VmRSS")
    sent = 0
    open_socks = list(socks)
    deadline = time.monotonic() + seconds
    while open_socks and time.monotonic() < deadline:
        _, writable, _ = select.select([], open_socks, [], 0.2)
        for s in writable:
            try:
                sent += s.send(chunk)
            except BlockingIOError:
                pass
            except OSError:
                open_socks.remove(s)  # the server closed it: it holds nothing of it
        if status_kib(pid, "VmRSS") - before >= BOUND_KIB:
            break
    return socks, sent, status_kib(pid, "VmRSS") - before


class HttpMemoryTest(FunctionalTest):
    num_nodes = 1

    def setup_nodes(self):
        pass

    def post_head(self, port, length, auth=None):
        s = socket.create_connection(("127.0.0.1", port))
        head = "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n" % length
        if auth:
            head += "Authorization: %s\r\n" % auth
        s.sendall((head + "\r\n").encode())
        return s

    def check_streams(self, node, port, name, requests):
        socks, sent, held = stream_without_reading(node.process.pid, port, requests, STREAM_SECONDS)
        sys.stderr.write("%s: %d bytes streamed, resident memory %+d KiB\n" % (name, sent, held))
        assert held < BOUND_KIB, (name, sent, held)
        for s in socks:
            s.close()

    def check_node_streams(self, node, auth_header=None):
        port = node.rpc_port
        post = b"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}"
        self.check_streams(node, port, "POST without credentials", post)
        self.check_streams(node, port, "GET without credentials", b"GET / HTTP/1.1\r\nHost: x\r\n\r\n")
        if auth_header:
            call = b'{"method":"uptime","id":1}'
            owner = (b"POST / HTTP/1.1\r\nHost: x\r\nAuthorization: " + auth_header.encode() +
                     b"\r\nContent-Length: %d\r\n\r\n" % len(call) + call)
            self.check_streams(node, port, "the owner's calls", owner)
        # The server still answers.
        wait_until(lambda: node.rpc("uptime") >= 0)

    def run_test(self):
        node = self.nodes[0]
        node.start()
        node.wait_for_rpc()
        self.check_node_streams(node, node._auth_header())
        node.stop()

        node.start(node.extra_args + ["-rpcpublicmethod=uptime"])
        node.wait_for_rpc()
        call = b'{"method":"uptime","id":1}'
        public = b"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n\r\n" % len(call) + call
        self.check_streams(node, node.rpc_port, "public calls", public)
        self.check_node_streams(node)
        self.check_large_bodies(node)
        node.stop()

        self.check_desktop_program()

    def check_large_bodies(self, node):
        pid = node.process.pid
        port = node.rpc_port
        # A body within the limit of callers without credentials is read
        # (and, being no public call, refused).
        body = b"[" + b"0," * 30000 + b"0]"
        s = self.post_head(port, len(body))
        s.sendall(body)
        assert_equal(read_status(s), 401)
        s.close()

        peak = status_kib(pid, "VmHWM")
        big = 30 * 1000 * 1000
        s = self.post_head(port, big)
        # Refused from its head alone.
        assert_equal(read_status(s), 413)
        s.close()
        # Sent anyway, on connections that do not wait for the answer.
        payload = b"[" + b"0," * (big // 2 - 1) + b"0]"
        for _ in range(3):
            s = self.post_head(port, len(payload))
            try:
                s.sendall(payload)
            except OSError:
                pass
            s.close()
        wait_until(lambda: node.rpc("uptime") >= 0)
        grown = status_kib(pid, "VmHWM") - peak
        sys.stderr.write("30 MB bodies without credentials: peak resident memory %+d KiB\n" % grown)
        assert grown < BOUND_KIB, (peak, grown)
        # The owner's large body is still read.
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
        conn.request("POST", "/", body=json.dumps({"method": "uptime", "id": 1}) + " " * (1 << 20),
                     headers={"Authorization": node._auth_header()})
        assert_equal(conn.getresponse().status, 200)
        conn.close()

    def check_desktop_program(self):
        if not os.environ.get("YELT_QT_PROGRAM"):
            sys.stderr.write("no desktop program in this build: its server is not measured\n")
            return
        from gui_program import DesktopNode
        program = DesktopNode(1, self.tmpdir)
        self.nodes.append(program)
        program.start()
        program.wait_for_rpc(timeout=120)
        self.check_node_streams(program, program._auth_header())
        program.stop(timeout=120)


if __name__ == "__main__":
    HttpMemoryTest().main()

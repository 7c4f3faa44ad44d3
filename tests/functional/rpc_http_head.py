#!/usr/bin/env python3
"""A HEAD request is answered with the head a GET gets (status, type and the
GET's Content-Length) and no body: two HEADs and a GET on one keep-alive
connection each get their own response, for REST paths (answers and an
error) and for "/", whose 405 comes without a worker. curl, which reads no
body after HEAD, finds nothing left over."""

import os
import socket
import subprocess

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal

KEY = "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"


class Connection:
    """One keep-alive connection that reads responses by their framing: a
    HEAD's by its head alone."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=60)
        self.data = b""

    def exchange(self, method, path):
        self.sock.sendall(b"%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % (method.encode(), path.encode()))
        while b"\r\n\r\n" not in self.data:
            self._fill()
        head, self.data = self.data.split(b"\r\n\r\n", 1)
        lines = head.split(b"\r\n")
        # Bytes a HEAD's response left behind would come before this line.
        assert lines[0].startswith(b"HTTP/1.1 "), (method, path, lines[0][:80])
        status = int(lines[0].split(b" ")[1])
        headers = {}
        for line in lines[1:]:
            name, value = line.split(b": ", 1)
            headers[name.decode().lower()] = value.decode()
        body = b""
        if method != "HEAD":
            length = int(headers["content-length"])
            while len(self.data) < length:
                self._fill()
            body, self.data = self.data[:length], self.data[length:]
        return status, headers, body

    def _fill(self):
        part = self.sock.recv(65536)
        assert part, "the node closed the connection"
        self.data += part

    def close(self):
        self.sock.close()


class HttpHeadTest(FunctionalTest):
    num_nodes = 1
    extra_args = [["-rest=1"]]

    def check_path(self, port, path, status, typed):
        conn = Connection(port)
        first = conn.exchange("HEAD", path)
        second = conn.exchange("HEAD", path)
        got, headers, body = conn.exchange("GET", path)
        conn.close()
        assert_equal(got, status)
        assert len(body) > 0, path
        for head_status, head_headers, head_body in (first, second):
            assert_equal(head_status, got)
            assert_equal(head_body, b"")
            if typed:
                # The type the handler set (libevent types a bare body of
                # its own accord, and only when there is one).
                assert_equal(head_headers.get("content-type"), headers.get("content-type"))
            assert_equal(head_headers["content-length"], str(len(body)))
        return body

    def check_curl(self, port, paths):
        curl = "/usr/bin/curl"
        if not os.access(curl, os.X_OK):
            return
        urls = ["http://127.0.0.1:%d%s" % (port, p) for p in paths]
        run = subprocess.run([curl, "-sS", "-I", "-v"] + urls, capture_output=True, timeout=60)
        assert_equal(run.returncode, 0)
        assert b"Excess found" not in run.stderr, run.stderr
        assert_equal(run.stdout.count(b"HTTP/1.1 200"), len(paths))
        # One connection served them all.
        assert b"Re-using existing connection" in run.stderr or b"Reusing existing connection" in run.stderr, \
            run.stderr

    def run_test(self):
        node = self.nodes[0]
        port = node.rpc_port
        address = node.createmultisig(1, [KEY])["address"]
        hashes = node.generatetoaddress(5, address)
        tip = hashes[-1]
        # (path, status, the GET's body where it is fixed)
        cases = [
            ("/rest/chaininfo.json", 200, None),
            ("/rest/block/%s.json" % tip, 200, None),
            ("/rest/block/%s.hex" % tip, 200, node.getblock(tip, 0).encode() + b"\n"),
            ("/rest/headers/5/%s.json" % hashes[0], 200, None),
            ("/rest/chaininfo.bin", 404, b"output format not found (available: json)\r\n"),
            ("/", 405, b"JSONRPC server handles only POST requests"),
        ]
        for path, status, expected in cases:
            body = self.check_path(port, path, status, path.startswith("/rest/"))
            if expected is not None:
                assert_equal(body, expected)
        self.check_curl(port, ["/rest/chaininfo.json", "/rest/block/%s.json" % tip])
        assert_equal(node.getblockcount(), 5)


if __name__ == "__main__":
    HttpHeadTest().main()

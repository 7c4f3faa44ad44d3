#!/usr/bin/env python3
"""The HTTP side of the RPC server as a user meets it: under -debug=1 no
password, cookie or near miss reaches debug.log (the server library's own
header lines included), a request URI is logged escaped, and an unknown or
wallet command is answered as the README says."""

import base64
import http.client
import json
import socket
import time

from test_framework.framework import FunctionalTest
from test_framework.util import AssertionFailed, assert_equal

USER = "alice"
PASSWORD = "c0rrect-H0rse-battery-staple"
NEAR_MISS = PASSWORD[:-1] + "X"


class HttpEdgesTest(FunctionalTest):
    num_nodes = 1

    def setup_nodes(self):
        node = self.nodes[0]
        node.start(extra_args=["-debug=1", "-rpcuser=" + USER, "-rpcpassword=" + PASSWORD, "-disablewallet"])
        deadline = time.monotonic() + 60
        while True:
            try:
                status, body = self.post(json.dumps({"method": "uptime", "id": 0}))
                if status == 200:
                    return
            except (OSError, http.client.HTTPException):
                pass
            if not node.running() or time.monotonic() > deadline:
                raise AssertionFailed("the node did not answer: %s" % node.stderr_text())
            time.sleep(0.05)

    def post(self, body, credentials=USER + ":" + PASSWORD):
        conn = http.client.HTTPConnection("127.0.0.1", self.nodes[0].rpc_port, timeout=60)
        try:
            headers = {"Content-Type": "application/json"}
            if credentials is not None:
                headers["Authorization"] = "Basic " + base64.b64encode(credentials.encode()).decode()
            conn.request("POST", "/", body=body, headers=headers)
            response = conn.getresponse()
            return response.status, response.read()
        finally:
            conn.close()

    def raw_request(self, request_line):
        """Sends bytes a client library would refuse to send."""
        with socket.create_connection(("127.0.0.1", self.nodes[0].rpc_port), timeout=60) as s:
            s.sendall(request_line + b"\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
            while s.recv(4096):
                pass

    def run_test(self):
        node = self.nodes[0]

        status, _ = self.post(json.dumps({"method": "getblockcount", "id": 1}), USER + ":" + NEAR_MISS)
        assert_equal(status, 401)

        # An unknown command, and with the wallet disabled every wallet command.
        for method in ("getbalance", "yelt_put", "nosuchcommand"):
            status, body = self.post(json.dumps({"method": method, "id": 1}))
            assert_equal((status, body), (405, b"No such method"))
        status, body = self.post(json.dumps([{"method": "getbalance", "id": 1}, {"method": "uptime", "id": 2}]))
        assert_equal(status, 200)
        replies = json.loads(body)
        assert_equal(replies[0]["error"], {"code": -32601, "message": "Method not found"})
        assert replies[1]["error"] is None, replies
        status, body = self.post(json.dumps({"method": "help", "params": ["getbalance"], "id": 3}))
        assert_equal(json.loads(body)["result"], "help: unknown command: getbalance")

        self.raw_request(b"GET /rest/\x1b[2J\x07\xff?a=\x01 HTTP/1.1")

        status, _ = self.post(json.dumps({"method": "stop", "id": 9}))
        assert_equal(status, 200)
        assert_equal(node.wait_for_exit(60), 0)

        with open(node.datadir + "/regtest/debug.log", "rb") as f:
            log = f.read()
        # The test reads the library's real output: its header lines are there.
        assert b"libevent: evhttp_add_header: key: Host" in log, "no libevent debug lines"
        assert b"key: Authorization [value not logged]" in log
        secrets = [PASSWORD, NEAR_MISS, PASSWORD[:10]]
        secrets += [base64.b64encode((USER + ":" + p).encode()).decode() for p in (PASSWORD, NEAR_MISS)]
        for secret in secrets:
            assert secret.encode() not in log, "debug.log holds %r" % secret
        assert b"Received a GET request for /rest/\\x1b[2J\\x07\\xff?a=\\x01 from 127.0.0.1:" in log
        for raw in (b"\x1b", b"\x07", b"\x01"):
            assert raw not in log, "a raw control byte reached debug.log"


if __name__ == "__main__":
    HttpEdgesTest().main()

#!/usr/bin/env python3
"""Under `ulimit -n 256` the RPC server holds 8 connections. An owner
holding all 8 on keep-alive connections, idle or busy with calls,
gets an answer at once on a 9th: 503, "The server is full", rather than a
connection left waiting in the backlog for as long as the 8 stay (idle, or
half of them busy with a block wait: as many as may wait at once there). Its 8
connections are left as they were, and once one goes, a new one is served."""

import http.client
import json
import re
import socket
import threading

from rpc_http_descriptors import LimitedNode
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, wait_until

# Seconds the answer to the 9th connection may take on a slow, loaded build;
# a server that leaves it waiting keeps it 30 s (the idle connections'
# time-out) or for as long as the calls run.
ANSWER_SECONDS = 10


class OwnerFullTest(FunctionalTest):
    num_nodes = 0

    def setup_nodes(self):
        pass

    def call(self, conn, node, method, *params):
        conn.request("POST", "/", body=json.dumps({"id": 1, "method": method, "params": list(params)}),
                     headers={"Authorization": node._auth_header()})
        response = conn.getresponse()
        reply = json.loads(response.read())
        assert response.status == 200 and reply["error"] is None, (response.status, reply)
        return reply["result"]

    def check_newcomer_refused(self, node, cap):
        s = socket.create_connection(("127.0.0.1", node.rpc_port))
        s.settimeout(ANSWER_SECONDS)
        data = b""
        try:
            while True:
                part = s.recv(4096)
                if not part:
                    break
                data += part
        except socket.timeout:
            raise AssertionError("no answer within %d s on a connection beyond the %d places" % (ANSWER_SECONDS, cap))
        s.close()
        head, _, body = data.partition(b"\r\n\r\n")
        assert head.startswith(b"HTTP/1.1 503"), data
        assert_equal(body.decode(), "The server is full: it holds %d connections, the most it takes\n" % cap)

    def run_test(self):
        node = LimitedNode(0, self.tmpdir, 256)
        self.nodes.append(node)
        node.start(["-debug=rpc"])
        node.wait_for_rpc()
        cap = int(re.findall(r"HTTP: holding at most (\d+) connections", node.debug_log())[-1])
        assert_equal(cap, 8)

        owners = [http.client.HTTPConnection("127.0.0.1", node.rpc_port, timeout=120) for _ in range(cap)]
        for conn in owners:
            assert_equal(self.call(conn, node, "getblockcount"), 0)
        # Idle keep-alive connections.
        self.check_newcomer_refused(node, cap)

        # Half of them busy with a call that waits for a block for a while,
        # the most that may wait for the chain at once with 8 places.
        results = []

        def wait_for_block(conn):
            results.append(self.call(conn, node, "waitfornewblock", 5000)["height"])

        waiters = [threading.Thread(target=wait_for_block, args=(conn,)) for conn in owners[:cap // 2]]
        for t in waiters:
            t.start()
        wait_until(lambda: node.debug_log().count("ThreadRPCServer method=waitfornewblock") >= 4)
        self.check_newcomer_refused(node, cap)
        for t in waiters:
            t.join(120)
        assert_equal(results, [0] * (cap // 2))

        # The owner's connections were left as they were; once one goes, a
        # newcomer gets its place.
        owners.pop().close()
        newcomer = http.client.HTTPConnection("127.0.0.1", node.rpc_port, timeout=120)
        wait_until(lambda: self.try_call(newcomer, node))
        for conn in owners + [newcomer]:
            assert_equal(self.call(conn, node, "getblockcount"), 0)
            conn.close()

    def try_call(self, conn, node):
        try:
            self.call(conn, node, "getblockcount")
            return True
        except (OSError, http.client.HTTPException, ValueError, AssertionError):
            conn.close()
            return False


if __name__ == "__main__":
    OwnerFullTest().main()

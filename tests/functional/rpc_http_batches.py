#!/usr/bin/env python3
"""What one batch can cost the node, measured in the resident memory of the
running node: a batch of ten thousand ordinary calls is answered whole as
before; one of a million bad calls (2 MB of zeros) has its 85 MB reply sent
as it grows, so the node's memory grows by what the parse costs, not by the
reply; bodies that would cost more than a bounded parse (a million zeros
and more, up to the largest body the server takes) are refused at once
before they are parsed, also in a node held to 3.5 GB of address space.
`stop` ends a batch between two of its calls (the rest answered as not
run), and a node whose client takes nothing of a long batch reply stops
within seconds."""

import http.client
import json
import os
import resource
import socket
import sys
import threading
import time

from test_framework.framework import FunctionalTest
from test_framework.node import TestNode
from test_framework.util import assert_equal, status_kib, wait_until

# The members of the largest batch the node parses: with the array itself,
# one value fewer than MAX_JSON_RPC_BODY_VALUES.
STREAMED_MEMBERS = 999_998
# What such a batch may add to the node's memory: its parse (some 90 MB) and
# the pieces of its reply in flight, far below its 85 MB reply held whole
# beside the parse and the reply objects (about 1 GB).
STREAMED_BOUND_KIB = 256 * 1024
# What a refused body may add: the body itself, in the library's buffer and
# copied out once (2 x 32 MB at most), far below its parse (1.5 GB for the
# largest).
REFUSED_BOUND_KIB = 160 * 1024
# The largest body the server takes is 32 MiB: "[" and members "0," ... "0]".
LARGEST_MEMBERS = (32 * 1024 * 1024 - 1) // 2
# Seconds a stop may take with a batch in progress (a slow, loaded build
# included); a worker that waited for its client would hold it 30 s.
STOP_SECONDS = 15
ERROR_REPLY = b'{"result":null,"error":{"code":-32600,"message":"Invalid Request object"},"id":null}'


def zeros(members):
    return b"[" + b"0," * (members - 1) + b"0]"


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def sanitizers(pid):
    """The sanitizer libraries the process runs with."""
    with open("/proc/%d/maps" % pid) as f:
        maps = f.read()
    found = [name for name in ("libasan", "libtsan", "libubsan") if name in maps]
    # clang (the thread sanitizer's build) links that runtime into the
    # program itself, so no library of its name is mapped.
    with open("/proc/%d/exe" % pid, "rb") as f:
        if "libtsan" not in found and b"__tsan_init" in f.read():
            found.append("libtsan")
    return found


class AddressLimitedNode(TestNode):
    """A node started under an address-space limit, as `ulimit -v` sets it
    (a container, a small machine)."""

    def __init__(self, index, base_dir, kib):
        super().__init__(index, base_dir)
        self.limits[resource.RLIMIT_AS] = kib * 1024


class HttpBatchesTest(FunctionalTest):
    num_nodes = 1

    def setup_nodes(self):
        pass

    def post(self, node, body, timeout=300):
        conn = http.client.HTTPConnection("127.0.0.1", node.rpc_port, timeout=timeout)
        conn.request("POST", "/", body=body, headers={"Authorization": node._auth_header()})
        response = conn.getresponse()
        data = response.read()
        conn.close()
        return response, data

    def measured_post(self, node, name, body):
        """The reply, and what the batch cost the node: the growth of its
        peak resident memory over what it held before, and CPU seconds."""
        pid = node.process.pid
        before = status_kib(pid, "VmRSS")
        cpu = cpu_seconds(pid)
        start = time.monotonic()
        response, data = self.post(node, body)
        grown = status_kib(pid, "VmHWM") - before
        sys.stderr.write("%s: HTTP %d, %d bytes of reply in %.1f s, peak memory +%d KiB, %.1f s CPU\n" %
                         (name, response.status, len(data), time.monotonic() - start, grown,
                          cpu_seconds(pid) - cpu))
        return response, data, grown

    def check_ordinary_batch(self, node):
        calls = [{"id": i, "method": "getblockcount"} for i in range(10000)]
        response, data, _ = self.measured_post(node, "10,000 calls", json.dumps(calls))
        assert_equal(response.status, 200)
        assert response.getheader("Content-Length") is not None, "answered whole, with its length, as before"
        replies = json.loads(data)
        assert_equal([r["id"] for r in replies], list(range(10000)))
        assert all(r["result"] == 0 and r["error"] is None for r in replies)

    def check_streamed_batch(self, node):
        response, data, grown = self.measured_post(node, "%d bad calls" % STREAMED_MEMBERS, zeros(STREAMED_MEMBERS))
        assert_equal(response.status, 200)
        assert_equal(response.getheader("Transfer-Encoding"), "chunked")
        assert_equal(data.count(ERROR_REPLY), STREAMED_MEMBERS)
        assert data.startswith(b"[" + ERROR_REPLY + b",") and data.endswith(ERROR_REPLY + b"]\n")
        assert grown < STREAMED_BOUND_KIB * self.memory_factor, grown

    def check_refused_bodies(self, node, sizes):
        for members in sizes:
            response, data, grown = self.measured_post(node, "%d zeros" % members, zeros(members))
            assert_equal(response.status, 400)
            error = json.loads(data)["error"]
            assert_equal(error["code"], -32600)
            assert_equal(error["message"], "Request too large: it may hold more than 1000000 JSON values, the most "
                                           "the server reads in one request")
            assert grown < REFUSED_BOUND_KIB * self.memory_factor, (members, grown)
        assert_equal(node.rpc("getblockcount"), 0)

    def check_stop_between_calls(self, node):
        """The first call waits for a block until the node stops; the calls
        after it are not run."""
        batch = [{"id": 0, "method": "waitfornewblock", "params": [600000]}]
        batch += [{"id": i, "method": "getblockcount"} for i in range(1, 21)]
        result = {}

        def post():
            try:
                result["reply"] = self.post(node, json.dumps(batch))
            except Exception as e:  # reported below
                result["error"] = e

        poster = threading.Thread(target=post)
        poster.start()
        wait_until(lambda: "ThreadRPCServer method=waitfornewblock" in node.debug_log())
        node.rpc("stop")
        assert_equal(node.wait_for_exit(STOP_SECONDS), 0)
        poster.join(STOP_SECONDS)
        assert "reply" in result, result
        response, data = result["reply"]
        assert_equal(response.status, 200)
        replies = json.loads(data)
        assert_equal(replies[0]["error"], None)
        assert_equal(replies[0]["result"]["height"], 0)
        for i, reply in enumerate(replies[1:], 1):
            assert_equal(reply, {"result": None, "id": i,
                                 "error": {"code": -9, "message": "Shutting down: the call was not run"}})

    def check_stop_with_reply_not_taken(self, node):
        """A client that takes nothing of its long reply: the node's worker
        gives up on it once the node stops, and the node ends in seconds."""
        body = zeros(STREAMED_MEMBERS)
        s = socket.create_connection(("127.0.0.1", node.rpc_port))
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.sendall(b"POST / HTTP/1.1\r\nHost: x\r\nAuthorization: %s\r\nContent-Length: %d\r\n\r\n" %
                  (node._auth_header().encode(), len(body)) + body)
        head = b""
        while b"\r\n\r\n" not in head:
            part = s.recv(1024)
            assert part, "the node closed before its reply began"
            head += part
        assert head.startswith(b"HTTP/1.1 200"), head
        start = time.monotonic()
        node.rpc("stop")
        assert_equal(node.wait_for_exit(STOP_SECONDS), 0)
        sys.stderr.write("stopped in %.1f s with a reply not taken\n" % (time.monotonic() - start))
        s.close()

    def check_address_limit(self):
        if self.sanitized:
            # Such a node would not even start: a sanitizer's shadow memory
            # alone is larger than the limit.
            sys.stderr.write("no address-space limit for a sanitized node\n")
            return
        node = AddressLimitedNode(1, self.tmpdir, 3500000)
        self.nodes.append(node)
        node.start()
        node.wait_for_rpc()
        self.check_refused_bodies(node, [3_000_000])
        self.check_streamed_batch(node)
        assert_equal(node.stop(), 0)

    def run_test(self):
        node = self.nodes[0]
        node.start(node.extra_args + ["-debug=rpc"])
        node.wait_for_rpc()
        found = sanitizers(node.process.pid)
        self.sanitized = bool(found)
        # ThreadSanitizer's shadow of each heap byte is resident too, some
        # four to six times its size.
        self.memory_factor = 6 if "libtsan" in found else 1
        self.check_ordinary_batch(node)
        # Refused first: the streamed batch's peak would hide theirs.
        self.check_refused_bodies(node, [STREAMED_MEMBERS + 2, 2_000_000, LARGEST_MEMBERS])
        self.check_streamed_batch(node)
        self.check_stop_between_calls(node)

        node.start()
        node.wait_for_rpc()
        self.check_stop_with_reply_not_taken(node)

        self.check_address_limit()


if __name__ == "__main__":
    HttpBatchesTest().main()

#!/usr/bin/env python3
"""REST on a node started with -rest: chain info as getblockchaininfo
gives it, a block in binary and hex as getblock's raw form, headers, and
the error replies."""

import binascii
import http.client
import json

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal

KEY = "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"


class RestChainTest(FunctionalTest):
    num_nodes = 1
    extra_args = [["-rest=1"]]

    def get(self, path, body=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.nodes[0].rpc_port, timeout=60)
        conn.request("POST" if body is not None else "GET", path, body=body)
        reply = conn.getresponse()
        data = reply.read()
        conn.close()
        return reply.status, reply.getheader("Content-Type"), data

    def run_test(self):
        node = self.nodes[0]
        address = node.createmultisig(1, [KEY])["address"]
        hashes = node.generatetoaddress(3, address)

        status, ctype, data = self.get("/rest/chaininfo.json")
        assert_equal(status, 200)
        assert_equal(ctype, "application/json")
        info = json.loads(data)
        rpc_info = node.getblockchaininfo()
        assert_equal(sorted(info.keys()), sorted(rpc_info.keys()))
        for key in ("chain", "blocks", "headers", "bestblockhash", "chainwork", "pruned"):
            assert_equal(info[key], rpc_info[key])

        tip = hashes[-1]
        raw = node.getblock(tip, 0)
        status, ctype, data = self.get("/rest/block/%s.bin" % tip)
        assert_equal(status, 200)
        assert_equal(ctype, "application/octet-stream")
        assert_equal(binascii.hexlify(data).decode(), raw)
        status, ctype, data = self.get("/rest/block/notxdetails/%s.hex" % tip)
        assert_equal((status, ctype), (200, "text/plain"))
        assert_equal(data.decode(), raw + "\n")
        status, _, data = self.get("/rest/block/%s.json" % tip)
        assert_equal(status, 200)
        assert_equal(json.loads(data)["hash"], tip)

        status, _, data = self.get("/rest/headers/5/%s.json" % hashes[0])
        assert_equal(status, 200)
        assert_equal([h["hash"] for h in json.loads(data)], hashes)

        # Errors are plain text ending in CR LF.
        status, ctype, data = self.get("/rest/chaininfo.bin")
        assert_equal((status, ctype), (404, "text/plain"))
        assert_equal(data, b"output format not found (available: json)\r\n")
        status, _, data = self.get("/rest/headers/0/%s.bin" % tip)
        assert_equal((status, data), (400, b"Header count out of range: 0\r\n"))
        outpoints = "".join("/%s-%d" % (tip, i) for i in range(16))
        status, _, data = self.get("/rest/getutxos/checkmempool%s.json" % outpoints)
        assert_equal((status, data), (400, b"Error: max outpoints exceeded (max: 15, tried: 16)\r\n"))
        status, _, data = self.get("/rest/getutxos.bin", body=b"\x01")
        assert_equal((status, data), (400, b"Parse error\r\n"))


if __name__ == "__main__":
    RestChainTest().main()

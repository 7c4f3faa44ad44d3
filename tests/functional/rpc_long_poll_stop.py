#!/usr/bin/env python3
"""Block watchers that wait without a timeout never keep the other callers
out: with more long polls than workers (`waitfornewblock`, `waitforblock`
and `waitforblockheight`, none with a timeout, on a node with the default 4
workers), the owner's calls on new connections are answered, a block still
ends the waits it meets, and `stop` is answered and ends the node, each
wait left answering with the tip as at any shutdown. -rpcservertimeout is
long, so nothing but the node itself ends the waits."""

import json
import socket
import sys

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, wait_until

from rpc_mining_generate import regtest_address

# Generous bounds for a loaded machine; the waits would hold the workers
# until the next block, that is for ever here.
CALL_SECONDS = 60
STOP_SECONDS = 60
SERVER_TIMEOUT = 3600
UNKNOWN_HASH = "11" * 32

# (method, params, whether the one block mined below ends the wait)
POLLS = [
    ("waitfornewblock", [], False),
    ("waitfornewblock", [0], False),
    ("waitfornewblock", [], False),
    ("waitforblock", [UNKNOWN_HASH], False),
    ("waitforblock", [UNKNOWN_HASH, 0], False),
    ("waitforblockheight", [1000], False),
    ("waitforblockheight", [1000, 0], False),
    ("waitforblockheight", [1], True),
    ("waitforblockheight", [1], True),
]


class LongPoll:
    """One call on a connection of its own, its reply read later."""

    def __init__(self, node, index, method, params, auth=True):
        self.index = index
        body = json.dumps({"id": index, "method": method, "params": params}).encode()
        self.sock = socket.create_connection(("127.0.0.1", node.rpc_port), timeout=CALL_SECONDS)
        self.port = self.sock.getsockname()[1]
        credentials = b"Authorization: %s\r\n" % node._auth_header().encode() if auth else b""
        self.sock.sendall(b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n%sContent-Length: %d\r\n\r\n" %
                          (credentials, len(body)) + body)

    def reply(self):
        """The call's result, once its reply has come whole."""
        data = b""
        while b"\r\n\r\n" not in data:
            part = self.sock.recv(65536)
            assert part, "closed before the reply's head: %r" % data
            data += part
        head, body = data.split(b"\r\n\r\n", 1)
        lines = head.split(b"\r\n")
        assert lines[0].startswith(b"HTTP/1.1 200"), lines[0]
        fields = {k.lower(): v for k, v in (line.split(b": ", 1) for line in lines[1:])}
        length = int(fields[b"content-length"])
        while len(body) < length:
            part = self.sock.recv(65536)
            assert part, "closed after %d of %d bytes" % (len(body), length)
            body += part
        reply = json.loads(body)
        assert_equal(reply["id"], self.index)
        assert_equal(reply["error"], None)
        return reply["result"]

    def close(self):
        self.sock.close()


class LongPollStopTest(FunctionalTest):
    num_nodes = 1
    extra_args = [["-rpcservertimeout=%d" % SERVER_TIMEOUT, "-debug=http"]]

    def run_test(self):
        node = self.nodes[0]
        node.rpc_timeout = CALL_SECONDS
        assert_equal(node.getblockcount(), 0)

        polls = [LongPoll(node, i, method, params) for i, (method, params, _) in enumerate(POLLS)]
        # Each is in the work queue, ahead of every call made from here on.
        for poll in polls:
            seen = b"Received a POST request for / from 127.0.0.1:%d\n" % poll.port
            wait_until(lambda: seen in node.debug_log().encode(), timeout=CALL_SECONDS)

        for _ in range(3):
            assert_equal(node.getblockcount(), 0)
        tip = node.generatetoaddress(1, regtest_address(7))[0]
        for poll, (_, _, ended) in zip(polls, POLLS):
            if ended:
                assert_equal(poll.reply(), {"hash": tip, "height": 1})
        assert_equal(node.getbestblockhash(), tip)

        assert_equal(node.rpc("stop"), "Yeltcoin server stopping")
        assert_equal(node.wait_for_exit(STOP_SECONDS), 0)
        for poll, (method, _, ended) in zip(polls, POLLS):
            if not ended:
                assert_equal(poll.reply(), {"hash": tip, "height": 1})
            poll.close()
        sys.stderr.write("%d long polls: the owner's calls and stop answered beside them\n" % len(polls))


if __name__ == "__main__":
    LongPollStopTest().main()

#!/usr/bin/env python3
"""A batch whose reply its client takes slowly holds, of the owner's request
memory, only what its calls still to run hold: the calls already answered
give theirs back as the reply goes. One client posts three `echo` calls of
9 MiB texts (a share of about 142 MB of the 352 MiB) and then reads its
reply a few KiB at a time, so it never takes nothing long enough to be cut;
while it reads, the owner's batch whose head needs about 251 MB (more than
is free beside the whole first batch, less than beside its last two calls)
is read and answered whole, not answered 503 at its deadline. The slow
reply still comes whole once its client reads."""

import json
import socket
import sys
import threading
import time

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal

# The budget and what a body costs, as the server counts them.
BUDGET = 352 << 20


def head_share(body_bytes):
    """What a body of this length takes from its head (below 1 MB, as many
    values as bytes)."""
    return max(5 * body_bytes, 2 * body_bytes + 272 * (body_bytes + 1))


TEXT_BYTES = 9 << 20
CALLS = 3
# Long enough that only the memory, never the deadline, decides.
SERVER_TIMEOUT = 60
CALL_SECONDS = 120


def echo_batch():
    return json.dumps([{"id": i, "method": "echo", "params": ["t" * TEXT_BYTES]}
                       for i in range(CALLS)]).encode()


def counted_batch(body_bytes):
    """A batch of `getblockcount` calls filling body_bytes, and its calls."""
    member = b'{"method":"getblockcount"}'
    count = (body_bytes - 2) // (len(member) + 1)
    body = b"[" + b",".join([member] * count) + b"]"
    return body + b" " * (body_bytes - len(body)), count


def post_head(port, auth, body, version=b"1.0"):
    s = socket.create_connection(("127.0.0.1", port), timeout=CALL_SECONDS)
    s.sendall(b"POST / HTTP/%s\r\nAuthorization: %s\r\nContent-Length: %d\r\n\r\n" %
              (version, auth.encode(), len(body)) + body)
    return s


def read_head(sock, data=b""):
    while b"\r\n\r\n" not in data:
        part = sock.recv(4096)
        assert part, "closed before the reply's head: %r" % data
        data += part
    head, rest = data.split(b"\r\n\r\n", 1)
    return head, rest


def read_to_end(sock, data=b""):
    while True:
        part = sock.recv(1 << 20)
        if not part:
            return data
        data += part


class SlowReader(threading.Thread):
    """Takes a few KiB of its reply now and then, until told to stop."""

    def __init__(self, sock, data):
        super().__init__()
        self.sock = sock
        self.data = data
        self.enough = threading.Event()

    def run(self):
        while not self.enough.is_set():
            part = self.sock.recv(4096)
            if not part:
                break
            self.data += part
            time.sleep(0.05)


class BatchSlowReaderTest(FunctionalTest):
    num_nodes = 1
    extra_args = [["-rpcservertimeout=%d" % SERVER_TIMEOUT]]

    def run_test(self):
        node = self.nodes[0]
        node.rpc_timeout = CALL_SECONDS
        auth = node._auth_header()

        first_body = echo_batch()
        first_share = 5 * len(first_body)
        # Each call's part, once counted on its own: its text, five times.
        last_calls_share = (CALLS - 1) * 5 * (TEXT_BYTES + 32)
        wanted = (BUDGET - first_share + BUDGET - last_calls_share) // 2
        second_bytes = wanted // 274
        assert BUDGET - first_share < head_share(second_bytes) < BUDGET - last_calls_share
        second_body, second_calls = counted_batch(second_bytes)

        slow = post_head(node.rpc_port, auth, first_body)
        head, rest = read_head(slow)
        assert head.split(b"\r\n")[0].split()[1] == b"200", head
        reader = SlowReader(slow, rest)
        reader.start()
        try:
            owner = post_head(node.rpc_port, auth, second_body)
            head, rest = read_head(owner)
            assert head.split(b"\r\n")[0].split()[1] == b"200", (head, rest[:200])
            replies = json.loads(read_to_end(owner, rest))
            owner.close()
            assert_equal(len(replies), second_calls)
            assert all(r == {"result": 0, "error": None, "id": None} for r in replies)
            sys.stderr.write("beside a slow reader's batch, a batch whose head needs %d MB answered whole\n" %
                             (head_share(second_bytes) // 1000000))
        finally:
            reader.enough.set()
            reader.join()
        replies = json.loads(read_to_end(slow, reader.data))
        slow.close()
        assert_equal([r["id"] for r in replies], list(range(CALLS)))
        assert all(r["error"] is None and r["result"] == ["t" * TEXT_BYTES] for r in replies)
        assert_equal(node.getblockcount(), 0)


if __name__ == "__main__":
    BatchSlowReaderTest().main()

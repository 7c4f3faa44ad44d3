#!/usr/bin/env python3
"""A chunked body's share of the request memory grows with its chunks, so a
small chunked call is answered beside large requests: while one caller holds
a chunked body of six bytes open, and while another holds back the last byte
of a 30 MiB body, a chunked `getblockcount` is answered, the two others still
waiting unanswered. A chunk that finds too little memory waits, its data
unread, and goes on once memory is given back; and when the chunked bodies
waiting for memory hold so much of it between them that one of them could
never go on (without a deadline, `-rpcservertimeout=0`, they would wait for
each other for ever), the last to wait is answered 503 "The server is busy"
at once, and the other is answered."""

import json
import select
import socket
import threading

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, wait_until

BUSY = b"The server is busy: the requests in progress hold the"
BODY_BYTES = 30 * 1024 * 1024
# A hang guard only: every answer here comes at once or after a wait the
# test itself ends.
REPLY_SECONDS = 300


def tcp_queues(local_port, remote_port):
    """The send and receive queues of the loopback IPv4 socket between the
    two ports, from the kernel's table; None when there is none."""
    with open("/proc/net/tcp") as f:
        for line in f.readlines()[1:]:
            fields = line.split()
            local = int(fields[1].split(":")[1], 16)
            remote = int(fields[2].split(":")[1], 16)
            if local == local_port and remote == remote_port:
                tx, rx = (int(x, 16) for x in fields[4].split(":"))
                return tx, rx
    return None


def all_read(sock, server_port):
    """Whether the server has read everything sent on sock so far."""
    port = sock.getsockname()[1]
    client = tcp_queues(port, server_port)
    server = tcp_queues(server_port, port)
    return client is not None and server is not None and client[0] == 0 and server[1] == 0


def unanswered_and_open(sock):
    """Whether the server has sent nothing on sock and not closed it."""
    readable, _, _ = select.select([sock], [], [], 0)
    return not readable


def read_reply(sock):
    """One HTTP/1.1 reply with Content-Length, or what came before the close:
    (status, body)."""
    sock.settimeout(REPLY_SECONDS)
    data = b""
    while b"\r\n\r\n" not in data:
        part = sock.recv(65536)
        if not part:
            break
        data += part
    head, _, body = data.partition(b"\r\n\r\n")
    if not head.startswith(b"HTTP/1.1 "):
        return 0, data
    length = None
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while length is not None and len(body) < length:
        part = sock.recv(65536)
        if not part:
            break
        body += part
    return int(head[9:12]), body


def chunked_head(auth):
    return b"POST / HTTP/1.1\r\nHost: x\r\nAuthorization: %s\r\nTransfer-Encoding: chunked\r\n\r\n" % auth


def chunk(data):
    return b"%x\r\n%s\r\n" % (len(data), data)


class HttpChunkedSharesTest(FunctionalTest):
    num_nodes = 1

    def setup_nodes(self):
        pass

    def connect(self):
        return socket.create_connection(("127.0.0.1", self.node.rpc_port), timeout=REPLY_SECONDS)

    def small_chunked_call(self, call_id):
        """A chunked `getblockcount`, answered while the others wait."""
        body = json.dumps({"id": call_id, "method": "getblockcount", "params": []}).encode()
        s = self.connect()
        s.sendall(chunked_head(self.auth) + chunk(body[:20]) + chunk(body[20:]) + b"0\r\n\r\n")
        status, reply = read_reply(s)
        s.close()
        assert_equal(status, 200)
        assert_equal(json.loads(reply), {"result": 0, "error": None, "id": call_id})

    def held_back_body(self):
        """A 30 MiB body but its last byte, all of it read by the node: it
        holds the largest share a body of that length may cost."""
        s = self.connect()
        s.sendall(b"POST / HTTP/1.1\r\nHost: x\r\nAuthorization: %s\r\nContent-Length: %d\r\n\r\n" %
                  (self.auth, BODY_BYTES) + b" " * (BODY_BYTES - 1))
        wait_until(lambda: all_read(s, self.node.rpc_port), timeout=120)
        return s

    def check_beside_open_bodies(self):
        # A chunked body of six bytes, held open.
        small = self.connect()
        small.sendall(chunked_head(self.auth) + chunk(b"[1,2,3"))
        wait_until(lambda: all_read(small, self.node.rpc_port), timeout=120)
        self.small_chunked_call("beside a small chunked body")
        assert unanswered_and_open(small)

        # A 30 MiB body held back by one byte.
        held = self.held_back_body()
        self.small_chunked_call("beside a large body")
        assert unanswered_and_open(held)
        assert unanswered_and_open(small)
        held.close()
        small.close()

    def check_chunk_waits(self):
        """A chunk of 1 MiB does not fit beside the held-back body: it waits,
        its data unread, until that body goes."""
        held = self.held_back_body()
        call_id = "x" * (1 << 20)
        body = json.dumps({"id": call_id, "method": "getblockcount", "params": []}).encode()
        waiting = self.connect()
        result = {}

        def send_and_read():
            waiting.sendall(chunked_head(self.auth) + chunk(body[:10]) + chunk(body[10:]) + b"0\r\n\r\n")
            result["reply"] = read_reply(waiting)

        sender = threading.Thread(target=send_and_read)
        sender.start()
        # The size line of its large chunk came, and so did some of its data,
        # but the node reads no more of it.
        wait_until(lambda: tcp_queues(self.node.rpc_port, waiting.getsockname()[1])[1] > 0, timeout=120)
        self.small_chunked_call("beside a waiting chunk")
        assert unanswered_and_open(held)
        assert "reply" not in result
        held.close()
        sender.join(REPLY_SECONDS)
        assert not sender.is_alive()
        status, reply = result["reply"]
        waiting.close()
        assert_equal(status, 200)
        assert_equal(json.loads(reply)["id"], call_id)

    def check_waiting_bodies_never_wait_for_each_other(self):
        """Two chunked bodies hold about 157 MiB each after a chunk of
        600,000 bytes; each then needs about 105 MiB more for its next chunk,
        while 38 MiB are free. Each sends the size line of that chunk alone
        (its data would be in flight when the node closes), and the one
        refused closes; the other then sends its data and is answered."""
        first_part = b'{"id":"' + b"y" * 600_000
        rest = b"y" * 500_000 + b'","method":"getblockcount","params":[]}'
        callers = [self.connect() for _ in range(2)]
        for s in callers:
            s.sendall(chunked_head(self.auth) + chunk(first_part))
        for s in callers:
            wait_until(lambda: all_read(s, self.node.rpc_port), timeout=120)
        for s in callers:
            s.sendall(b"%x\r\n" % len(rest))
        # Without a deadline, nothing else would end their wait.
        wait_until(lambda: select.select(callers, [], [], 0)[0], timeout=120)
        refused = select.select(callers, [], [], 0)[0]
        assert_equal(len(refused), 1)
        status, body = read_reply(refused[0])
        assert_equal(status, 503)
        assert body.startswith(BUSY), body
        assert_equal(refused[0].recv(1), b"")
        other = callers[1] if refused[0] is callers[0] else callers[0]
        other.sendall(rest + b"\r\n0\r\n\r\n")
        status, body = read_reply(other)
        assert_equal(status, 200)
        assert_equal(json.loads(body)["result"], 0)
        for s in callers:
            s.close()

    def run_test(self):
        self.node = self.nodes[0]
        self.node.start(["-rpcservertimeout=0", "-debug=http"])
        self.node.wait_for_rpc()
        self.auth = self.node._auth_header().encode()
        self.check_beside_open_bodies()
        self.check_chunk_waits()
        self.check_waiting_bodies_never_wait_for_each_other()
        # Every share is back: a body of the largest cost is read at once.
        self.held_back_body().close()
        assert_equal(self.node.getblockcount(), 0)
        self.node.stop()


if __name__ == "__main__":
    HttpChunkedSharesTest().main()

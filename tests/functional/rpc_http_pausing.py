#!/usr/bin/env python3
"""An owner whose client waits 50 ms between its connect and its request, as
some libraries do, is served among 300 idle sockets that are opened again as
soon as the server closes one, and among 300 heads that come a byte a second.
The node runs under `ulimit -n 1024`, the usual limit."""

import errno
import json
import os
import selectors
import socket
import threading
import time

from test_framework.framework import FunctionalTest
from test_framework.util import wait_until

from rpc_http_descriptors import LimitedNode, SilentCrowd

CROWD = 300
CALLS = 40
PAUSE = 0.05


class TrickleCrowd:
    """count connections each sending a request head one byte a second,
    each opened again when the server closes it, from one thread, until
    stopped (at the latest after `seconds`)."""

    HEAD = b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 20\r\n"

    def __init__(self, port, count, seconds):
        self.port = port
        self.count = count
        self.deadline = time.monotonic() + seconds
        self.stop_event = threading.Event()
        self.opened = 0
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        sel = selectors.DefaultSelector()
        sent = {}
        next_byte = time.monotonic()
        while not self.stop_event.is_set() and time.monotonic() < self.deadline:
            while len(sent) < self.count:
                s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                s.setblocking(False)
                if s.connect_ex(("127.0.0.1", self.port)) not in (0, errno.EINPROGRESS):
                    s.close()
                    break
                sel.register(s, selectors.EVENT_READ)
                sent[s] = 0
                self.opened += 1
            if time.monotonic() >= next_byte:
                next_byte += 1.0
                for s, n in list(sent.items()):
                    try:
                        if s.send(self.HEAD[n % len(self.HEAD):][:1]) == 1:
                            sent[s] = n + 1
                    except OSError:
                        pass
            for key, _ in sel.select(0.05):
                s = key.fileobj
                try:
                    data = s.recv(4096)
                except BlockingIOError:
                    continue
                except OSError:
                    data = b""
                if not data:
                    sel.unregister(s)
                    del sent[s]
                    s.close()
        for s in sent:
            s.close()
        sel.close()

    def stop(self):
        self.stop_event.set()
        self.thread.join(60)


def pausing_call(port, auth, pause):
    """One call on a new connection that waits pause seconds after its
    connect; the reply's status, or the error's name."""
    body = json.dumps({"id": 1, "method": "getblockcount"}).encode()
    head = ("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: %s\r\nContent-Type: application/json\r\n"
            "Content-Length: %d\r\nConnection: close\r\n\r\n" % (auth, len(body))).encode()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=60) as s:
            time.sleep(pause)
            s.sendall(head + body)
            reply = b""
            while b"\r\n" not in reply:
                chunk = s.recv(4096)
                if not chunk:
                    return "closed"
                reply += chunk
            return int(reply.split(b" ", 2)[1])
    except OSError as e:
        return type(e).__name__


class HttpPausingTest(FunctionalTest):
    num_nodes = 0

    def setup_nodes(self):
        pass

    def served_among(self, node, crowd):
        auth = node._auth_header()
        statuses = [pausing_call(node.rpc_port, auth, PAUSE) for _ in range(CALLS)]
        crowd.stop()
        served = statuses.count(200)
        os.write(2, ("%s: %d of %d calls pausing %d ms served; others %s\n" % (
            type(crowd).__name__, served, CALLS, PAUSE * 1000, sorted(set(map(str, statuses)) - {"200"}))).encode())
        return served

    def run_test(self):
        node = LimitedNode(0, self.tmpdir, 1024)
        self.nodes.append(node)
        node.start(extra_args=[])
        node.wait_for_rpc()

        idle = SilentCrowd(node.rpc_port, CROWD, 120)
        wait_until(lambda: idle.opened >= CROWD, timeout=60)
        time.sleep(0.5)
        served = self.served_among(node, idle)
        assert served * 4 >= CALLS * 3, served

        trickle = TrickleCrowd(node.rpc_port, CROWD, 120)
        wait_until(lambda: trickle.opened >= CROWD, timeout=60)
        time.sleep(1.5)
        served = self.served_among(node, trickle)
        assert served * 4 >= CALLS * 3, served


if __name__ == "__main__":
    HttpPausingTest().main()

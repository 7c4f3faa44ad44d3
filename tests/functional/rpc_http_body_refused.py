#!/usr/bin/env python3
"""A body the RPC server refuses ends its connection after the answer.
Hundreds of callers without credentials each declare an endless body and
stream zeros at the node with default options, more of them than the server
holds connections, reconnecting as they are closed: the owner's calls are
all served meanwhile, on a keep-alive connection made before and on new
connections, and the node does not spend its time draining the zeros."""

import errno
import http.client
import json
import os
import selectors
import socket
import threading
import time

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal

STREAMS = 330          # past the default cap of 320 connections
REOPEN_AFTER = 0.5     # a closed stream's next connect, in seconds
OWNER_CALLS = 40
ATTACK_SECONDS = 90    # the most the streams run
MOST_CONNECTS = 200000
HEAD = b"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000000000000\r\n\r\n"
ZEROS = b"\x00" * (64 * 1024)


def cpu_seconds(pid):
    """The process's user and system time so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are the 14th and 15th fields; the split starts at the 3rd.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def bytes_read(pid):
    """What the process has read from files and sockets so far."""
    with open("/proc/%d/io" % pid) as f:
        for line in f:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    raise AssertionError("no rchar")


class Streams:
    """STREAMS sockets on one thread: each sends the head, then zeros as fast
    as the socket takes them, and reads and drops what comes back; a socket
    the node closes is opened again a moment later. Bounded in connects and
    in time. (A flood of connects at once is another matter, not this one.)"""

    def __init__(self, port):
        self.port = port
        self.selector = selectors.DefaultSelector()
        self.stop = threading.Event()
        self.connects = 0
        self.closed = 0
        self.sent = 0
        self.reopen = []  # the times of the connects due
        self.thread = threading.Thread(target=self.run, daemon=True)

    def open_one(self):
        if self.connects >= MOST_CONNECTS:
            return
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        self.connects += 1
        err = s.connect_ex(("127.0.0.1", self.port))
        if err not in (0, errno.EINPROGRESS):
            s.close()
            return
        self.selector.register(s, selectors.EVENT_READ | selectors.EVENT_WRITE, {"head": False})

    def close_one(self, s):
        self.selector.unregister(s)
        s.close()
        self.closed += 1
        self.reopen.append(time.monotonic() + REOPEN_AFTER)

    def run(self):
        end = time.monotonic() + ATTACK_SECONDS
        for _ in range(STREAMS):
            self.open_one()
        while not self.stop.is_set() and time.monotonic() < end:
            now = time.monotonic()
            while self.reopen and self.reopen[0] <= now:
                self.reopen.pop(0)
                self.open_one()
            for key, events in self.selector.select(timeout=0.01):
                s, state = key.fileobj, key.data
                try:
                    if events & selectors.EVENT_READ:
                        if s.recv(65536) == b"":
                            raise ConnectionResetError()
                    if events & selectors.EVENT_WRITE:
                        if not state["head"]:
                            s.send(HEAD)  # a head this small goes whole into an empty socket
                            state["head"] = True
                        else:
                            self.sent += s.send(ZEROS)
                except (BlockingIOError, InterruptedError):
                    pass
                except OSError:
                    self.close_one(s)
        for key in list(self.selector.get_map().values()):
            key.fileobj.close()
        self.selector.close()

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join(ATTACK_SECONDS + 30)


class HttpBodyRefusedTest(FunctionalTest):
    num_nodes = 1

    def owner_call(self, conn, node):
        conn.request("POST", "/", body=json.dumps({"id": 1, "method": "getblockcount"}),
                     headers={"Authorization": node._auth_header()})
        response = conn.getresponse()
        body = response.read()
        return response.status, body

    def run_test(self):
        node = self.nodes[0]
        kept = http.client.HTTPConnection("127.0.0.1", node.rpc_port, timeout=60)
        assert_equal(self.owner_call(kept, node)[0], 200)

        pid = node.process.pid
        cpu_before, wall_before, read_before = cpu_seconds(pid), time.monotonic(), bytes_read(pid)
        failures = []
        with Streams(node.rpc_port) as streams:
            # Until the streams hold every place they can.
            time.sleep(3)
            for i in range(OWNER_CALLS):
                conn = kept if i % 2 else http.client.HTTPConnection("127.0.0.1", node.rpc_port, timeout=60)
                try:
                    status, body = self.owner_call(conn, node)
                    if status != 200 or json.loads(body)["result"] != 0:
                        failures.append("call %d: %d %r" % (i, status, body[:100]))
                except (OSError, http.client.HTTPException) as e:
                    failures.append("call %d: %r" % (i, e))
                finally:
                    if conn is not kept:
                        conn.close()
                time.sleep(0.2)
            connects, closed, sent = streams.connects, streams.closed, streams.sent
        cpu = cpu_seconds(pid) - cpu_before
        wall = time.monotonic() - wall_before
        read = bytes_read(pid) - read_before
        kept.close()
        print("%d connects, %d closed, %d MiB of zeros sent, %d MiB read by the node, node CPU %.1f s in %.1f s" %
              (connects, closed, sent >> 20, read >> 20, cpu, wall))
        assert not failures, "owner calls failed: %s" % failures
        # Each stream is closed after its answer, many times over in the run,
        # far sooner than a request's deadline (30 s) would close it.
        assert closed > 5 * STREAMS, "the streams were closed %d times" % closed
        # The zeros are not drained: the node reads a small part of them and
        # spends far less than a core.
        assert read < sent // 10, "the node read %d of %d bytes sent" % (read, sent)
        assert cpu < 0.8 * wall, "the node spent %.1f s of CPU in %.1f s" % (cpu, wall)
        assert_equal(node.getblockcount(), 0)


if __name__ == "__main__":
    HttpBodyRefusedTest().main()

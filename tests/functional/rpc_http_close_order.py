#!/usr/bin/env python3
"""The RPC server takes a connection's descriptor off its event loop before
it closes it, however the connection ends: a refused login answered after
its delay, a call that asks to close, a client that hangs up, a head that
misses its deadline, the oldest connections without credentials closed for
newcomers. A descriptor closed
first is still deleted from the loop afterwards, when its number may already
be a file that another thread opened (the folder LevelDB lists while the node
starts). The library's own debug lines (-debug=libevent) say when it deleted
the event of a closed descriptor; and every descriptor is closed all the
same."""

import base64
import os
import socket
import time

from test_framework.framework import FunctionalTest
from test_framework.util import closed_by_peer, wait_until

TIMEOUT = 2  # -rpcservertimeout
QUEUE, THREADS = 1, 1
CAP = 16 * (QUEUE + THREADS)  # places of the server
SHARE = CAP - THREADS  # of connections without credentials that pass
STALE_DELETE = "DEL was unnecessary"


def ended(sock, timeout=30):
    """Reads until the server closes; False when it did not within timeout."""
    sock.settimeout(timeout)
    try:
        while sock.recv(65536):
            pass
    except socket.timeout:
        return False
    except ConnectionResetError:
        pass
    return True




class HttpCloseOrderTest(FunctionalTest):
    def setup_nodes(self):
        node = self.nodes[0]
        node.start(["-debug=libevent", "-rpcservertimeout=%d" % TIMEOUT, "-rpcworkqueue=%d" % QUEUE,
                    "-rpcthreads=%d" % THREADS])
        node.wait_for_rpc()

    def connect(self):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.connect(("127.0.0.1", self.nodes[0].rpc_port))
        return s

    def request(self, credentials, headers=""):
        body = b'{"method":"getblockcount","params":[],"id":1}'
        auth = base64.b64encode(credentials.encode()).decode()
        return (("POST / HTTP/1.1\r\nHost: x\r\nAuthorization: Basic %s\r\nContent-Length: %d\r\n%s\r\n" %
                 (auth, len(body), headers)).encode() + body)

    def cookie(self):
        with open(os.path.join(self.nodes[0].datadir, "regtest", ".cookie")) as f:
            return f.readline().strip()

    def open_descriptors(self):
        return len(os.listdir("/proc/%d/fd" % self.nodes[0].process.pid))

    def settled(self, baseline):
        """Whether every descriptor of the connections that ended is closed
        and the loop has gone on past their ends (it served a call on a new
        connection after them)."""
        count = self.open_descriptors()
        self.nodes[0].getblockcount()
        return count <= baseline

    # Each case ends one or more connections in its own way, and returns once
    # the client saw every one of them end.

    def refused_login(self):
        s = self.connect()
        s.sendall(self.request("intruder:guess"))
        assert ended(s), "no end after a refused login"
        s.close()

    def call_that_asks_to_close(self):
        s = self.connect()
        s.sendall(self.request(self.cookie(), "Connection: close\r\n"))
        assert ended(s), "no end after a call with Connection: close"
        s.close()

    def client_hangs_up(self):
        s = self.connect()
        s.sendall(self.request(self.cookie()))
        s.settimeout(30)
        assert s.recv(65536).startswith(b"HTTP/1.1 200"), "no answer to a kept-alive call"
        s.close()
        # The server sees the end with the next turn of its loop; the next
        # owner's call (the check after each case) comes after it.

    def head_misses_its_deadline(self):
        s = self.connect()
        s.sendall(b"POST / HTTP/1.1\r\nHost: x\r\n")
        assert ended(s, timeout=TIMEOUT + 30), "no end of a head that never came in whole"
        s.close()

    def oldest_closed_for_newcomers(self):
        idle = []
        for _ in range(SHARE + 2):
            idle.append(self.connect())
            time.sleep(0.02)  # older than the newcomers' grace before the next comes
        wait_until(lambda: sum(1 for s in idle if closed_by_peer(s)) >= 2)
        for s in idle:
            s.close()

    def run_test(self):
        node = self.nodes[0]
        node.getblockcount()
        baseline = self.open_descriptors()
        cases = [self.refused_login, self.call_that_asks_to_close, self.client_hangs_up,
                 self.head_misses_its_deadline, self.oldest_closed_for_newcomers]
        failures = []
        for case in cases:
            before = node.debug_log().count(STALE_DELETE)
            case()
            wait_until(lambda: self.settled(baseline), timeout=60)
            stale = node.debug_log().count(STALE_DELETE) - before
            if stale:
                failures.append("%s: the loop deleted the events of %d closed descriptors" % (case.__name__, stale))
        assert not failures, failures


if __name__ == "__main__":
    HttpCloseOrderTest().main()

#!/usr/bin/env python3
"""The RPC port against an attacker, on a running node: a peer outside
-rpcallowip is refused as it connects; callers without credentials get
their answer from the head alone, so bodies they send take no memory;
wrong passwords are answered late without taking the owner's workers; a
head sent a line at a time meets a deadline; idle connections hold no more
than their share of the places, the oldest closed for newcomers; and the
owner's connections are capped, with a log line for each refusal. REST
still needs no credentials."""

import base64
import http.client
import json
import socket
import sys
import threading
import time

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, closed_by_peer, status_kib, wait_until

TIMEOUT = 3       # -rpcservertimeout
QUEUE, THREADS = 2, 1
CAP = 16 * (QUEUE + THREADS)
SHARE = CAP - THREADS  # of connections without credentials that pass


def non_loopback_ipv4():
    """An IPv4 address of this machine outside 127.0.0.0/8, or None."""
    try:
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.connect(("192.0.2.200", 9))  # no packet is sent
        address = s.getsockname()[0]
        s.close()
    except OSError:
        return None
    if address.startswith("127.") or address == "0.0.0.0":
        return None
    try:
        probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        probe.bind((address, 0))
        probe.close()
    except OSError:
        return None
    return address


def read_status(sock, timeout=10):
    """The status of the reply that comes first, or 0 when the peer closes."""
    sock.settimeout(timeout)
    data = b""
    while b"\r\n" not in data:
        try:
            chunk = sock.recv(4096)
        except socket.timeout:
            return 0
        if not chunk:
            return 0
        data += chunk
    return int(data.split(b" ")[1])


class HttpAttacksTest(FunctionalTest):
    num_nodes = 1

    def setup_nodes(self):
        node = self.nodes[0]
        self.outside = non_loopback_ipv4()
        args = ["-rest", "-rpcworkqueue=%d" % QUEUE, "-rpcthreads=%d" % THREADS, "-rpcservertimeout=%d" % TIMEOUT]
        if self.outside:
            args += ["-rpcallowip=127.0.0.1", "-rpcbind=127.0.0.1", "-rpcbind=" + self.outside]
        node.start(extra_args=args)
        node.wait_for_rpc()

    def connect(self, host="127.0.0.1", source=None):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if source:
            s.bind((source, 0))
        s.connect((host, self.nodes[0].rpc_port))
        return s

    def owner_call(self, method):
        node = self.nodes[0]
        conn = http.client.HTTPConnection("127.0.0.1", node.rpc_port, timeout=60)
        try:
            conn.request("POST", "/", body=json.dumps({"id": 1, "method": method}),
                         headers={"Authorization": node._auth_header()})
            return conn.getresponse().status
        finally:
            conn.close()

    def run_test(self):
        node = self.nodes[0]
        self.check_outside_peer()
        self.check_bodies_without_credentials(node)
        self.check_guessers(node)
        self.check_slow_head()
        self.check_cap(node)
        # REST: the allow list, no credentials.
        conn = http.client.HTTPConnection("127.0.0.1", node.rpc_port, timeout=60)
        conn.request("GET", "/rest/chaininfo.json")
        response = conn.getresponse()
        assert_equal(response.status, 200)
        assert "bestblockhash" in json.loads(response.read())
        conn.close()

    def check_outside_peer(self):
        if not self.outside:
            sys.stderr.write("no address outside 127.0.0.0/8 here: the allow list at the door is not checked\n")
            return
        s = self.connect(self.outside, source=self.outside)
        assert_equal(read_status(s), 403)  # before it has sent a byte
        s.settimeout(10)
        assert_equal(s.recv(4096), b"")
        s.close()

    def check_bodies_without_credentials(self, node):
        # Ten callers (within the cap) each declare the largest body and send
        # 16 MiB of it.
        before = status_kib(node.process.pid, "VmRSS")
        head = ("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n\r\n" % 0x2000000).encode()
        chunk = b"\x00" * (1 << 20)
        socks = []
        for _ in range(10):
            s = self.connect()
            s.sendall(head)
            assert_equal(read_status(s), 401)
            socks.append(s)
        for s in socks:
            s.settimeout(30)
            try:
                for _ in range(16):
                    s.sendall(chunk)
            except OSError:
                pass  # closed at the request's deadline: the node kept nothing either
        after = status_kib(node.process.pid, "VmRSS")
        # 160 MiB sent in all; the node kept none of it.
        assert after - before < 64 * 1024, (before, after)
        for s in socks:
            s.close()

    def check_guessers(self, node):
        stop = threading.Event()
        wrong = "Basic " + base64.b64encode(b"__cookie__:guess").decode()
        answers = []

        def guess():
            while not stop.is_set():
                conn = http.client.HTTPConnection("127.0.0.1", node.rpc_port, timeout=60)
                try:
                    start = time.monotonic()
                    conn.request("POST", "/", body='{"id":1,"method":"help"}', headers={"Authorization": wrong})
                    status = conn.getresponse().status
                    answers.append((status, time.monotonic() - start))
                except OSError as e:
                    answers.append((str(e), 0))
                finally:
                    conn.close()

        guessers = [threading.Thread(target=guess) for _ in range(6)]
        for t in guessers:
            t.start()
        wait_until(lambda: len(answers) >= 6)
        owner = [self.owner_call("uptime") for _ in range(20)]
        stop.set()
        for t in guessers:
            t.join()
        assert_equal(owner, [200] * 20)
        assert all(status == 401 and waited >= 0.25 for status, waited in answers), answers[:5]
        assert "ThreadRPCServer incorrect password attempt from 127.0.0.1:" in node.debug_log()

    def check_slow_head(self):
        s = self.connect()
        s.sendall(b"POST / HTTP/1.1\r\n")
        closed = False
        for line in range(40):
            try:
                s.sendall(b"X-Line-%d: x\r\n" % line)
                s.settimeout(0.5)
                closed = s.recv(4096) == b""
            except socket.timeout:
                continue
            except OSError:
                closed = True
            if closed:
                break
        s.close()
        assert closed, "twenty seconds of header lines and the connection is still open"

    def check_cap(self, node):
        wait_until(lambda: self.owner_call("uptime") == 200)
        # Idle connections, three times their share: the oldest are closed
        # as newer ones come, and the owner still gets in.
        idle = []
        for _ in range(3 * SHARE):
            idle.append(self.connect())
            time.sleep(0.02)  # each had its chance to speak before the next
        wait_until(lambda: sum(1 for s in idle if closed_by_peer(s)) >= 2 * SHARE)
        assert_equal(self.owner_call("uptime"), 200)
        assert "WARNING: closed the HTTP connection from 127.0.0.1:" in node.debug_log()
        for s in idle:
            s.close()

        # The owner's own connections fill the server: none of them is
        # closed to make room, so one more is answered at once that the
        # server is full, and once one of them ends a new one is served.
        owners = []
        for _ in range(CAP):
            conn = http.client.HTTPConnection("127.0.0.1", node.rpc_port, timeout=60)
            conn.request("POST", "/", body=json.dumps({"id": 1, "method": "uptime"}),
                         headers={"Authorization": node._auth_header()})
            response = conn.getresponse()
            response.read()
            assert_equal(response.status, 200)
            owners.append(conn)
        over = self.connect()
        assert_equal(read_status(over, timeout=30), 503)
        over.close()
        assert "WARNING: refused an HTTP connection from 127.0.0.1:" in node.debug_log()
        owners.pop().close()
        wait_until(lambda: self.owner_call("uptime") == 200)
        for conn in owners:
            conn.close()




if __name__ == "__main__":
    HttpAttacksTest().main()

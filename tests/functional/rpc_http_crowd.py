#!/usr/bin/env python3
"""The owner of a node among callers without credentials: 300 idle sockets
held open (and opened again as soon as the server closes one) together with
120 threads that guess passwords never keep the owner's calls out; each of
the owner's own 128 keep-alive connections, all calling at once, is served
to its end, every reply an answer or the work queue's refusal, none of them
closed; 64 threads of REST calls that fill the work queue leave the owner's
calls their room in it, and its refusals are logged within a bound; and GETs
without credentials from 30 threads are answered without a worker while the
owner's long call holds the only one."""

import base64
import http.client
import json
import select
import socket
import sys
import threading
import time

from test_framework.framework import FunctionalTest
from test_framework.util import AssertionFailed, assert_equal, wait_until

IDLE = 300
GUESSERS = 120
POOL = 128
REST_THREADS = 64
GET_THREADS = 30  # within the share of connections without credentials of the last node
BLOCKS = 20
KEY = "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
REFUSAL_LINE = "WARNING: request rejected because http work queue depth exceeded"
QUEUE_FULL = (500, b"Work queue depth exceeded")
# The log's bound on a kind of line: so many in each window of a minute.
LINES_PER_WINDOW = 10
LINE_WINDOW = 60


def call_reply(port, auth, method="uptime", conn=None, timeout=60):
    """(status, body, whether the server closes the connection after it); an
    error's name and text in place of the status when the call failed."""
    own = conn is None
    if own:
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        conn.request("POST", "/", body=json.dumps({"id": 1, "method": method}), headers={"Authorization": auth})
        response = conn.getresponse()
        body = response.read()
        return response.status, body, response.will_close
    except (OSError, http.client.HTTPException) as e:
        return "%s: %s" % (type(e).__name__, e), b"", True
    finally:
        if own:
            conn.close()


def call_status(port, auth, method="uptime", conn=None, timeout=60):
    return call_reply(port, auth, method, conn, timeout)[0]


def assert_owner_served(statuses, what):
    """Every owner call answered 200; otherwise says which calls failed and how."""
    failed = ["call %d (%s): %s" % (i, "new connection" if i < len(statuses) // 2 else "keep-alive", status)
              for i, status in enumerate(statuses) if status != 200]
    if failed:
        raise AssertionFailed("owner %s: %d of %d calls not answered 200:\n  %s" %
                              (what, len(failed), len(statuses), "\n  ".join(failed)))


class Crowd:
    """Threads that run until stopped, each repeating one action."""

    def __init__(self):
        self.stop = threading.Event()
        self.threads = []
        self.lock = threading.Lock()
        self.outcomes = {}

    def note(self, outcome):
        with self.lock:
            self.outcomes[outcome] = self.outcomes.get(outcome, 0) + 1

    def add(self, count, action):
        for _ in range(count):
            t = threading.Thread(target=self._run, args=(action,), daemon=True)
            t.start()
            self.threads.append(t)

    def _run(self, action):
        while not self.stop.is_set():
            try:
                self.note(action())
            except (OSError, http.client.HTTPException) as e:
                self.note(type(e).__name__)

    def total(self):
        with self.lock:
            return sum(self.outcomes.values())

    def end(self):
        self.stop.set()
        for t in self.threads:
            t.join(120)


def hold_idle_sockets(crowd, port, count):
    """Keeps count connections open that send nothing, each opened again as
    soon as the server closes it; notes each opening and closing."""
    socks = []

    def keep():
        while not crowd.stop.is_set():
            while len(socks) < count:
                try:
                    socks.append(socket.create_connection(("127.0.0.1", port), timeout=10))
                except OSError:
                    break
                crowd.note("idle opened")
            readable, _, _ = select.select(socks, [], [], 0.05)
            for s in readable:
                try:
                    data = s.recv(4096)
                except OSError:
                    data = b""
                if not data:
                    socks.remove(s)
                    s.close()
                    crowd.note("idle closed")
        for s in socks:
            s.close()

    t = threading.Thread(target=keep, daemon=True)
    t.start()
    crowd.threads.append(t)


class HttpCrowdTest(FunctionalTest):
    num_nodes = 1

    def setup_nodes(self):
        pass

    def owner_calls(self, node, count):
        """count calls, each on a new connection, and count more on one
        keep-alive connection."""
        auth = node._auth_header()
        statuses = [call_status(node.rpc_port, auth) for _ in range(count)]
        conn = http.client.HTTPConnection("127.0.0.1", node.rpc_port, timeout=60)
        statuses += [call_status(node.rpc_port, auth, conn=conn) for _ in range(count)]
        conn.close()
        return statuses

    def check_owner_among_idle_and_guessers(self, node):
        crowd = Crowd()
        hold_idle_sockets(crowd, node.rpc_port, IDLE)
        wrong = "Basic " + base64.b64encode(b"__cookie__:guess").decode()
        crowd.add(GUESSERS, lambda: call_status(node.rpc_port, wrong))
        # Every idle socket opened once, and every guesser answered once.
        deadline = time.monotonic() + 60
        while (crowd.outcomes.get("idle opened", 0) < IDLE or crowd.total() < IDLE + GUESSERS) and \
                time.monotonic() < deadline:
            time.sleep(0.1)
        start = time.monotonic()
        statuses = self.owner_calls(node, 20)
        took = time.monotonic() - start
        crowd.end()
        sys.stderr.write("owner among %d idle sockets and %d guessers: %d calls in %.1f s; the others: %s\n" %
                         (IDLE, GUESSERS, len(statuses), took, crowd.outcomes))
        assert_owner_served(statuses, "among %d idle sockets and %d guessers" % (IDLE, GUESSERS))

    def check_keepalive_pool(self, node):
        """All 128 call at once into a queue of 16: the queue may refuse any
        of them, as it is documented to, and how many depends on the
        machine's load, so what is checked is what the server promises
        whatever the load."""
        auth = node._auth_header()
        calls = 25
        results = [None] * POOL
        conns = [http.client.HTTPConnection("127.0.0.1", node.rpc_port, timeout=60) for _ in range(POOL)]
        barrier = threading.Barrier(POOL + 1)

        def run(i):
            barrier.wait()
            replies = []
            for _ in range(calls):
                status, body, closing = call_reply(node.rpc_port, auth, conn=conns[i])
                replies.append((status, body if status != 200 else b"", closing))
                if closing:
                    break
            results[i] = replies

        threads = [threading.Thread(target=run, args=(i,)) for i in range(POOL)]
        for t in threads:
            t.start()
        barrier.wait()
        start = time.monotonic()
        for t in threads:
            t.join(300)
        took = time.monotonic() - start
        for conn in conns:
            conn.close()
        sys.stderr.write("%d keep-alive owner connections: %d calls in %.2f s (%.0f calls/s)\n" %
                         (POOL, POOL * calls, took, POOL * calls / took))
        faults = []
        answered = 0
        for i, replies in enumerate(results):
            if replies is None:
                faults.append("connection %d: its calls had not ended after 300 s" % i)
                continue
            for n, (status, body, closing) in enumerate(replies):
                if status != 200 and (status, body) != QUEUE_FULL:
                    faults.append("connection %d, call %d: %r %r" % (i, n, status, body[:200]))
                elif closing:
                    faults.append("connection %d, call %d: the server closed the connection after %r" %
                                  (i, n, status))
            answered += [r[0] for r in replies].count(200)
        if faults:
            raise AssertionFailed("%d faults on the keep-alive pool:\n  %s" % (len(faults), "\n  ".join(faults)))
        # A queue that refused every call would serve nobody.
        assert answered > 0, "no call of the pool was answered"

    def check_rest(self, node):
        # Some blocks, so that each header request keeps the one worker busy
        # a while.
        address = node.createmultisig(1, [KEY])["address"]
        node.generatetoaddress(BLOCKS, address)
        genesis = node.getblockhash(0)
        crowd = Crowd()

        def rest():
            conn = http.client.HTTPConnection("127.0.0.1", node.rpc_port, timeout=60)
            try:
                conn.request("GET", "/rest/headers/2000/%s.json" % genesis)
                response = conn.getresponse()
                response.read()
                return response.status
            finally:
                conn.close()

        crowd.add(REST_THREADS, rest)
        # The owner calls once the crowd has found the queue full, so that
        # the owner's room is needed however fast this machine runs them.
        try:
            wait_until(lambda: crowd.outcomes.get(500, 0) > 0, timeout=120)
        except AssertionFailed:
            crowd.end()
            raise AssertionFailed("%d REST threads never found the work queue full: %s" %
                                  (REST_THREADS, crowd.outcomes))
        statuses = self.owner_calls(node, 20)
        crowd.end()
        sys.stderr.write("owner among %d REST threads: the others: %s\n" % (REST_THREADS, crowd.outcomes))
        assert_owner_served(statuses, "among %d REST threads that fill the work queue" % REST_THREADS)
        assert crowd.outcomes.get(200, 0) > 0, crowd.outcomes

    def check_gets(self, node):
        """GETs without credentials, on keep-alive connections, while the
        owner's long call holds the one worker."""
        lines_before = node.debug_log().count(REFUSAL_LINE)
        auth = node._auth_header()
        waiting = []

        def wait_call():
            conn = http.client.HTTPConnection("127.0.0.1", node.rpc_port, timeout=60)
            conn.request("POST", "/", body=json.dumps({"id": 1, "method": "waitfornewblock", "params": [4000]}),
                         headers={"Authorization": auth})
            response = conn.getresponse()
            response.read()
            waiting.append(response.status)
            conn.close()

        holder = threading.Thread(target=wait_call)
        holder.start()
        crowd = Crowd()
        local = threading.local()

        def get():
            if not hasattr(local, "conn"):
                local.conn = http.client.HTTPConnection("127.0.0.1", node.rpc_port, timeout=60)
            try:
                local.conn.request("GET", "/")
                response = local.conn.getresponse()
                response.read()
                return response.status
            except (OSError, http.client.HTTPException):
                local.conn.close()
                del local.conn
                raise

        crowd.add(GET_THREADS, get)
        wait_until(lambda: crowd.total() >= GET_THREADS, timeout=60)
        statuses = self.owner_calls(node, 5)
        crowd.end()
        holder.join()
        sys.stderr.write("owner among %d GET threads: the others: %s\n" % (GET_THREADS, crowd.outcomes))
        assert_equal(waiting, [200])
        assert_owner_served(statuses, "among %d GET threads" % GET_THREADS)
        assert_equal(set(crowd.outcomes), {405})
        lines = node.debug_log().count(REFUSAL_LINE) - lines_before
        assert_equal(lines, 0)

    def run_test(self):
        node = self.nodes[0]
        node.start()
        node.wait_for_rpc()
        self.check_keepalive_pool(node)
        self.check_owner_among_idle_and_guessers(node)
        node.stop()

        # Calls without credentials reach the workers now: the bodies of
        # would-be public calls.
        node.start(node.extra_args + ["-rpcpublicmethod=getblockcount"])
        node.wait_for_rpc()
        self.check_owner_among_idle_and_guessers(node)
        node.stop()

        # GETs and REST, with one worker and a short queue.
        node.start(node.extra_args + ["-rest", "-rpcpublicmethod=getblockcount", "-rpcthreads=1",
                                      "-rpcworkqueue=4"])
        node.wait_for_rpc()
        self.check_gets(node)
        before = node.debug_log().count(REFUSAL_LINE)
        started = time.monotonic()
        self.check_rest(node)
        refusals = node.debug_log().count(REFUSAL_LINE) - before
        # A window opens with its first line, so a stretch of t seconds meets
        # at most t // 60 + 2 of them, however long a loaded machine takes.
        windows = int(time.monotonic() - started) // LINE_WINDOW + 2
        assert 0 < refusals <= windows * LINES_PER_WINDOW, \
            "%d lines of work-queue refusals in %d windows" % (refusals, windows)


if __name__ == "__main__":
    HttpCrowdTest().main()

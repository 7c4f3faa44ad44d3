#!/usr/bin/env python3
"""The RPC server's connections fit the open-file limit beside the peers and
the node's own files. Under `ulimit -n 256` with the default options, 400
silent connections to the RPC port, each opened again as soon as it is
closed, while the owner mines block after block: every block and every
wallet write goes through, the node stays up and the owner is served on the
connection it keeps, and on a new one once the crowd has gone. The
same under 1024 with 8,000 sockets opened at once, with the default queue and
with -rpcworkqueue=200. And while accepting fails for want of a descriptor,
the listener waits instead of trying again on every turn of its loop: the
log grows by a few lines and the node's CPU stays idle."""

import errno
import http.client
import json
import os
import re
import resource
import selectors
import socket
import threading
import time

from test_framework.framework import FunctionalTest
from test_framework.node import TestNode
from test_framework.util import assert_equal, wait_until

FATAL_LINES = ("Unable to open file", "Failed to write", "fatal internal error", "Too many open files")
MINING_SECONDS = 40  # each crowd's mining stops after this long, or after its blocks
EMFILE_SECONDS = 10


class LimitedNode(TestNode):
    """A node started under an open-file limit of its own, soft and hard, as
    `ulimit -n` sets it."""

    def __init__(self, index, base_dir, nofile):
        super().__init__(index, base_dir)
        self.limits[resource.RLIMIT_NOFILE] = nofile

    def open_descriptors(self):
        return len(os.listdir("/proc/%d/fd" % self.process.pid))

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.process.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def debug_log_size(self):
        return os.path.getsize(os.path.join(self.datadir, "regtest", "debug.log"))


class OwnerConnection:
    """The owner's keep-alive connection, opened before any crowd: once it
    has shown its credentials the server never closes it to make room."""

    def __init__(self, node):
        self.auth = node._auth_header()
        self.conn = http.client.HTTPConnection("127.0.0.1", node.rpc_port, timeout=node.rpc_timeout)

    def call(self, method, *params):
        body = json.dumps({"id": 1, "method": method, "params": list(params)})
        self.conn.request("POST", "/", body=body, headers={"Authorization": self.auth})
        response = self.conn.getresponse()
        reply = json.loads(response.read().decode())
        assert response.status == 200 and reply.get("error") is None, (response.status, reply)
        return reply["result"]

    def close(self):
        self.conn.close()


def raise_own_limit(wanted):
    """The test's own open-file limit, raised towards wanted; what it got."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    target = wanted if hard == resource.RLIM_INFINITY else min(wanted, hard)
    if soft != resource.RLIM_INFINITY and soft < target:
        resource.setrlimit(resource.RLIMIT_NOFILE, (target, hard))
    soft, _ = resource.getrlimit(resource.RLIMIT_NOFILE)
    return wanted if soft == resource.RLIM_INFINITY else soft


class SilentCrowd:
    """count connections to port that never send a byte, each opened again as
    soon as the server closes it or its connect fails, from one thread, until
    stopped (at the latest after `seconds`)."""

    def __init__(self, port, count, seconds):
        self.port = port
        self.count = count
        self.deadline = time.monotonic() + seconds
        self.stop_event = threading.Event()
        self.opened = 0
        self.closed = 0
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        sel = selectors.DefaultSelector()
        held = 0
        while not self.stop_event.is_set() and time.monotonic() < self.deadline:
            while held < self.count:
                s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                s.setblocking(False)
                err = s.connect_ex(("127.0.0.1", self.port))
                if err not in (0, errno.EINPROGRESS):
                    s.close()
                    break
                sel.register(s, selectors.EVENT_READ)
                held += 1
                self.opened += 1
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
                    s.close()
                    held -= 1
                    self.closed += 1
        for key in list(sel.get_map().values()):
            key.fileobj.close()
        sel.close()

    def stop(self):
        self.stop_event.set()
        self.thread.join(60)


class HttpDescriptorsTest(FunctionalTest):
    num_nodes = 0

    def setup_nodes(self):
        pass

    def start_limited(self, nofile, extra_args=()):
        node = LimitedNode(len(self.nodes), self.tmpdir, nofile)
        self.nodes.append(node)
        node.start(extra_args=list(extra_args))
        node.wait_for_rpc()
        return node

    def cap_of(self, node):
        found = re.findall(r"HTTP: holding at most (\d+) connections", node.debug_log())
        assert found, "no cap line in the log"
        return int(found[-1])

    def check_crowd_while_mining(self, nofile, sockets, blocks, extra_args=()):
        node = self.start_limited(nofile, extra_args)
        cap = self.cap_of(node)
        # Room for the peers the node may take and for its own files.
        assert cap + 125 + 64 <= nofile, (cap, nofile)
        owner = OwnerConnection(node)
        address = owner.call("getnewaddress")
        crowd = SilentCrowd(node.rpc_port, sockets, MINING_SECONDS + 60)
        wait_until(lambda: crowd.opened >= min(sockets, cap), timeout=60)
        mined = 0
        start = time.monotonic()
        most_descriptors = 0
        while mined < blocks and time.monotonic() - start < MINING_SECONDS:
            # A wallet write and a block write each time, while the crowd
            # holds every place the server has.
            address = owner.call("getnewaddress")
            owner.call("generatetoaddress", 1, address)
            mined += 1
            most_descriptors = max(most_descriptors, node.open_descriptors())
        pressed = crowd.closed
        crowd.stop()
        owner.close()
        log = node.debug_log()
        for line in FATAL_LINES:
            assert line not in log, "%r in the log under %d sockets and a limit of %d" % (line, sockets, nofile)
        assert node.running(), "the node stopped"
        # A new connection of the owner's, once the crowd has gone.
        assert_equal(node.getblockcount(), mined)
        assert most_descriptors < nofile, (most_descriptors, nofile)
        # The crowd was there: its connections took the places and lost them.
        assert pressed > 0 or sockets <= cap, (pressed, cap)
        node.getwalletinfo()
        note = "limit %d, %d sockets%s: cap %d, %d blocks, %d closed by the server, at most %d descriptors\n" % (
            nofile, sockets, " " + " ".join(extra_args) if extra_args else "", cap, mined, pressed, most_descriptors)
        os.write(2, note.encode())
        node.stop()

    def check_accept_failure_waits(self):
        """Descriptors taken away under the running node: accepting fails
        with EMFILE while callers wait, and the listener must pause rather
        than spin."""
        # The listener alone: a wallet flushing in this window would find
        # no descriptor for its logs, and the stop would rightly say so.
        node = self.start_limited(1024, ["-disablewallet"])
        soft, hard = resource.prlimit(node.process.pid, resource.RLIMIT_NOFILE)
        resource.prlimit(node.process.pid, resource.RLIMIT_NOFILE, (node.open_descriptors() + 1, hard))
        crowd = SilentCrowd(node.rpc_port, 50, EMFILE_SECONDS + 30)
        wait_until(lambda: crowd.opened >= 50, timeout=30)
        time.sleep(0.5)
        size_before = node.debug_log_size()
        cpu_before = node.cpu_seconds()
        time.sleep(EMFILE_SECONDS)
        grown = node.debug_log_size() - size_before
        cpu = node.cpu_seconds() - cpu_before
        resource.prlimit(node.process.pid, resource.RLIMIT_NOFILE, (soft, hard))
        crowd.stop()
        os.write(2, ("out of descriptors for %d s: the log grew by %d bytes, the node used %.2f s of CPU\n" %
                     (EMFILE_SECONDS, grown, cpu)).encode())
        assert grown < 8192, grown
        assert cpu < EMFILE_SECONDS / 4, cpu
        # With descriptors back, the listener takes connections again.
        assert_equal(node.getblockcount(), 0)
        node.stop()

    def run_test(self):
        if raise_own_limit(8400) < 8400:
            self.skip("this test needs 8,400 descriptors of its own")
        self.check_accept_failure_waits()
        self.check_crowd_while_mining(256, 400, 20)
        self.check_crowd_while_mining(1024, 8000, 40)
        self.check_crowd_while_mining(1024, 8000, 40, ["-rpcworkqueue=200"])


if __name__ == "__main__":
    HttpDescriptorsTest().main()

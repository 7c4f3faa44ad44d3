#!/usr/bin/env python3
"""What the owner's callers make the node hold together, whatever their
number: batches of 999,998 values sent at once (four under `ulimit -v
2150000`, which leaves the idle node some 360 MB of address space, with the
default options; sixteen with -rpcthreads=16 under `ulimit -v 3500000`), and
sixty connections that each send a 30 MiB body but its last byte. The node
never ends: each batch is answered whole, or refused with 503 and the reason
when the memory it needs is not free within its deadline; a body held back
keeps the others out without holding their memory; the owner's small calls
are answered meanwhile and afterwards; and with the default options the
resident memory stays within 400 MiB of what the idle node held."""

import select
import socket
import sys
import threading

from rpc_http_batches import AddressLimitedNode, sanitizers, zeros
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, status_kib, wait_until

MEMBERS = 999_998
ERROR_REPLY = b'{"result":null,"error":{"code":-32600,"message":"Invalid Request object"},"id":null}'
BUSY = b"The server is busy: the requests in progress hold the"
# What all callers together may add to the node's resident memory.
BOUND_KIB = 400 * 1024
BODY_BYTES = 30 * 1024 * 1024
HELD_BACK_CALLERS = 60


def post_whole(port, auth, body, result):
    """Posts body as an HTTP/1.0 request (the reply then ends with the
    connection) and reads the reply while it still sends, so a refusal that
    comes before the body is taken is read too. Stores the status and what
    the body holds."""
    s = socket.create_connection(("127.0.0.1", port))
    head = b"POST / HTTP/1.0\r\nAuthorization: %s\r\nContent-Length: %d\r\n\r\n" % (auth.encode(), len(body))
    out = memoryview(head + body)
    sent = 0
    reply = bytearray()
    s.setblocking(False)
    try:
        while True:
            readable, writable, _ = select.select([s], [s] if sent < len(out) else [], [], 300)
            if not readable and not writable:
                raise AssertionError("no progress in 300 s")
            if writable:
                try:
                    sent += s.send(out[sent:sent + (1 << 20)])
                except (BlockingIOError, InterruptedError):
                    pass
                except OSError:
                    sent = len(out)  # the server closed: its answer, if any, is to be read
            if readable:
                try:
                    part = s.recv(1 << 20)
                except (BlockingIOError, InterruptedError):
                    continue
                except OSError:
                    break
                if not part:
                    break
                reply += part
    finally:
        s.close()
    head_end = reply.find(b"\r\n\r\n")
    status = int(reply[9:12]) if head_end > 0 else 0
    data = bytes(reply[head_end + 4:]) if head_end > 0 else b""
    result["status"] = status
    result["busy"] = data.startswith(BUSY)
    result["whole"] = (data.count(ERROR_REPLY) == MEMBERS and data.startswith(b"[" + ERROR_REPLY) and
                       data.endswith(ERROR_REPLY + b"]\n"))


class HttpBudgetTest(FunctionalTest):
    num_nodes = 1

    def setup_nodes(self):
        pass

    def limited_node(self, kib, extra_args):
        node = AddressLimitedNode(len(self.nodes), self.tmpdir, kib) if kib else self.nodes[0]
        if kib:
            self.nodes.append(node)
        node.start(node.extra_args + extra_args)
        node.wait_for_rpc()
        return node

    def batches_at_once(self, node, count, bounded):
        pid = node.process.pid
        idle = status_kib(pid, "VmRSS")
        body = zeros(MEMBERS)
        results = [{} for _ in range(count)]
        threads = [threading.Thread(target=post_whole, args=(node.rpc_port, node._auth_header(), body, r))
                   for r in results]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert node.process.poll() is None, "the node ended"
        grown = status_kib(pid, "VmHWM") - idle
        answered = sum(1 for r in results if r["status"] == 200 and r["whole"])
        refused = sum(1 for r in results if r["status"] == 503 and r["busy"])
        sys.stderr.write("%d batches at once: %d answered whole, %d refused as busy, peak memory %+d KiB\n" %
                         (count, answered, refused, grown))
        assert_equal(answered + refused, count)
        assert answered >= 1, results
        if bounded:
            assert grown < BOUND_KIB * self.memory_factor, grown
        assert_equal(node.rpc("getblockcount"), 0)

    def held_back_bodies(self, node):
        """Each connection sends a 30 MiB body but its last byte. The server
        reads one such body at a time; the others wait, unread, until their
        deadline refuses them."""
        pid = node.process.pid
        idle = status_kib(pid, "VmRSS")
        head = b"POST / HTTP/1.1\r\nHost: x\r\nAuthorization: %s\r\nContent-Length: %d\r\n\r\n" % (
            node._auth_header().encode(), BODY_BYTES)
        out = memoryview(head + b" " * (BODY_BYTES - 1))
        callers = []
        for _ in range(HELD_BACK_CALLERS):
            s = socket.create_connection(("127.0.0.1", node.rpc_port))
            s.setblocking(False)
            callers.append({"sock": s, "sent": 0, "reply": b"", "closed": False})
        owner_answered = False
        most = 0
        while not all(c["closed"] for c in callers):
            open_socks = [c["sock"] for c in callers if not c["closed"]]
            sending = [c["sock"] for c in callers if not c["closed"] and c["sent"] < len(out)]
            readable, writable, _ = select.select(open_socks, sending, [], 0.5)
            for c in callers:
                if c["closed"]:
                    continue
                s = c["sock"]
                if s in writable:
                    try:
                        c["sent"] += s.send(out[c["sent"]:c["sent"] + (1 << 20)])
                    except (BlockingIOError, InterruptedError):
                        pass
                    except OSError:
                        c["sent"] = len(out)
                if s in readable:
                    try:
                        part = s.recv(65536)
                    except (BlockingIOError, InterruptedError):
                        continue
                    except OSError:
                        part = b""
                    if part:
                        c["reply"] += part
                    else:
                        c["closed"] = True
                        s.close()
            most = max(most, status_kib(pid, "VmRSS") - idle)
            assert node.process.poll() is None, "the node ended"
            if not owner_answered and any(c["sent"] == len(out) for c in callers):
                # One body is in but its last byte, the others wait: a small
                # call still finds memory.
                assert_equal(node.rpc("getblockcount"), 0)
                owner_answered = True
        grown = status_kib(pid, "VmHWM") - idle
        refused = sum(1 for c in callers if c["reply"].startswith(b"HTTP/1.1 503") and BUSY in c["reply"])
        closed_unanswered = sum(1 for c in callers if not c["reply"])
        sys.stderr.write("%d bodies held back: %d refused as busy, %d closed at their deadline, resident memory "
                         "at most %+d KiB, peak %+d KiB\n" %
                         (HELD_BACK_CALLERS, refused, closed_unanswered, most, grown))
        assert owner_answered
        assert_equal(refused + closed_unanswered, HELD_BACK_CALLERS)
        assert refused >= HELD_BACK_CALLERS // 2, refused
        assert grown < BOUND_KIB * self.memory_factor, grown
        # Every share is back: the next batch is read and answered whole.
        result = {}
        post_whole(node.rpc_port, node._auth_header(), zeros(MEMBERS), result)
        assert result["status"] == 200 and result["whole"], result

    def run_test(self):
        node = self.nodes[0]
        node.start()
        node.wait_for_rpc()
        found = sanitizers(node.process.pid)
        # ThreadSanitizer's shadow of each heap byte is resident too, and
        # AddressSanitizer keeps freed memory in quarantine for a while.
        self.memory_factor = 6 if "libtsan" in found else 3 if "libasan" in found else 1
        node.stop()
        # A sanitizer's shadow alone is larger than these limits.
        limited = not found

        node = self.limited_node(2150000 if limited else None, [])
        self.batches_at_once(node, 4, True)
        node.stop()

        # A shorter deadline keeps the test short: most of the sixteen wait
        # for the memory longer than it and are refused. The memory each
        # worker's allocator keeps after a batch is not the budget's, and
        # grows with the workers: only the node's survival is checked.
        node = self.limited_node(3500000 if limited else None, ["-rpcthreads=16", "-rpcservertimeout=5"])
        self.batches_at_once(node, 16, False)
        node.stop()

        node = self.limited_node(3500000 if limited else None, ["-rpcservertimeout=10"])
        self.held_back_bodies(node)
        node.stop()


if __name__ == "__main__":
    HttpBudgetTest().main()

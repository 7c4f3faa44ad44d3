#!/usr/bin/env python3
"""Long polls never take what the owner's other calls and `stop` need. Under
`ulimit -n 256` the RPC server holds 8 connections and keeps 4 of them for
the owner, so at most 4 calls wait for the chain at once.
- Clients that go: round after round of block waits without a timeout and
  template long polls whose clients close (FIN) or reset (RST), more rounds
  than the server has places, with no request deadline
  (`-rpcservertimeout=0`): each wait ends at once and its connection goes,
  the owner's call on a new connection is answered after every round, and
  `stop` is answered and ends the node.
- More polls than the bound, from the owner and, where `waitfornewblock` is
  made public, from callers without credentials: 4 wait, each further one is
  answered at once with the error that says so and its connection closed,
  the owner's calls on new connections are answered, and `stop` is answered
  and ends the node, the waiting polls answered with the tip.
- Where threads can hardly be made (an address-space limit set on the
  running node, just above what it maps, and one a little higher): each poll
  waits or is refused, the owner's calls and `stop` are still answered, and
  with a few MiB to spare every poll within the bound waits: a waiting
  thread's stack is small. (Not under the sanitizers, whose shadow maps far
  more than such a limit.)"""

import json
import resource
import select
import socket
import struct
import sys

from rpc_http_batches import sanitizers
from rpc_http_chunked_shares import read_reply
from rpc_http_descriptors import LimitedNode
from rpc_long_poll_stop import CALL_SECONDS, STOP_SECONDS, UNKNOWN_HASH, LongPoll
from rpc_long_poll_template_stop import KEY
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, status_kib, wait_until

CONNECTIONS = 8
BOUND = 4  # the places beside the 4 the owner keeps (one for each worker)
WAITING = "A call waits for the chain away from the workers"
OVER_BOUND = "Too many calls wait for the chain: the server lets %d wait at once; try again later" % BOUND
NO_THREAD = "The server cannot start a thread for another call to wait for the chain; try again later"
ROUNDS = 3  # rounds of clients that go: 12 connections, more than the server has
# (method, params) of the waits whose clients go; none ends by itself. A
# template long poll takes the template's "longpollid" as its parameter.
GOING = [
    ("waitfornewblock", []),
    ("waitforblock", [UNKNOWN_HASH]),
    ("waitforblockheight", [1000]),
    ("getblocktemplate_original", None),
]
# Address-space room left to the running node beyond what it maps, in KiB,
# and how many polls of the bound must then wait: none can be counted on
# below a stack's size, all of them with a few stacks to spare.
ADDRESS_ROOM = [(768, 0), (24 * 1024, BOUND)]
POLLS_UNDER_LIMIT = BOUND + 2


def node_side_open(server_port, client_port):
    """Whether the node still holds its end of the loopback connection from
    client_port: established, or left by its client and not yet closed
    (CLOSE_WAIT)."""
    with open("/proc/net/tcp") as f:
        for line in f.readlines()[1:]:
            fields = line.split()
            local = int(fields[1].split(":")[1], 16)
            remote = int(fields[2].split(":")[1], 16)
            if local == server_port and remote == client_port and fields[3] in ("01", "08"):
                return True
    return False


def answered(sock):
    readable, _, _ = select.select([sock], [], [], 0)
    return bool(readable)


class LongPollLimitsTest(FunctionalTest):
    num_nodes = 0

    def setup_nodes(self):
        pass

    def start(self, node, args):
        node.start(["-debug=http", "-debug=rpc"] + args)
        node.wait_for_rpc()
        assert "HTTP: holding at most %d connections" % CONNECTIONS in node.debug_log()
        return node.debug_log().count(WAITING)

    def stop(self, node):
        """`stop` on a new connection is answered and ends the node."""
        assert_equal(node.rpc("stop"), "Yeltcoin server stopping")
        assert_equal(node.wait_for_exit(STOP_SECONDS), 0)

    def owner_served(self, node, calls=3):
        for _ in range(calls):
            assert_equal(node.getblockcount(), self.height)

    def refusal(self, poll):
        """The error a refused poll was answered with, once the server has
        closed its connection after it."""
        status, body = read_reply(poll.sock)
        assert status == 500, (status, body)
        reply = json.loads(body)
        assert_equal(reply["id"], poll.index)
        assert_equal(reply["result"], None)
        assert_equal(poll.sock.recv(1), b"")
        return reply["error"]["message"]

    def start_polls(self, node, base, calls, auth=True, first_id=0):
        """Polls, as many as calls or of each call in calls (method, params),
        sent one after another, each once the one before waits or is
        answered; the polls that wait, and the refusals of the others."""
        if isinstance(calls, int):
            calls = [("waitfornewblock", [])] * calls
        waiting, refusals = [], []
        for i, (method, params) in enumerate(calls):
            poll = LongPoll(node, first_id + i, method, params, auth)
            wait_until(lambda: node.debug_log().count(WAITING) - base > len(waiting) or answered(poll.sock),
                       timeout=CALL_SECONDS)
            if node.debug_log().count(WAITING) - base > len(waiting):
                waiting.append(poll)
            else:
                refusals.append(self.refusal(poll))
                poll.close()
        return waiting, refusals

    def finish(self, node, waiting):
        self.owner_served(node)
        self.stop(node)
        for poll in waiting:
            assert_equal(poll.reply()["height"], self.height)
            poll.close()

    def check_clients_that_go(self, node):
        self.start(node, ["-rpcservertimeout=0"])
        # A template needs a peer, and a chain past its initial download.
        peer = self.add_node()
        peer.start()
        peer.wait_for_rpc()
        self.connect_nodes(0, 1)
        node.generatetoaddress(1, node.createmultisig(1, [KEY])["address"])
        self.height = 1
        template = [{"longpollid": node.getblocktemplate_original()["longpollid"]}]
        base = node.debug_log().count(WAITING)
        for round in range(ROUNDS):
            # All of them wait: the waits of the round before have ended.
            polls, refusals = self.start_polls(node, base + round * len(GOING),
                                               [(m, template if p is None else p) for m, p in GOING])
            assert_equal(refusals, [])
            for i, poll in enumerate(polls):
                if (i + round) % 2:
                    poll.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                poll.close()
            for poll in polls:
                wait_until(lambda: not node_side_open(node.rpc_port, poll.port), timeout=CALL_SECONDS)
            self.owner_served(node)
        assert "went while its call waited for the chain" in node.debug_log()
        self.stop(node)
        peer.stop()

    def check_bound(self, node, auth, args):
        base = self.start(node, ["-rpcservertimeout=3600"] + args)
        waiting, refusals = self.start_polls(node, base, CONNECTIONS, auth)
        assert_equal(len(waiting), BOUND)
        assert_equal(refusals, [OVER_BOUND] * (CONNECTIONS - BOUND))
        if not auth:
            # The share of those without credentials is full: the owner's own
            # long poll is refused too, its other calls answered.
            _, owner_refusals = self.start_polls(node, base + BOUND, 1, True, CONNECTIONS)
            assert_equal(owner_refusals, [OVER_BOUND])
        self.finish(node, waiting)

    def check_thread_limit(self, node, room_kib, least_waiting):
        base = self.start(node, ["-rpcservertimeout=3600"])
        self.owner_served(node)
        pid = node.process.pid
        _, hard = resource.prlimit(pid, resource.RLIMIT_AS)
        resource.prlimit(pid, resource.RLIMIT_AS, ((status_kib(pid, "VmSize") + room_kib) * 1024, hard))
        waiting, refusals = self.start_polls(node, base, POLLS_UNDER_LIMIT)
        sys.stderr.write("%d KiB of room: %d polls wait, refused: %s\n" % (room_kib, len(waiting), refusals))
        assert least_waiting <= len(waiting) <= BOUND, (room_kib, len(waiting))
        for text in refusals:
            assert text in (OVER_BOUND, NO_THREAD), text
        self.finish(node, waiting)

    def run_test(self):
        self.height = 0
        node = LimitedNode(0, self.tmpdir, 256)
        self.nodes.append(node)
        self.check_clients_that_go(node)
        for auth, args in [(True, []), (False, ["-rpcpublicmethod=waitfornewblock"])]:
            self.check_bound(node, auth, args)

        self.start(node, [])
        sanitized = sanitizers(node.process.pid)
        self.stop(node)
        if sanitized:
            # The sanitizers' shadow maps far more than any such limit.
            sys.stderr.write("no address-space limit for a sanitized node\n")
            return
        for room_kib, least_waiting in ADDRESS_ROOM:
            self.check_thread_limit(node, room_kib, least_waiting)


if __name__ == "__main__":
    LongPollLimitsTest().main()

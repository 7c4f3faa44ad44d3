#!/usr/bin/env python3
"""Under a low open-file limit the node keeps room for at least one peer
beside its own files (161 with its listening socket), its wallet files (7
for the default wallet, 34 for ten, 94 for thirty, 13 and 67 with
-privdb=0) and the RPC server's least room (18), or start-up stops with an
"Error:" line that names the limit and the least one that gives a peer;
a node that took no peer would never sync, with only a warning to say so.
The real node under `ulimit -n` limits of 64, 160, 178, 180 and 256 with
no wallet, one, ten and thirty; -maxconnections=0 needs no room for a
peer, but still for the rest."""

import re
import resource

from rpc_http_descriptors import LimitedNode
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal

NO_PEER = "leaves no room for a peer, so the node could never sync"
NO_ROOM = "cannot hold what the node keeps open"


def wallet_args(count, privdb=True):
    args = ["-disablewallet"] if count == 0 else ["-wallet=w%d.dat" % i for i in range(count)]
    return args + ([] if privdb else ["-privdb=0"]) + ["-keypool=1"]


class OpenFileLimitTest(FunctionalTest):
    num_nodes = 0

    def setup_nodes(self):
        pass

    def limited(self, nofile):
        """The one node of the test, started next under nofile: its wallet
        files, once made, stay for the later starts."""
        if not self.nodes:
            self.nodes.append(LimitedNode(0, self.tmpdir, nofile))
        self.nodes[0].limits[resource.RLIMIT_NOFILE] = nofile
        return self.nodes[0]

    def check_refused(self, nofile, args, text, least):
        node = self.limited(nofile)
        log_size = len(node.debug_log())
        err = node.assert_start_fails(args, "Error: The open-file limit of %d descriptors %s" % (nofile, text))
        assert "Raise the limit (ulimit -n) to at least %d." % least in err, err
        # It stopped before anything was opened: the debug log was not even written.
        assert_equal(len(node.debug_log()), log_size)

    def check_started(self, nofile, args, peers, wallet_descriptors, rpc):
        node = self.limited(nofile)
        log_size = len(node.debug_log())
        node.start(extra_args=args)
        node.wait_for_rpc(timeout=120)
        log = node.debug_log()[log_size:]
        assert "Using at most %d automatic connections (%d file descriptors available)" % (peers, nofile) in log, \
            re.findall(r"Using at most .*", log)
        files = len([a for a in args if a.startswith("-wallet=")]) or (0 if "-disablewallet" in args else 1)
        line = ("Open-file limit %d: 161 descriptors for the node's own files, %d for %d wallet files, %d for peers, "
                "%d for the RPC server" % (nofile, wallet_descriptors, files, peers, rpc))
        assert line in log, re.findall(r"Open-file limit .*", log)
        if peers < 125 and "-maxconnections=0" not in args:
            assert "Reducing -maxconnections from 125 to %d, because of system limitations." % peers in log
        assert_equal(len(node.listwallets()) if files else 0, files)
        assert_equal(node.stop(), 0)

    def run_test(self):
        # The limits and wallet counts of a sweep: each either starts with
        # peers or stops with the least limit that gives one.
        least = {0: 180, 1: 187, 10: 214, 30: 274}
        started = {(180, 0): 1, (256, 0): 77, (256, 1): 70, (256, 10): 43}
        wallet_descriptors = {0: 0, 1: 7, 10: 34, 30: 94}
        for nofile in (64, 160, 178, 180, 256):
            for count in (0, 1, 10, 30):
                peers = started.get((nofile, count))
                if peers is None:
                    self.check_refused(nofile, wallet_args(count), NO_PEER, least[count])
                else:
                    self.check_started(nofile, wallet_args(count), peers, wallet_descriptors[count], 18)
        # The edges: one descriptor short of a peer, and just enough.
        self.check_refused(186, wallet_args(1), NO_PEER, 187)
        self.check_started(187, wallet_args(1), 1, 7, 18)
        # Without -privdb each environment holds its region files too.
        self.check_started(256, wallet_args(10, privdb=False), 10, 67, 18)
        self.check_refused(256, wallet_args(30, privdb=False), NO_PEER, 367)
        # No peer asked for: no room kept for one, but the rest must fit.
        self.check_started(186, wallet_args(1) + ["-maxconnections=0"], 0, 7, 18)
        self.check_refused(185, wallet_args(1) + ["-maxconnections=0"], NO_ROOM, 186)
        self.check_refused(64, wallet_args(0) + ["-maxconnections=0"], NO_ROOM, 179)


if __name__ == "__main__":
    OpenFileLimitTest().main()

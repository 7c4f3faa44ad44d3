#!/usr/bin/env python3
"""Each wallet file has a database environment of its own; what one costs
in resident memory stays small, so twenty wallets cost about what one
environment of the whole directory did: the resident memory of a node with
20 wallets (each used once) against one with a single wallet. A sanitizer
build, whose allocator keeps freed memory, is not measured."""

import sys

from test_framework.framework import FunctionalTest
from test_framework.util import status_kib

WALLETS = 20
# Far above the quarter of a megabyte an environment now takes, far below
# the 3.6 MB it took with a lock table sized for every lock object.
BOUND_KIB_PER_WALLET = 1024


def sanitized(pid):
    with open("/proc/%d/maps" % pid) as f:
        maps = f.read()
    return any(name in maps for name in ("libasan", "libtsan", "libubsan"))


class WalletEnvMemoryTest(FunctionalTest):
    def setup_nodes(self):
        pass

    def measure(self, node, wallets):
        node.start(["-keypool=1"] + ["-wallet=w%d.dat" % i for i in range(wallets)])
        node.wait_for_rpc()
        pid = node.process.pid
        if sanitized(pid):
            node.stop()
            self.skip("a sanitizer's allocator keeps freed memory")
        for i in range(wallets):
            node.wallet("w%d.dat" % i).getnewaddress()
        kib = status_kib(pid, "VmRSS")
        assert node.stop() == 0
        return kib

    def run_test(self):
        node = self.nodes[0]
        one = self.measure(node, 1)
        many = self.measure(node, WALLETS)
        sys.stderr.write("resident memory: 1 wallet %d KiB, %d wallets %d KiB\n" % (one, WALLETS, many))
        assert many - one < (WALLETS - 1) * BOUND_KIB_PER_WALLET, (one, many)


if __name__ == "__main__":
    WalletEnvMemoryTest().main()

#!/usr/bin/env python3
"""A wallet file with one wrong byte on a few of its pages: the kind of a
leaf page (byte 25 of its header) set from 5 to 9, the kind of a
database's first page, as a flipped bit reads. The library's salvage of
such a file asks for blocks of gigabytes sized from those pages and
touches a few bytes of each; the check of the file must cost what the
library needs. So a plain start and a -salvagewallet start, under an
address-space limit that leaves room for the library's blocks and under
one that does not (a small machine), each end: ready, or with an "Error:"
line that names the file. And a stop asked for while the file is checked
(SIGTERM) ends the process. Each run is waited for with a generous
time-out; nothing here measures speed."""

import os
import resource
import shutil
import signal
import struct

from test_framework.dbpages import KIND_AT, LEAF, NUMBER_AT, PAGE_SIZE_AT
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, wait_until

# Room for the node (under 2 GiB of address space) and for the library's
# largest block (4 GiB), and a limit without room for that block.
ROOMY_LIMIT = 8 << 30
SMALL_LIMIT = 3 << 30
# Far beyond what the check takes on a loaded machine; without a bound it
# took ten minutes and more.
END_TIMEOUT = 150
PAGES_CHANGED = 8


def sanitized(pid):
    with open("/proc/%d/maps" % pid) as f:
        maps = f.read()
    found = any(name in maps for name in ("libasan", "libtsan", "libubsan"))
    with open("/proc/%d/exe" % pid, "rb") as f:
        return found or b"__tsan_init" in f.read()


def with_kinds_changed(data):
    """The file's bytes with PAGES_CHANGED leaf pages, spread over the file,
    made to read as first pages."""
    size, = struct.unpack_from("<I", data, PAGE_SIZE_AT)
    leaves = [n for n in range(2, len(data) // size)
              if data[n * size + KIND_AT] == LEAF and struct.unpack_from("<I", data, n * size + NUMBER_AT)[0] == n]
    assert len(leaves) >= 4 * PAGES_CHANGED, len(leaves)
    out = bytearray(data)
    for n in leaves[::len(leaves) // PAGES_CHANGED][:PAGES_CHANGED]:
        out[n * size + KIND_AT] = 9
    return bytes(out)


class WalletDamagedPageKindTest(FunctionalTest):
    num_nodes = 1

    def setup_nodes(self):
        pass

    def place(self, node, damaged):
        wallets = os.path.join(node.datadir, "regtest", "wallets")
        shutil.rmtree(os.path.join(node.datadir, "regtest"), ignore_errors=True)
        os.makedirs(wallets)
        with open(os.path.join(wallets, "wallet.dat"), "wb") as f:
            f.write(damaged)

    def ends(self, node, name, args, limit):
        """Starts the node on the damaged file and waits until it is ready
        or has ended; the end must be an "Error:" line naming the file."""
        node.limits = {resource.RLIMIT_AS: limit} if limit else {}
        node.start(args)
        wait_until(lambda: "Yeltcoin node ready" in node.stdout_text() or not node.running(), timeout=END_TIMEOUT)
        if node.running():
            node.wait_for_rpc()
            info = node.getwalletinfo()
            assert_equal(node.stop(), 0)
            print("%s: ready, %d keys in the pool" % (name, info["keypoolsize"]))
            return
        node.expect_exit(1)
        assert_equal(node.wait_for_exit(30), 1)
        errors = [line for line in node.stderr_text().splitlines() if line.startswith("Error:")]
        assert errors and all("wallet.dat" in line for line in errors), (name, node.stderr_text()[-2000:])
        print("%s: %s" % (name, errors[0][:160]))

    def run_test(self):
        node = self.nodes[0]
        node.start()
        node.wait_for_rpc()
        limited = not sanitized(node.process.pid)
        for i in range(20):
            node.getnewaddress("label %d" % i)
        assert_equal(node.stop(), 0)
        if not limited:
            # Such a build marks every byte of each freed block in memory of
            # its own: the library's blocks of gigabytes cost it for real.
            self.skip("a sanitizer's allocator writes its own record of every block the library frees")
        with open(os.path.join(node.datadir, "regtest", "wallets", "wallet.dat"), "rb") as f:
            damaged = with_kinds_changed(f.read())

        for name, args, limit in [
            ("a start, room for the library's blocks", [], ROOMY_LIMIT),
            ("a -salvagewallet start, room for the library's blocks", ["-salvagewallet"], ROOMY_LIMIT),
            ("a start, no room for the library's largest block", [], SMALL_LIMIT),
            ("a -salvagewallet start, no room for the library's largest block", ["-salvagewallet"], SMALL_LIMIT),
        ]:
            self.place(node, damaged)
            self.ends(node, name, args, limit)

        # A stop asked for while the file is checked ends the process.
        self.place(node, damaged)
        node.limits = {resource.RLIMIT_AS: ROOMY_LIMIT}
        node.start()
        wait_until(lambda: "Using wallet wallet.dat" in node.debug_log() or not node.running(), timeout=END_TIMEOUT)
        node.send_signal(signal.SIGTERM)
        node.expect_exit(1)
        code = node.wait_for_exit(END_TIMEOUT)
        assert code in (0, 1), code
        print("SIGTERM during the check: ended with %d" % code)


if __name__ == "__main__":
    WalletDamagedPageKindTest().main()

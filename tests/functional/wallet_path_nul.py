#!/usr/bin/env python3
"""A file path with a NUL character in it is refused with -8 by every wallet
call that takes one (backupwallet, dumpwallet, importwallet), instead of the
system ending the name at the NUL and using another file: nothing is
written at the cut name, and a dump lying there is not read."""

import os

from test_framework.chain_helpers import key_info
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, assert_raises_rpc_error

REFUSED = "The file name must not contain a NUL character"


class WalletPathNulTest(FunctionalTest):
    def run_test(self):
        node = self.nodes[0]
        folder = os.path.join(node.datadir, "paths")
        os.mkdir(folder)
        cut = os.path.join(folder, "a")
        for method in ("backupwallet", "dumpwallet"):
            for tail in ("\u0000b", "\u0000", "\u0000/../b"):
                assert_raises_rpc_error(-8, REFUSED, getattr(node, method), cut + tail)
                assert not os.path.exists(cut), (method, tail)
        # A name that begins with the NUL is refused too, not taken as the empty name.
        assert_raises_rpc_error(-8, REFUSED, node.backupwallet, "\u0000" + cut)
        assert_equal(sorted(os.listdir(folder)), [])

        # A dump at the cut name is never read.
        key = key_info("73" * 32)
        with open(cut, "w") as f:
            f.write("%s 2017-01-01T00:00:00Z label=cut\n" % key["wif"])
        assert_raises_rpc_error(-8, REFUSED, node.importwallet, cut + "\u0000b")
        assert_equal(node.validateaddress(key["address"])["ismine"], False)

        # The same names without the NUL still work.
        node.backupwallet(os.path.join(folder, "backup.dat"))
        node.importwallet(cut)
        assert_equal(node.validateaddress(key["address"])["ismine"], True)
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    WalletPathNulTest().main()

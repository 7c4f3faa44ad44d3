#!/usr/bin/env python3
"""A wallet dumped with dumpwallet and read into a fresh wallet with
importwallet keeps each label on the address that was handed out with it:
addresses of the default type, of each other type and relabelled ones, each
answered by getaccount in the new wallet as in the old, and listed under
their account."""

import os

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal


class WalletDumpLabelsTest(FunctionalTest):
    def setup_nodes(self):
        node = self.nodes[0]
        node.start(["-wallet=old.dat", "-wallet=new.dat", "-keypool=5"])
        node.wait_for_rpc()

    def run_test(self):
        node = self.nodes[0]
        old = node.wallet("old.dat")
        new = node.wallet("new.dat")
        labels = {}
        for kind in ["", "p2sh-segwit", "bech32", "legacy"]:
            label = "handed out %s" % (kind or "default")
            labels[old.getnewaddress(label, kind)] = label
        moved = old.getnewaddress("first")
        old.setaccount(moved, "second")
        labels[moved] = "second"
        # Change addresses carry no label, before or after.
        change = old.getrawchangeaddress()

        path = os.path.join(self.tmpdir, "dump.txt")
        old.dumpwallet(path)
        assert_equal(new.importwallet(path), None)
        for address, label in labels.items():
            assert_equal((address, new.getaccount(address)), (address, label))
            assert address in new.getaddressesbyaccount(label), (address, label)
        assert_equal(new.getaccount(change), "")
        for address in labels:
            assert_equal(old.getaccount(address), new.getaccount(address))


if __name__ == "__main__":
    WalletDumpLabelsTest().main()

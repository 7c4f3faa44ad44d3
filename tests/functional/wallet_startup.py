#!/usr/bin/env python3
"""The node's wallet at start-up and shutdown: the first start creates the
wallet file, the second loads it, a clean shutdown leaves no log directory,
two -wallet files open in one process, a bad -wallet name ends start-up,
and -disablewallet starts with no wallet at all."""

import os

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal


class WalletStartupTest(FunctionalTest):
    def run_test(self):
        node = self.nodes[0]
        wallets = os.path.join(node.datadir, "regtest", "wallets")
        log = node.debug_log()
        assert os.path.isfile(os.path.join(wallets, "wallet.dat"))
        assert "Performing wallet upgrade to 60000" in log, log[-2000:]
        assert "setKeyPool.size() = 2000" in log
        assert_equal(node.stop(), 0)
        # The environment closed: its log directory is gone.
        assert not os.path.exists(os.path.join(wallets, "database"))

        # The second start loads the file it made.
        node.start()
        node.wait_for_rpc()
        second = node.debug_log().split("Shutdown: done")[-1]
        assert "Performing wallet upgrade" not in second
        assert "setKeyPool.size() = 2000" in second
        assert_equal(node.stop(), 0)

        # Two wallet files in one process, in the order given.
        node.start(["-wallet=a.dat", "-wallet=b.dat"])
        node.wait_for_rpc()
        third = node.debug_log().split("Shutdown: done")[-1]
        assert third.find("Using wallet a.dat") < third.find("Using wallet b.dat"), third[-3000:]
        assert_equal(node.stop(), 0)
        for name in ("a.dat", "b.dat"):
            assert os.path.isfile(os.path.join(wallets, name))

        # A name with a path part ends start-up with its message.
        node.assert_start_fails(["-wallet=../w.dat"],
                                "Error loading wallet ../w.dat. -wallet parameter must only specify a filename (not a path).")

        # Without a wallet: none is opened and none is made.
        os.remove(os.path.join(wallets, "a.dat"))
        node.start(["-disablewallet", "-wallet=a.dat"])
        node.wait_for_rpc()
        assert "Wallet disabled!" in node.debug_log().split("Shutdown: done")[-1]
        assert_equal(node.stop(), 0)
        assert not os.path.exists(os.path.join(wallets, "a.dat"))


if __name__ == "__main__":
    WalletStartupTest().main()

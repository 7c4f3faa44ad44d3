#!/usr/bin/env python3
"""A restored backup loaded beside its original: the copy keeps the file id
of the wallet it was made from, so the node refuses it at start-up with an
"Error:" line and exit code 1, and starts again with the original alone."""

import os

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal


class WalletRestoredCopyTest(FunctionalTest):
    def run_test(self):
        node = self.nodes[0]
        wallets = os.path.join(node.datadir, "regtest", "wallets")
        address = node.getnewaddress()
        node.backupwallet(os.path.join(wallets, "restored.dat"))
        assert_equal(node.stop(), 0)

        err = node.assert_start_fails(["-wallet=wallet.dat", "-wallet=restored.dat"],
                                      "Error: Error loading restored.dat: CDB: Can't open database restored.dat "
                                      "(duplicates fileid ")
        assert "from wallet.dat)" in err, err
        assert "EXCEPTION" not in err, err

        # Nothing was lost: the original opens alone with its key.
        node.start()
        node.wait_for_rpc()
        assert node.validateaddress(address)["ismine"]
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    WalletRestoredCopyTest().main()

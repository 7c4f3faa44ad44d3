#!/usr/bin/env python3
"""A wallet may not take a name the wallet gives its own temporary files
(the rewrite's "<name>.rewrite", a backup's "<target>.partial", the database
library's "__db.<name>"), which an encryption or a backup would remove or
rename over it, nor a name too long for those files: such a start stops with
a clear error and no crash, 248 to 255 characters long included. A wallet of
the longest accepted name is encrypted, backed up and unlocked again."""

import os

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal

TOO_LONG = "must be at most 240 characters long, so that the files the wallet makes beside it fit the file system"


class WalletNamesTemporariesTest(FunctionalTest):
    def setup_nodes(self):
        pass

    def run_test(self):
        node = self.nodes[0]
        cases = [
            (["w.dat", "w.dat.rewrite"], "w.dat.rewrite",
             "must not end in \".rewrite\", as the wallet's temporary files do"),
            (["x.partial"], "x.partial", "must not end in \".partial\", as the wallet's temporary files do"),
            (["w.dat", "__db.w.dat"], "__db.w.dat",
             "must not begin with \"__db.\", as the database library's temporary files do"),
        ]
        for length in range(241, 256):
            cases.append(([("w" * (length - 4)) + ".dat"], ("w" * (length - 4)) + ".dat", TOO_LONG))
        for wallets, refused, why in cases:
            err = node.assert_start_fails(["-wallet=" + w for w in wallets],
                                          "Error loading wallet %s. -wallet filename %s." % (refused, why))
            assert "EXCEPTION" not in err, err
        walletdir = os.path.join(node.datadir, "regtest", "wallets")
        # Nothing of the refused names was made.
        for name in os.listdir(walletdir):
            assert not name.startswith("www"), name
        assert not os.path.exists(os.path.join(walletdir, "w.dat.rewrite"))

        longest = "w" * 236 + ".dat"
        node.start(["-wallet=" + longest])
        node.wait_for_rpc()
        address = node.getnewaddress()
        backups = os.path.join(self.tmpdir, "backups")
        os.makedirs(backups)
        node.backupwallet(backups)
        assert os.path.isfile(os.path.join(backups, longest))
        reply = node.encryptwallet("pass")
        assert reply.startswith("wallet encrypted; Yeltcoin server stopping"), reply
        assert_equal(node.wait_for_exit(60), 0)
        node.start(["-wallet=" + longest])
        node.wait_for_rpc()
        node.walletpassphrase("pass", 30)
        assert node.dumpprivkey(address)
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    WalletNamesTemporariesTest().main()

#!/usr/bin/env python3
"""The node's own dump read back whole: a label of 1.1 MB, which setaccount
takes and dumpwallet writes on one line longer than the reader's bound,
costs that line only the part of its label past the bound; importwallet
into a fresh wallet takes its key, time and kind and goes on, so every key
of the dump is restored, with the labels of the lines after it. A line of
another kind past the bound still stops the import."""

import os

from test_framework.chain_helpers import key_info
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, assert_raises_rpc_error
from test_framework.wallet_secrets import dumped_keys

LINE_BOUND = 1048576
LONG_LABEL = "L" * (1100 * 1000)


class WalletImportLongLabelTest(FunctionalTest):
    def set_test_params(self):
        self.extra_args = [["-wallet=wallet.dat", "-wallet=fresh.dat", "-keypool=20"]]

    def run_test(self):
        node = self.nodes[0]
        source, fresh = node.wallet("wallet.dat"), node.wallet("fresh.dat")
        addresses = [source.getnewaddress("label%d" % i, "legacy") for i in range(10)]
        # The fifth address carries the long label; those after it are read after the long line.
        source.setaccount(addresses[4], LONG_LABEL)
        assert_equal(source.getaccount(addresses[4]), LONG_LABEL)

        dump = os.path.join(node.datadir, "source.dump")
        source.dumpwallet(dump)
        with open(dump) as f:
            longest = max(len(line) for line in f)
        assert longest > LINE_BOUND, longest
        keys = dumped_keys(source, os.path.join(node.datadir, "again.dump"))
        assert len(keys) > 20, len(keys)

        assert_equal(fresh.importwallet(dump), None)
        log = node.debug_log()
        assert "is longer than 1048576 bytes: its key is taken" in log, log[-2000:]
        # Every key of the dump, the long line's included.
        for address, wif, _ in keys:
            assert_equal(fresh.dumpprivkey(address), wif)
        for i, address in enumerate(addresses):
            if i == 4:
                # The label keeps what lay within the bound.
                kept = fresh.getaccount(address)
                assert kept and LONG_LABEL.startswith(kept), len(kept)
                assert len(kept) > LINE_BOUND - 200, len(kept)
            else:
                assert_equal(fresh.getaccount(address), "label%d" % i)

        # A long line that is no key line stops the import as before, keeping what came first.
        before, after = key_info("71" * 32), key_info("72" * 32)
        path = os.path.join(node.datadir, "long-script.txt")
        with open(path, "w") as f:
            f.write("%s 2017-01-01T00:00:00Z label=first\n" % before["wif"])
            f.write("ab" * LINE_BOUND + " 0 script=1\n")
            f.write("%s 2017-01-01T00:00:00Z label=second\n" % after["wif"])
        assert_raises_rpc_error(-4, "line 2 is longer than 1048576 bytes", fresh.importwallet, path)
        assert_equal(fresh.validateaddress(before["address"])["ismine"], True)
        assert_equal(fresh.validateaddress(after["address"])["ismine"], False)
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    WalletImportLongLabelTest().main()

#!/usr/bin/env python3
"""A wallet file with a wrong kind byte on a few leaf pages (5 set to 9, a
database's first page, as a flipped bit reads) loses only what those pages
held. The library's dump reads a page of that kind as a first page, and
gives the records of the pages after it with their values cut short; the
automatic recovery takes those records' values from the file's own tree.
So after the recovery every key of an undamaged page is in the wallet, its
HD chain is the one it had, and every label of an undamaged page is
there."""
# The library's check of the damaged pages takes minutes under ThreadSanitizer.
# label: long under ThreadSanitizer

import os
import struct

from test_framework.dbpages import KIND_AT, LEAF, NUMBER_AT, PAGE_SIZE_AT, leaf_pages
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, wait_until
from test_framework.wallet_secrets import dumped_keys

PAGES_CHANGED = 8
LABELS = 20
KEY_PREFIX = b"\x03key"
NAME_PREFIX = b"\x04name"
HDCHAIN_KEY = b"\x07hdchain"


class WalletDamagedPageKindRecordsTest(FunctionalTest):
    num_nodes = 1

    def setup_nodes(self):
        pass

    def run_test(self):
        node = self.nodes[0]
        node.start()
        node.wait_for_rpc()
        labelled = {"label %d" % i: node.getnewaddress("label %d" % i) for i in range(LABELS)}
        seed = node.getwalletinfo()["hdmasterkeyid"]
        before = {secret for _, _, secret in dumped_keys(node, os.path.join(self.tmpdir, "before.txt"))}
        assert_equal(node.stop(), 0)

        wallet_file = os.path.join(node.datadir, "regtest", "wallets", "wallet.dat")
        with open(wallet_file, "rb") as f:
            data = f.read()
        size, = struct.unpack_from("<I", data, PAGE_SIZE_AT)
        leaves = [n for n in range(2, len(data) // size)
                  if data[n * size + KIND_AT] == LEAF and struct.unpack_from("<I", data, n * size + NUMBER_AT)[0] == n]
        assert len(leaves) >= 4 * PAGES_CHANGED, len(leaves)
        changed = leaves[::len(leaves) // PAGES_CHANGED][:PAGES_CHANGED]
        listed = leaf_pages(data)
        lost = [(key, value) for n in changed for key, value in listed[n]]
        # A key record's value holds the key's secret.
        lost_secrets = {secret for secret in before
                        if any(key.startswith(KEY_PREFIX) and value and secret in value for key, value in lost)}
        lost_names = {key for key, _ in lost if key.startswith(NAME_PREFIX)}
        # What the test is about: most of the file is on pages after the first one changed.
        assert len(before - lost_secrets) > len(before) // 2, (len(before), len(lost_secrets))
        damaged = bytearray(data)
        for n in changed:
            damaged[n * size + KIND_AT] = 9
        with open(wallet_file, "wb") as f:
            f.write(damaged)

        node.start()
        wait_until(lambda: "Yeltcoin node ready" in node.stdout_text() or not node.running(), timeout=300)
        if not node.running():
            # The library reported the damage: the recovered file is used at the next start.
            node.expect_exit(1)
            assert_equal(node.wait_for_exit(60), 1)
            assert "wallet.dat was damaged: the salvage put every record it could read into a new wallet.dat" in \
                node.stderr_text(), node.stderr_text()
            node.start()
        node.wait_for_rpc()
        after = {secret for _, _, secret in dumped_keys(node, os.path.join(self.tmpdir, "after.txt"))}
        kept = before - lost_secrets
        assert kept <= after, "%d keys of undamaged pages are lost" % len(kept - after)
        if not any(key == HDCHAIN_KEY for key, _ in lost):
            assert_equal(node.getwalletinfo()["hdmasterkeyid"], seed)
        for label, address in labelled.items():
            name = NAME_PREFIX + bytes([len(address)]) + address.encode()
            if name not in lost_names:
                assert_equal(node.getaddressesbyaccount(label), [address])
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    WalletDamagedPageKindRecordsTest().main()

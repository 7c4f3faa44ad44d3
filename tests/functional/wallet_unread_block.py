#!/usr/bin/env python3
"""A block the wallet's start-up rescan cannot read is scanned again at the
next start: a node zaps and rescans its wallet while a block that pays it is
damaged, warns, and loses that payment for the run; after a clean stop (whose
flush stores the wallet's best block) and the block's repair, the next start
rescans from that block and finds the payment again."""

import os

from test_framework.chain_helpers import generate, key_info
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, assert_raises_rpc_error

WARNING = "Warning: Error reading block %d while rescanning the wallet; it will be scanned again at the next start."


class WalletUnreadBlockTest(FunctionalTest):
    def run_test(self):
        node = self.nodes[0]
        elsewhere = key_info("22" * 32)["address"]
        generate(node, 3, elsewhere)
        paying = generate(node, 1, node.getnewaddress())[0]
        height = node.getblock(paying)["height"]
        # Deeper than the blocks the start-up verification reads.
        generate(node, 30, elsewhere)
        payment = node.getblock(paying)["tx"][0]
        assert_equal(node.gettransaction(payment)["txid"], payment)
        raw = bytes.fromhex(node.getblock(paying, False))
        assert_equal(node.stop(), 0)

        blocks = os.path.join(node.datadir, "regtest", "blocks", "blk00000.dat")
        with open(blocks, "rb") as f:
            data = bytearray(f.read())
        at = data.find(raw)
        assert at > 0 and data.find(raw, at + 1) < 0
        original = data[at]
        # Another version byte: the block no longer has its id, so it does not read.
        data[at] ^= 0x40
        with open(blocks, "wb") as f:
            f.write(data)

        node.start(["-zapwallettxes=2"])
        node.wait_for_rpc()
        assert WARNING % height in node.stderr_text(), node.stderr_text()
        assert_raises_rpc_error(-5, None, node.gettransaction, payment)
        assert_equal(node.stop(), 0)

        data[at] = original
        with open(blocks, "wb") as f:
            f.write(data)
        node.start([])
        node.wait_for_rpc()
        run = node.last_run_log()
        # From the best block stored, the last one before the unread block.
        assert "Rescanning last %d blocks (from block %d)" % (node.getblockcount() - height + 1, height - 1) in run, \
            run[-3000:]
        assert_equal(node.gettransaction(payment)["txid"], payment)
        assert_equal(node.stop(), 0)

        # Scanned in full, the wallet stores the tip again: the next start rescans nothing.
        node.start([])
        node.wait_for_rpc()
        run = node.last_run_log()
        assert "Rescanning last" not in run, run[-3000:]
        assert_equal(node.gettransaction(payment)["txid"], payment)
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    WalletUnreadBlockTest().main()

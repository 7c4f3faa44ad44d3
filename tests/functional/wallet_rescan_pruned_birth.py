#!/usr/bin/env python3
"""A pruned node scans a wallet marked for a scan from height 0 from the
wallet's birth: the pruned blocks are all older than its keys, so the start
needs none of them and asks for no -reindex.

The first blocks, three days old, fill the first block file; a wallet born
now is paid in the blocks after them, and the first file is pruned. A start
with -zapwallettxes and -rescan=0 leaves the file the mark at height 0 (the
mark a recovery that may have lost transactions leaves): the start rescans
from the wallet's birth and finds its coins again, and the next start keeps
them without a scan."""

# label: long under ThreadSanitizer

import os
import time

from test_framework.chain_helpers import generate, key_info
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal
from test_framework.wallet_runs import wallet_state

# Just under the largest transaction a block takes (the wallet makes none
# this large; the node signs it); the first block file holds 128 MiB.
FILLER_BYTES = 1400000
FILLER_BLOCKS = 96
MIN_BLOCKS_TO_KEEP = 288
PRUNE_FLOOR = 1000
BIG = ["-prune=1", "-limitancestorsize=2000", "-limitdescendantsize=2000", "-blockmaxweight=5996000"]



class WalletRescanPrunedBirthTest(FunctionalTest):
    num_nodes = 0
    cheap_pow = True

    def setup_nodes(self):
        pass

    def run_test(self):
        node = self.add_node()
        elsewhere = key_info("44" * 32)["address"]
        old = int(time.time()) - 3 * 24 * 3600
        node.start(BIG + ["-wallet=filler.dat", "-mocktime=%d" % old])
        node.wait_for_rpc()
        # Each filler spends a mature coinbase of its own, all of it fee.
        funds = [node.getblock(h)["tx"][0] for h in generate(node, FILLER_BLOCKS, node.getnewaddress())]
        generate(node, 100, elsewhere)
        for coinbase in funds:
            raw = node.createrawtransaction([{"txid": coinbase, "vout": 0}], {"data": "5a" * FILLER_BYTES})
            signed = node.signrawtransaction(raw)
            assert signed["complete"], signed
            node.sendrawtransaction(signed["hex"], True)
            generate(node, 1, elsewhere)
        blocks = os.path.join(node.datadir, "regtest", "blocks")
        assert os.path.exists(os.path.join(blocks, "blk00001.dat")), sorted(os.listdir(blocks))
        assert_equal(node.stop(), 0)

        # A wallet born now, paid after the old blocks.
        node.start(BIG)
        node.wait_for_rpc()
        generate(node, 2, node.getnewaddress())
        # Pruning waits for a chain of PRUNE_FLOOR blocks.
        generate(node, max(PRUNE_FLOOR + 10 - node.getblockcount(), MIN_BLOCKS_TO_KEEP + 10), elsewhere)
        pruned = node.pruneblockchain(node.getblockcount() - MIN_BLOCKS_TO_KEEP)
        assert pruned > 0, pruned
        assert not os.path.exists(os.path.join(blocks, "blk00000.dat"))
        want = wallet_state(node)
        assert want[0] > 0, want
        assert_equal(node.stop(), 0)

        node.start(BIG + ["-zapwallettxes=1", "-rescan=0"])
        node.wait_for_rpc()
        run = node.last_run_log()
        assert "Rescanning last" in run, run[-3000:]
        assert_equal(wallet_state(node), want)
        assert_equal(node.stop(), 0)

        node.start(BIG)
        node.wait_for_rpc()
        assert "Rescanning last" not in node.last_run_log(), node.last_run_log()[-3000:]
        assert_equal(wallet_state(node), want)
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    WalletRescanPrunedBirthTest().main()

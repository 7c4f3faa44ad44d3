#!/usr/bin/env python3
"""A transaction record whose block hash is damaged is found again in the
chain at the next start.

A wallet mines coinbases, lets them mature and pays from them, and is
stopped cleanly. In a copy of its file one bit of the block hash stored in
one transaction record is flipped (a coinbase still unspent, a coinbase the
payment spent, the payment itself). The start names the transaction and why
in the log, rescans, and the wallet then has the undamaged wallet's balance
and confirmations, which the next start keeps without a rescan. A -reindex
start with the damaged file gives every block to the wallet once: no rescan
of its own, and none at the start after it.

A wallet whose blocks the node has not received yet (a copy of it on a node
behind) is the normal case: no such log line, and once the node has the
blocks the wallet agrees."""

import os
import shutil

from test_framework.chain_helpers import generate, key_info
from test_framework.dbpages import record_key, value_offset
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, wait_until
from test_framework.wallet_runs import wallet_state

NOT_IN_INDEX = "which the block index does not hold"
RESCAN = "Rescanning last"



class WalletRescanUnknownBlockTest(FunctionalTest):
    num_nodes = 0
    cheap_pow = True

    def setup_nodes(self):
        pass

    def run_test(self):
        node = self.add_node()
        behind = self.add_node()
        node.start()
        node.wait_for_rpc()
        behind.start()
        behind.wait_for_rpc()
        elsewhere = key_info("33" * 32)["address"]
        generate(node, 3, elsewhere)
        self.connect_nodes(1, 0)
        self.sync_blocks()
        # It stays at height 3, before every block that concerns the wallet.
        assert_equal(behind.stop(), 0)

        mine = node.getnewaddress()
        coinbases = [node.getblock(h)["tx"][0] for h in generate(node, 4, mine)]
        generate(node, 101, elsewhere)
        payment = node.sendtoaddress(elsewhere, 700)
        generate(node, 2, elsewhere)
        spent = {i["txid"] for i in node.getrawtransaction(payment, True)["vin"]}
        unspent_coinbase = [c for c in coinbases if c not in spent][0]
        spent_coinbase = [c for c in coinbases if c in spent][0]
        want = wallet_state(node)
        self.block_of = {t: node.gettransaction(t)["blockhash"] for t in coinbases + [payment]}
        assert_equal(node.stop(), 0)
        wallets = os.path.join(node.datadir, "regtest", "wallets")
        saved = os.path.join(self.tmpdir, "saved")
        shutil.copytree(wallets, saved)

        cases = [
            # (transaction, bit flipped in the stored block hash, start options, its evidence in the log)
            (unspent_coinbase, 0, [], "its output 0 is unspent since block"),
            (spent_coinbase, 77, [], "spends its output 0: the wallet is rescanned from its birth"),
            (payment, 255, [], "is unspent since block"),
            (unspent_coinbase, 130, ["-reindex"], None),
        ]
        for txid, bit, args, evidence in cases:
            case = (txid, bit, args)
            shutil.rmtree(wallets)
            shutil.copytree(saved, wallets)
            self.damage(os.path.join(wallets, "wallet.dat"), txid, bit)
            node.start(args)
            node.wait_for_rpc()
            wait_until(lambda: node.getblockcount() == 110, timeout=120)
            node.getwalletinfo()
            assert_equal((case, wallet_state(node)), (case, want))
            run = node.last_run_log()
            if evidence is None:
                # The reindex hands every block to the wallet: no scan of its own.
                assert NOT_IN_INDEX not in run and RESCAN not in run, (case, run[-3000:])
            else:
                lines = [l for l in run.splitlines() if NOT_IN_INDEX in l]
                assert_equal((case, len(lines)), (case, 1))
                assert txid in lines[0] and evidence in lines[0], (case, lines[0])
                assert RESCAN in run, (case, run[-3000:])
            assert_equal(node.stop(), 0)
            # The next start reads the repaired record: nothing to rescan.
            node.start()
            node.wait_for_rpc()
            run = node.last_run_log()
            assert NOT_IN_INDEX not in run and RESCAN not in run, (case, run[-3000:])
            assert_equal((case, wallet_state(node)), (case, want))
            assert_equal(node.stop(), 0)

        # A node that has not yet received the wallet's blocks: the blocks
        # come from the peer, with no scan from the wallet's birth.
        behind_wallets = os.path.join(behind.datadir, "regtest", "wallets")
        shutil.rmtree(behind_wallets)
        shutil.copytree(saved, behind_wallets)
        behind.start()
        behind.wait_for_rpc()
        assert_equal(behind.getblockcount(), 3)
        assert NOT_IN_INDEX not in behind.last_run_log(), behind.last_run_log()[-3000:]
        node.start()
        node.wait_for_rpc()
        self.connect_nodes(1, 0)
        self.sync_wallets()
        assert_equal(wallet_state(behind), want)
        assert_equal(behind.stop(), 0)
        behind.start()
        behind.wait_for_rpc()
        assert RESCAN not in behind.last_run_log(), behind.last_run_log()[-3000:]
        assert_equal(wallet_state(behind), want)

    def damage(self, path, txid, bit):
        block = bytes.fromhex(self.block_of[txid])[::-1]
        with open(path, "rb") as f:
            data = bytearray(f.read())
        at = value_offset(bytes(data), record_key("tx", bytes.fromhex(txid)[::-1]))
        assert at is not None, txid
        # The stored transaction comes first, then its block's hash.
        at = data.find(block, at)
        assert at > 0, txid
        data[at + bit // 8] ^= 1 << (bit % 8)
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    WalletRescanUnknownBlockTest().main()

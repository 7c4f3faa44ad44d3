#!/usr/bin/env python3
"""A recovery that loses transaction records rescans the chain.

A wallet of about 170 transactions (its coinbases, payments to a key that
is not its own and to itself, all mined) is stopped cleanly, once plain and
once encrypted. In a copy of each, one leaf page that lists only
transaction records is overwritten with random bytes, so that no dump can
give those records (four such pages, one at a time). The start recovers the file (at once, or with an error
that asks for another start, which then uses the new file); the wallet
then has the undamaged wallet's balance, transaction count and
listtransactions entries, and the start's warning or error says that the
wallet is rescanned. -salvagewallet of the same damaged copy ends the same
way."""

import os
import random
import shutil

from test_framework.chain_helpers import generate, key_info
from test_framework.dbpages import leaf_pages, page_size
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, wait_until

KEYPOOL = 20
ROUNDS = 30
# The pages of transaction records damaged, one at a time.
PAGES = 4
PASSPHRASE = "recovery"
TX_PREFIX = b"\x02tx"
PAYEE_SECRET = "11" * 32
RESCANS = "Records on its damaged pages may be lost, transactions among them:"
RESCANS_NOW = RESCANS + " the wallet is rescanned from its birth in the block chain at this start"
RESCANS_NEXT = RESCANS + " the next start rescans the wallet from its birth in the block chain"


def state(node, keys_only=False):
    """The balance, the transaction count and the listtransactions entries;
    of a wallet salvaged to its keys, whose address book is gone (so that a
    payment to itself reads as change and is not listed), its unspent
    outputs."""
    if keys_only:
        entries = {(u["txid"], u["vout"], u["amount"]) for u in node.listunspent(0)}
    else:
        entries = {(e["txid"], e["category"], e["amount"], e.get("vout", -1))
                   for e in node.listtransactions("*", 100000)}
    return node.getbalance(), node.getwalletinfo()["txcount"], entries


def assert_state(case, got, want):
    missing = sorted(want[2] - got[2])[:5]
    extra = sorted(got[2] - want[2])[:5]
    assert_equal((case, got[:2], missing, extra), (case, want[:2], [], []))


class WalletRecoveryLostTransactionsTest(FunctionalTest):
    num_nodes = 0
    cheap_pow = True

    def setup_nodes(self):
        pass

    def run_test(self):
        node = self.add_node(["-keypool=%d" % KEYPOOL])
        node.start()
        node.wait_for_rpc()
        payee = key_info(PAYEE_SECRET)["address"]
        generate(node, 101, node.getnewaddress())
        for i in range(ROUNDS):
            node.sendtoaddress(payee, "1.%02d" % i)
            node.sendtoaddress(node.getnewaddress(), "2.%02d" % i)
            if i % 5 == 4:
                generate(node, 1, node.getnewaddress())
        generate(node, 1, node.getnewaddress())
        plain_state = state(node)
        plain_ids = state(node, True)
        assert plain_state[1] > 150, plain_state[1]
        assert_equal(node.stop(), 0)
        wallets = os.path.join(node.datadir, "regtest", "wallets")
        plain = self.saved(wallets, "plain")

        node.start()
        node.wait_for_rpc()
        node.encryptwallet(PASSPHRASE)
        assert_equal(node.wait_for_exit(120), 0)
        node.start()
        node.wait_for_rpc()
        encrypted_state = state(node)
        assert_equal(encrypted_state, plain_state)
        assert_equal(node.stop(), 0)
        encrypted = self.saved(wallets, "encrypted")

        for name, saved in (("plain", plain), ("encrypted", encrypted)):
            with open(os.path.join(saved, "wallet.dat"), "rb") as f:
                data = f.read()
            size = page_size(data)
            tx_pages = sorted(n for n, listed in leaf_pages(data).items()
                              if listed and all(key.startswith(TX_PREFIX) for key, _ in listed))
            assert len(tx_pages) >= PAGES, (name, tx_pages)
            chosen = tx_pages[::len(tx_pages) // PAGES][:PAGES]
            rng = random.Random(name)
            for page, args in [(page, []) for page in chosen] + [(chosen[-1], ["-salvagewallet"])]:
                case = (name, page, args)
                damaged = bytearray(data)
                damaged[page * size:(page + 1) * size] = bytes(rng.randrange(256) for _ in range(size))
                shutil.rmtree(wallets)
                shutil.copytree(saved, wallets)
                with open(os.path.join(wallets, "wallet.dat"), "wb") as f:
                    f.write(damaged)
                self.recovers(node, case, args)
                keys_only = bool(args)
                want = plain_state if not keys_only else plain_ids
                assert_state(case, state(node, keys_only), want)
                assert_equal(node.stop(), 0)
                # The next start keeps what the rescan found.
                node.start()
                node.wait_for_rpc()
                assert_state(case, state(node, keys_only), want)
                assert_equal(node.stop(), 0)

    def saved(self, wallets, name):
        target = os.path.join(self.tmpdir, name)
        shutil.copytree(wallets, target)
        return target

    def recovers(self, node, case, args):
        node.start(["-keypool=%d" % KEYPOOL] + args)
        wait_until(lambda: "Yeltcoin node ready" in node.stdout_text() or not node.running(), timeout=300)
        if not node.running():
            # The library reported the damage: the new file is used at the next start.
            node.expect_exit(1)
            assert_equal(node.wait_for_exit(60), 1)
            if not args:
                assert RESCANS_NEXT in node.stderr_text(), (case, node.stderr_text())
            node.start(["-keypool=%d" % KEYPOOL])
        elif not args:
            assert RESCANS_NOW in node.stderr_text(), (case, node.stderr_text())
        node.wait_for_rpc()


if __name__ == "__main__":
    WalletRecoveryLostTransactionsTest().main()

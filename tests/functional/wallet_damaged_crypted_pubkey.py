#!/usr/bin/env python3
"""The header byte of an encrypted key record's public key damaged (02 or
03 made 00, 04, 06, 07 or ff), or its length, in an encrypted wallet whose
keys hold coins.

Nothing can decrypt that key's secret without its public key, so it is
damaged as an encrypted key whose secret does not decrypt is, and gets the
same ways out: the start keeps the record, whether the load reads it (the
last encrypted key made ff keeps the file's order, so the file verifies)
or the start's salvage does (a key between two encrypted keys on its page
breaks the order); walletpassphrase says the file is damaged;
removedamagedkeys names the key the record was of, by the public key the
file's other records give, removes it, and stops the node. After the
restart the passphrase unlocks, the balance and the unspent coins are the
undamaged wallet's less that key's, every other key is kept, and a
further restart agrees."""

import os
import shutil

from test_framework.chain_helpers import pennik
from test_framework.dbpages import record_key, records_in_place
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, assert_raises_rpc_error
from test_framework.wallet_runs import mined_with_paid_addresses, unspent_coins
from test_framework.wallet_secrets import dumped_keys

PASSPHRASE = "right one"
KEYPOOL = 5
CKEY = record_key("ckey")
DAMAGED = "Error: The wallet file is damaged: the passphrase is right"
SALVAGED = "Warning: Wallet file corrupt, data salvaged!"

# name, which record, the byte damaged (after the kind: 0 the public key's
# length, 1 its header), the byte written, whether the start salvages.
CASES = (
    ("00 between two keys", "between", 1, 0x00, True),
    ("04 between two keys", "between", 1, 0x04, True),
    ("06 between two keys", "between", 1, 0x06, True),
    ("07 between two keys", "between", 1, 0x07, True),
    ("ff between two keys", "between", 1, 0xff, True),
    ("ff on the last key", "last", 1, 0xff, False),
    ("the length between two keys", "between", 0, 0x22, True),
)


class WalletDamagedCryptedPubkeyTest(FunctionalTest):
    num_nodes = 1
    cheap_pow = True

    def setup_nodes(self):
        pass

    def start(self, node):
        node.start(["-keypool=%d" % KEYPOOL])
        node.wait_for_rpc()

    def holdings(self, node):
        node.walletpassphrase(PASSPHRASE, 600)
        held = {
            "keys": {s for _, _, s in dumped_keys(node, os.path.join(self.tmpdir, "dump.txt"))},
            "balance": pennik(node.getbalance("*", 0)),
            "coins": unspent_coins(node),
        }
        node.walletlock()
        return held

    def run_test(self):
        node = self.nodes[0]
        self.start(node)
        paid = mined_with_paid_addresses(node)
        node.encryptwallet(PASSPHRASE)
        assert_equal(node.wait_for_exit(120), 0)
        self.start(node)
        pubkeys = {bytes.fromhex(node.validateaddress(a)["pubkey"]): a for a in paid}
        before = self.holdings(node)
        node.walletpassphrase(PASSPHRASE, 600)
        secrets = {a: s for a, _, s in dumped_keys(node, os.path.join(self.tmpdir, "dump.txt"))}
        assert_equal(node.stop(), 0)

        wallets = os.path.join(node.datadir, "regtest", "wallets")
        saved = os.path.join(self.tmpdir, "saved")
        shutil.copytree(wallets, saved)
        with open(os.path.join(saved, "wallet.dat"), "rb") as f:
            data = f.read()
        records = records_in_place(data, CKEY)
        by_pubkey = {k[len(CKEY) + 1:]: (k,) + r for k, r in records.items()}
        between = [p for p in sorted(pubkeys) if p in by_pubkey and by_pubkey[p][4]]
        assert between, "no paid key lies between two encrypted keys of its page"
        chosen = {"between": between[0], "last": max(records)[len(CKEY) + 1:]}

        for name, which, at, byte, salvages in CASES:
            pubkey = chosen[which]
            key, key_at, _, _, _ = by_pubkey[pubkey]
            damaged = bytearray(data)
            damaged[key_at + len(CKEY) + at] = byte
            shutil.rmtree(wallets)
            shutil.copytree(saved, wallets)
            with open(os.path.join(wallets, "wallet.dat"), "wb") as f:
                f.write(damaged)

            self.start(node)
            assert_equal((name, SALVAGED in node.stderr_text()), (name, salvages))
            assert_raises_rpc_error(-4, DAMAGED, node.walletpassphrase, PASSPHRASE, 60)
            result = node.removedamagedkeys(PASSPHRASE)
            assert_equal((name, [k["pubkey"] for k in result["removed"]]), (name, [pubkey.hex()]))
            address = pubkeys.get(pubkey)
            if address is not None:
                assert address in result["removed"][0]["addresses"], (name, result)
            assert_equal(node.wait_for_exit(120), 0)

            lost = {c for c in before["coins"] if c[3] == address}
            expected = {
                "keys": before["keys"] - {secrets[address]} if address is not None else None,
                "coins": [c for c in before["coins"] if c not in lost],
                "balance": before["balance"] - sum(c[2] for c in lost),
            }
            # Twice: the start after the removal, then the file as that start left it.
            for _ in range(2):
                self.start(node)
                now = self.holdings(node)
                if expected["keys"] is not None:
                    assert_equal((name, sorted(expected["keys"] - now["keys"])), (name, []))
                    assert secrets[address] not in now["keys"], name
                else:
                    assert_equal((name, len(before["keys"] - now["keys"])), (name, 1))
                assert_equal((name, now["coins"]), (name, expected["coins"]))
                assert_equal((name, now["balance"]), (name, expected["balance"]))
                assert_equal(node.stop(), 0)


if __name__ == "__main__":
    WalletDamagedCryptedPubkeyTest().main()

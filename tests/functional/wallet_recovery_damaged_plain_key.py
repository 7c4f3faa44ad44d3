#!/usr/bin/env python3
"""One damaged byte in a plain key record of an unencrypted wallet whose
key holds coins.

The key chosen lies between two other key records on its leaf page, so
that the case meant is the case met: a byte that keeps the page's order
leaves a file that verifies clean, and a prefix byte of the public key
(02 or 03 made 00, 04, 06, 07 or ff) sorts the record before or after its
neighbours, so the file no longer verifies and the start salvages it.

- The public key or the check hash damaged, the secret whole: the start
  keeps the key, taken from its secret, says that its record was repaired,
  and writes it back; with -salvagewallet the salvaged file keeps it too.
- The prefix byte damaged: the start's salvage keeps the key repaired and
  says so beside its "data salvaged" warning.
- The secret damaged: every start fails with an error that names the file,
  the key (its public key as the file holds it) and the way out,
  -salvagewallet, whose report names the key it leaves out; the file as it
  was is kept beside the salvaged one. With its prefix byte damaged too,
  the start's own salvage names the key it leaves out.

Each time the balance and the unspent coins are those of the undamaged
wallet (less the damaged secret's coins) and every other key is kept, and a
restart loads the file as it is on disk to the same figures without a
word of repair."""

import os
import shutil

from test_framework.chain_helpers import pennik
from test_framework.dbpages import record_key, records_in_place
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal
from test_framework.wallet_runs import mined_with_paid_addresses, unspent_coins
from test_framework.wallet_secrets import dumped_keys

KEYPOOL = 5
KEY_PREFIX = record_key("key")
CORRUPTED = "Error: Error loading wallet.dat: Wallet corrupted. The record of the key with the public key %s (as " \
            "the file holds it) is damaged"
WAY_OUT = "To go on without the damaged keys, start once with -salvagewallet: it puts every key that can be read " \
          "into a new wallet.dat"
REPAIRED = "The record of the key with the public key %s (as wallet.dat held it) was damaged, but its secret was " \
           "whole: the record was repaired from the secret, with its public key %s."
LEFT_OUT = "The record of the key with the public key %s (as wallet.dat held it) could not be read and is not in " \
           "the salvaged file"
SALVAGED = "Warning: Wallet file corrupt, data salvaged!"
KEYS_ONLY = "The salvage of wallet.dat kept only its keys"

# name, the damage (each a part of the record, an offset in it, from its
# end when negative, and the byte written there, None: the old one xor
# 0x55), extra start arguments, what the start does.
CASES = (
    ("public key", [("pubkey", -16, None)], [], "repaired"),
    ("check hash", [("hash", -16, None)], [], "repaired"),
    ("public key, -salvagewallet", [("pubkey", -16, None)], ["-salvagewallet"], "salvaged keys"),
    ("prefix 00", [("pubkey", 0, 0x00)], [], "salvaged"),
    ("prefix 04", [("pubkey", 0, 0x04)], [], "salvaged"),
    ("prefix 06", [("pubkey", 0, 0x06)], [], "salvaged"),
    ("prefix 07", [("pubkey", 0, 0x07)], [], "salvaged"),
    ("prefix ff", [("pubkey", 0, 0xff)], [], "salvaged"),
    ("secret", [("secret", 16, None)], [], "refused"),
    ("secret and prefix", [("secret", 16, None), ("pubkey", 0, 0xff)], [], "salvaged without it"),
)


class WalletRecoveryDamagedPlainKeyTest(FunctionalTest):
    num_nodes = 1
    cheap_pow = True

    def setup_nodes(self):
        pass

    def start(self, node, extra=()):
        node.start(["-keypool=%d" % KEYPOOL] + list(extra))
        node.wait_for_rpc()

    def holdings(self, node):
        return {
            "keys": {s for _, _, s in dumped_keys(node, os.path.join(self.tmpdir, "dump.txt"))},
            "balance": pennik(node.getbalance("*", 0)),
            "coins": unspent_coins(node),
            "seed": node.getwalletinfo()["hdmasterkeyid"],
        }

    def run_test(self):
        node = self.nodes[0]
        self.start(node)
        paid = mined_with_paid_addresses(node)
        pubkeys = {bytes.fromhex(node.validateaddress(a)["pubkey"]): a for a in paid}
        secrets = {a: s for a, _, s in dumped_keys(node, os.path.join(self.tmpdir, "dump.txt"))}
        before = self.holdings(node)
        assert_equal(node.stop(), 0)

        wallets = os.path.join(node.datadir, "regtest", "wallets")
        saved = os.path.join(self.tmpdir, "saved")
        shutil.copytree(wallets, saved)
        with open(os.path.join(saved, "wallet.dat"), "rb") as f:
            data = f.read()
        records = {k[len(KEY_PREFIX) + 1:]: (k,) + r for k, r in records_in_place(data, KEY_PREFIX).items()}
        chosen = [p for p in sorted(pubkeys) if p in records and records[p][4]]
        assert chosen, "no paid key lies between two key records of its page"
        pubkey = chosen[0]
        address = pubkeys[pubkey]
        secret = secrets[address]
        key, key_at, value_at, value, _ = records[pubkey]
        assert secret in value
        parts = {
            "pubkey": (key_at + len(key) - len(pubkey), len(pubkey)),
            "secret": (value_at + value.index(secret), len(secret)),
            "hash": (value_at + len(value) - 32, 32),
        }
        lost_coins = [c for c in before["coins"] if c[3] == address]
        assert lost_coins

        for name, damage, extra, outcome in CASES:
            damaged = bytearray(data)
            for part, offset, byte in damage:
                start, length = parts[part]
                at = start + (offset if offset >= 0 else length + offset)
                damaged[at] = damaged[at] ^ 0x55 if byte is None else byte
            held = bytes(damaged[key_at + len(key) - len(pubkey):key_at + len(key)]).hex()
            shutil.rmtree(wallets)
            shutil.copytree(saved, wallets)
            with open(os.path.join(wallets, "wallet.dat"), "wb") as f:
                f.write(damaged)

            expected = dict(before)
            if outcome in ("refused", "salvaged without it"):
                expected["keys"] = before["keys"] - {secret}
                expected["coins"] = [c for c in before["coins"] if c not in lost_coins]
                expected["balance"] = before["balance"] - sum(c[2] for c in lost_coins)
            if outcome == "salvaged without it":
                self.start(node, extra)
                warned = node.stderr_text()
                assert SALVAGED in warned and LEFT_OUT % held in warned, (name, warned)
            elif outcome == "refused":
                for _ in range(2):
                    err = node.assert_start_fails(["-keypool=%d" % KEYPOOL], CORRUPTED % held)
                    assert WAY_OUT in err, (name, err)
                self.start(node, ["-salvagewallet"])
                warned = node.stderr_text()
                assert KEYS_ONLY in warned and LEFT_OUT % held in warned, (name, warned)
            else:
                self.start(node, extra)
                warned = node.stderr_text()
                assert REPAIRED % (held, pubkey.hex()) in warned, (name, warned)
                assert (SALVAGED in warned) == (outcome == "salvaged"), (name, warned)
                assert (KEYS_ONLY in warned) == (outcome == "salvaged keys"), (name, warned)
            self.check_holdings(node, name, expected)
            assert_equal(node.stop(), 0)
            originals = [n for n in os.listdir(wallets) if n.startswith("wallet.dat.") and n.endswith(".bak")]
            assert_equal((name, len(originals)), (name, 0 if outcome == "repaired" else 1))
            for original in originals:
                with open(os.path.join(wallets, original), "rb") as f:
                    assert f.read() == bytes(damaged), name

            # The file as it is on disk: no repair is left to make.
            self.start(node)
            assert "was damaged" not in node.stderr_text(), (name, node.stderr_text())
            assert_equal((name, bool(node.validateaddress(address)["ismine"])), (name, expected["keys"] == before["keys"]))
            self.check_holdings(node, name, expected)
            node.getnewaddress()
            assert_equal(node.stop(), 0)

    def check_holdings(self, node, name, expected):
        now = self.holdings(node)
        assert_equal((name, sorted(expected["keys"] - now["keys"])), (name, []))
        assert_equal((name, now["seed"]), (name, expected["seed"]))
        assert_equal((name, now["coins"]), (name, expected["coins"]))
        assert_equal((name, now["balance"]), (name, expected["balance"]))


if __name__ == "__main__":
    WalletRecoveryDamagedPlainKeyTest().main()

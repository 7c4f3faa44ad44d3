#!/usr/bin/env python3
"""One damaged byte in a plain key record of an unencrypted wallet.

The file still verifies clean, so no recovery runs and the load refuses
the record. For a byte in the record's public key, in its secret and in
its check hash: every start fails with an error that names the file, the
key (its public key as the file holds it) and the way out, -salvagewallet,
with what that keeps and leaves out. A start with -salvagewallet then
loads a wallet that holds every other key and the HD chain, and the file
as it was is kept beside it; the start after that loads it as it is."""

import os
import shutil
import struct

from test_framework.dbpages import page_size
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal
from test_framework.wallet_secrets import dumped_keys

KEYPOOL = 5
KEY_PREFIX = b"\x03key"
LEAF = 5
CORRUPTED = "Error: Error loading wallet.dat: Wallet corrupted. The record of the key with the public key %s (as " \
            "the file holds it) is damaged"
WAY_OUT = "To go on without the damaged keys, start once with -salvagewallet: it puts every key that can be read " \
          "into a new wallet.dat"


def key_records(data):
    """(offset of the key item's bytes, key, offset of the value item's bytes, value) of every "key" record a
    leaf page lists."""
    size = page_size(data)
    found = []
    for number in range(len(data) // size):
        base = number * size
        page = data[base:base + size]
        if page[25] != LEAF or struct.unpack_from("<I", page, 8)[0] != number:
            continue
        items, = struct.unpack_from("<H", page, 20)
        places = struct.unpack_from("<%dH" % items, page, 26)

        def item(at):
            length, kind = struct.unpack_from("<HB", page, at)
            return (base + at + 3, page[at + 3:at + 3 + length]) if kind == 1 else (None, None)

        for key_at, value_at in zip(places[0::2], places[1::2]):
            key_off, key = item(key_at)
            value_off, value = item(value_at)
            if key is not None and value is not None and key.startswith(KEY_PREFIX):
                found.append((key_off, key, value_off, value))
    return found


class WalletRecoveryDamagedPlainKeyTest(FunctionalTest):
    num_nodes = 1

    def setup_nodes(self):
        pass

    def run_test(self):
        node = self.nodes[0]
        node.start(["-keypool=%d" % KEYPOOL])
        node.wait_for_rpc()
        address = node.getnewaddress("chosen")
        pubkey = bytes.fromhex(node.validateaddress(address)["pubkey"])
        seed = node.getwalletinfo()["hdmasterkeyid"]
        before = {secret: a for a, _, secret in dumped_keys(node, os.path.join(self.tmpdir, "before.txt"))}
        assert_equal(node.stop(), 0)
        wallets = os.path.join(node.datadir, "regtest", "wallets")
        saved = os.path.join(self.tmpdir, "saved")
        shutil.copytree(wallets, saved)
        with open(os.path.join(saved, "wallet.dat"), "rb") as f:
            data = f.read()
        [(key_at, key, value_at, value)] = [r for r in key_records(data) if r[1].endswith(pubkey)]
        [secret] = [s for s in before if s in value]
        cases = (
            ("public key", key_at + len(key) - 16),
            ("secret", value_at + value.index(secret) + 16),
            ("check hash", value_at + len(value) - 16),
        )
        for name, at in cases:
            damaged = bytearray(data)
            damaged[at] ^= 0x55
            held = bytes(damaged[key_at + len(key) - len(pubkey):key_at + len(key)]).hex()
            shutil.rmtree(wallets)
            shutil.copytree(saved, wallets)
            with open(os.path.join(wallets, "wallet.dat"), "wb") as f:
                f.write(damaged)
            for _ in range(2):
                err = node.assert_start_fails(["-keypool=%d" % KEYPOOL], CORRUPTED % held)
                assert WAY_OUT in err, (name, err)

            node.start(["-keypool=%d" % KEYPOOL, "-salvagewallet"])
            node.wait_for_rpc()
            after = {s for _, _, s in dumped_keys(node, os.path.join(self.tmpdir, "after.txt"))}
            assert secret not in after, name
            assert_equal((name, set(before) - {secret} - after), (name, set()))
            assert_equal(node.getwalletinfo()["hdmasterkeyid"], seed)
            assert_equal(node.stop(), 0)
            originals = [n for n in os.listdir(wallets) if n.startswith("wallet.dat.") and n.endswith(".bak")]
            assert_equal((name, len(originals)), (name, 1))
            with open(os.path.join(wallets, originals[0]), "rb") as f:
                assert f.read() == bytes(damaged), name

            node.start(["-keypool=%d" % KEYPOOL])
            node.wait_for_rpc()
            assert not node.validateaddress(address)["ismine"], name
            node.getnewaddress()
            assert_equal(node.stop(), 0)


if __name__ == "__main__":
    WalletRecoveryDamagedPlainKeyTest().main()

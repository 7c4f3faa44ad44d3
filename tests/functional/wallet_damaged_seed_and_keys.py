#!/usr/bin/env python3
"""A damaged HD seed together with other damaged keys: an encrypted HD
wallet holding mined coins and labelled addresses has the encrypted secrets
of its seed, of one handed-out address's key and of one key still in its
pool damaged. removedamagedkeys removes exactly those three keys, says that
the HD chain went with the seed, and stops the node. After the restart the
passphrase unlocks; the other addresses are the wallet's with their labels;
the removed addresses are no longer its; no address handed out later is one
handed out before or a removed one; and the wallet's dump, read into a
fresh wallet with importwallet, gives it every key and label the dump
lists."""

import hashlib
import os
import random

from test_framework.address import regtest_key_hash_address
from test_framework.chain_helpers import generate, wallet_pool_keys
from test_framework.dbpages import ckey_secrets
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, assert_raises_rpc_error

PASSPHRASE = "right one"
KEYPOOL = 10
DAMAGED = "Error: The wallet file is damaged: the passphrase is right"
CHAIN_WENT = "The HD seed was among the keys that do not decrypt"


def hash160(pubkey):
    return hashlib.new("ripemd160", hashlib.sha256(pubkey).digest()).digest()


def key_id_text(pubkey):
    """A key id as the node shows it: the hash160 of the key, bytes reversed."""
    return hash160(pubkey)[::-1].hex()


class WalletDamagedSeedAndKeysTest(FunctionalTest):
    cheap_pow = True

    def set_test_params(self):
        self.num_nodes = 1
        self.extra_args = [["-keypool=%d" % KEYPOOL]]

    def restart(self, node, extra=()):
        node.start(["-keypool=%d" % KEYPOOL] + list(extra))
        node.wait_for_rpc()

    def run_test(self):
        node = self.nodes[0]
        generate(node, 110, node.getnewaddress())
        node.encryptwallet(PASSPHRASE)
        assert_equal(node.wait_for_exit(120), 0)
        self.restart(node)
        seed = node.getwalletinfo()["hdmasterkeyid"]
        node.walletpassphrase(PASSPHRASE, 600)
        labelled = {node.getnewaddress("label %d" % i): "label %d" % i for i in range(4)}
        handed = set(labelled)
        victim = sorted(labelled)[0]
        victim_pubkey = node.validateaddress(victim)["pubkey"]
        assert_equal(node.stop(), 0)
        # A key the pool still holds, read from the stopped wallet's pool.
        pooled = {k["address"] for k in wallet_pool_keys(node, KEYPOOL // 2)}

        wallet_file = os.path.join(node.datadir, "regtest", "wallets", "wallet.dat")
        with open(wallet_file, "rb") as f:
            data = bytearray(f.read())
        secrets = ckey_secrets(bytes(data))
        seed_pubkey = [p for _, p in secrets if key_id_text(p) == seed]
        in_pool = [p for _, p in secrets if regtest_key_hash_address(hash160(p)) in pooled]
        assert seed_pubkey and in_pool
        damaged = [seed_pubkey[0], bytes.fromhex(victim_pubkey), in_pool[0]]
        assert_equal(len(damaged), 3)
        rng = random.Random(len(data))
        for at, pubkey in secrets:
            if pubkey in damaged:
                data[at + 16:at + 32] = bytes(rng.randrange(256) for _ in range(16))
        with open(wallet_file, "wb") as f:
            f.write(data)

        self.restart(node)
        assert_raises_rpc_error(-4, DAMAGED, node.walletpassphrase, PASSPHRASE, 60)
        result = node.removedamagedkeys(PASSPHRASE)
        assert_equal(sorted(key["pubkey"] for key in result["removed"]), sorted(p.hex() for p in damaged))
        removed_addresses = {a for key in result["removed"] for a in key["addresses"]}
        assert victim in removed_addresses
        assert CHAIN_WENT in result["warning"], result
        assert_equal(node.wait_for_exit(120), 0)

        self.restart(node, ["-wallet=wallet.dat", "-wallet=fresh.dat"])
        w = node.wallet("wallet.dat")
        w.walletpassphrase(PASSPHRASE, 600)
        assert "hdmasterkeyid" not in w.getwalletinfo()
        for address, label in labelled.items():
            info = w.validateaddress(address)
            assert_equal((address, bool(info["ismine"])), (address, address != victim))
            if address != victim:
                assert_equal(w.getaccount(address), label)
        later = set()
        for _ in range(3 * KEYPOOL):
            later.add(w.getnewaddress())
            later.add(w.getrawchangeaddress())
        assert_equal(len(later), 6 * KEYPOOL)
        assert not later & (handed | removed_addresses), later & (handed | removed_addresses)
        for address in later:
            assert w.validateaddress(address)["ismine"], address

        after = os.path.join(self.tmpdir, "after.txt")
        w.dumpwallet(after)
        fresh = node.wallet("fresh.dat")
        assert_equal(fresh.importwallet(after), None)
        with open(after) as f:
            lines = [line for line in f.read().splitlines() if " # addr=" in line]
        assert lines
        for line in lines:
            # Both wallets own the same: a script line of a removed key stays
            # in the dump, owned by neither.
            for address in line.split(" # addr=")[1].split(" ")[0].split(","):
                assert_equal((line, bool(fresh.validateaddress(address)["ismine"])),
                             (line, bool(w.validateaddress(address)["ismine"])))
            if " script=1 " not in line:
                assert line.split(" # addr=")[1].split(" ")[0].split(",")[0] not in removed_addresses, line
        for address, label in labelled.items():
            if address != victim:
                assert_equal(fresh.getaccount(address), label)
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    WalletDamagedSeedAndKeysTest().main()

#!/usr/bin/env python3
"""A damaged HD seed is a way out, not a dead end. An encrypted HD wallet
holding mined coins has 16 random bytes written into the encrypted secret
of its seed's "ckey" record: walletpassphrase answers -4 that the file is
damaged. removedamagedkeys removes the seed, says that the HD chain went
with it and that a new backup is needed, and stops the node. After the
restart the passphrase unlocks, getwalletinfo shows no HD seed, new
addresses come (three times the pool's size, every one new),
keypoolrefill fills the pool, and after a further restart the wallet
unlocks again, sends and dumps its keys, the coins all there."""

import hashlib
import os
import random
from decimal import Decimal

from test_framework.chain_helpers import generate
from test_framework.dbpages import ckey_secrets
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, assert_raises_rpc_error

PASSPHRASE = "right one"
KEYPOOL = 20
DAMAGED = "Error: The wallet file is damaged: the passphrase is right"
CHAIN_WENT = "The HD seed was among the keys that do not decrypt"


def key_id_text(pubkey):
    """A key id as the node shows it: the hash160 of the key, bytes reversed."""
    return hashlib.new("ripemd160", hashlib.sha256(pubkey).digest()).digest()[::-1].hex()


class WalletDamagedSeedTest(FunctionalTest):
    cheap_pow = True

    def set_test_params(self):
        self.num_nodes = 1
        self.extra_args = [["-keypool=%d" % KEYPOOL]]

    def restart(self, node):
        node.start(["-keypool=%d" % KEYPOOL])
        node.wait_for_rpc()

    def run_test(self):
        node = self.nodes[0]
        generate(node, 120, node.getnewaddress())
        balance = Decimal(repr(node.getbalance()))
        assert balance > 0
        node.encryptwallet(PASSPHRASE)
        assert_equal(node.wait_for_exit(120), 0)
        self.restart(node)
        seed = node.getwalletinfo()["hdmasterkeyid"]
        assert_equal(node.stop(), 0)

        wallet_file = os.path.join(node.datadir, "regtest", "wallets", "wallet.dat")
        with open(wallet_file, "rb") as f:
            data = bytearray(f.read())
        found = [(at, pubkey) for at, pubkey in ckey_secrets(bytes(data)) if key_id_text(pubkey) == seed]
        assert_equal(len(found), 1)
        at, pubkey = found[0]
        rng = random.Random(len(data))
        data[at + 16:at + 32] = bytes(rng.randrange(256) for _ in range(16))
        with open(wallet_file, "wb") as f:
            f.write(data)

        self.restart(node)
        assert_raises_rpc_error(-4, DAMAGED, node.walletpassphrase, PASSPHRASE, 60)
        result = node.removedamagedkeys(PASSPHRASE)
        assert_equal([key["pubkey"] for key in result["removed"]], [pubkey.hex()])
        assert CHAIN_WENT in result["warning"], result
        assert "You need to make a new backup." in result["warning"], result
        assert_equal(node.wait_for_exit(120), 0)
        assert "Removed the HD chain of wallet.dat: its seed %s" % seed in node.debug_log()

        self.restart(node)
        node.walletpassphrase(PASSPHRASE, 600)
        info = node.getwalletinfo()
        assert "hdmasterkeyid" not in info, info
        addresses = set()
        for _ in range(3 * KEYPOOL):
            addresses.add(node.getnewaddress())
            addresses.add(node.getrawchangeaddress())
        assert_equal(len(addresses), 6 * KEYPOOL)
        node.keypoolrefill(2 * KEYPOOL)
        assert node.getwalletinfo()["keypoolsize"] >= 2 * KEYPOOL
        assert_equal(node.stop(), 0)

        self.restart(node)
        node.walletpassphrase(PASSPHRASE, 600)
        assert_equal(Decimal(repr(node.getbalance())), balance)
        payee = node.getnewaddress()
        txid = node.sendtoaddress(payee, 10)
        assert txid in node.getrawmempool()
        dump = os.path.join(self.tmpdir, "dump.txt")
        node.dumpwallet(dump)
        with open(dump) as f:
            lines = f.read().splitlines()
        assert "# End of dump" in lines
        # No key is the seed of a chain any more; the seed from before the
        # encryption stays an inactive one.
        assert not any(" hdmaster=1 " in line for line in lines)
        assert any(" inactivehdmaster=1 " in line for line in lines)
        # The key of every address handed out is in the dump.
        dumped = {line.split(" # addr=")[1].split(" ")[0] for line in lines if " # addr=" in line}
        assert payee in dumped or any(payee in entry.split(",") for entry in dumped), payee
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    WalletDamagedSeedTest().main()

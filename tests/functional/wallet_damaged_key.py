#!/usr/bin/env python3
"""One damaged encrypted key does not lock the other keys away.

An encrypted wallet whose file has 16 random bytes written into one "ckey"
record's encrypted secret (the file still verifies clean): with the right
passphrase, walletpassphrase and walletpassphrasechange answer -4 that the
wallet file is damaged (not -14, which a wrong passphrase still gets), at
every start and after -salvagewallet too, and the wallet stays locked.
removedamagedkeys with a wrong passphrase is -14; with the right one it
copies the file to a backup, removes that key, names it with its
addresses and stops the node. After a restart the passphrase unlocks the wallet, every other
key is there with its secret, and the backup still holds the file as it
was."""

import os
import random
import re

from test_framework.dbpages import ckey_secrets
from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import assert_equal, assert_raises_rpc_error
from test_framework.wallet_secrets import dumped_keys

PASSPHRASE = "right one"
KEYPOOL = 100
DAMAGED = "Error: The wallet file is damaged: the passphrase is right"


class WalletDamagedKeyTest(FunctionalTest):
    def set_test_params(self):
        self.num_nodes = 1
        self.extra_args = [["-keypool=%d" % KEYPOOL]]

    def unlock_says_damaged(self, node):
        assert_raises_rpc_error(-4, DAMAGED, node.walletpassphrase, PASSPHRASE, 60)
        assert_raises_rpc_error(-4, DAMAGED, node.walletpassphrasechange, PASSPHRASE, "another")
        assert_raises_rpc_error(-14, "passphrase entered was incorrect", node.walletpassphrase, "wrong", 60)
        assert_equal(node.getwalletinfo()["unlocked_until"], 0)

    def run_test(self):
        node = self.nodes[0]
        keys = dumped_keys(node, os.path.join(self.tmpdir, "before.txt"))
        address_of = {node.validateaddress(address)["pubkey"]: address for address, _, _ in keys}
        node.encryptwallet(PASSPHRASE)
        assert_equal(node.wait_for_exit(120), 0)
        wallets = os.path.join(node.datadir, "regtest", "wallets")
        wallet_file = os.path.join(wallets, "wallet.dat")
        with open(wallet_file, "rb") as f:
            data = bytearray(f.read())
        secrets = ckey_secrets(bytes(data))
        # The keys from before the encryption and the new seed's pool.
        assert len(secrets) > len(keys), (len(secrets), len(keys))
        rng = random.Random(len(data))
        at, pubkey = secrets[rng.randrange(len(secrets))]
        data[at + 16:at + 32] = bytes(rng.randrange(256) for _ in range(16))
        with open(wallet_file, "wb") as f:
            f.write(data)

        for args in ([], ["-salvagewallet"]):
            node.start(["-keypool=%d" % KEYPOOL] + args)
            node.wait_for_rpc()
            self.unlock_says_damaged(node)
            log = node.debug_log()
            assert "The wallet is probably corrupted: Some keys decrypt but not all." in log
            assert re.search(r"1 of the wallet's \d+ encrypted keys do not decrypt under its master key", log)
            assert_equal(node.stop(), 0)

        node.start(["-keypool=%d" % KEYPOOL])
        node.wait_for_rpc()
        with open(wallet_file, "rb") as f:
            before_removal = f.read()
        assert_raises_rpc_error(-14, "passphrase entered was incorrect", node.removedamagedkeys, "wrong")
        result = node.removedamagedkeys(PASSPHRASE)
        assert_equal(len(result["removed"]), 1)
        assert_equal(result["removed"][0]["pubkey"], pubkey.hex())
        removed = set(result["removed"][0]["addresses"])
        assert_equal(node.wait_for_exit(120), 0)
        assert re.fullmatch(r"wallet\.dat\.\d+\.bak", result["backup"]), result
        with open(os.path.join(wallets, result["backup"]), "rb") as f:
            assert f.read() == before_removal
        assert "Removed the key %s (addresses " % pubkey.hex() in node.debug_log()
        if pubkey.hex() in address_of:
            assert address_of[pubkey.hex()] in removed, (address_of[pubkey.hex()], removed)

        node.start(["-keypool=%d" % KEYPOOL])
        node.wait_for_rpc()
        node.walletpassphrase(PASSPHRASE, 600)
        for address, wif, _ in keys:
            if address in removed:
                # -4 for the key's own address, -3 for a script address
                # whose key is gone.
                try:
                    node.dumpprivkey(address)
                    raise AssertionError("the removed key of %s is still there" % address)
                except RPCError as e:
                    assert e.code in (-3, -4), e
            else:
                assert_equal(node.dumpprivkey(address), wif)
        # Nothing is removed from a wallet whose keys all decrypt.
        assert_equal(node.removedamagedkeys(PASSPHRASE), {"removed": [], "backup": ""})
        node.getnewaddress()
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    WalletDamagedKeyTest().main()

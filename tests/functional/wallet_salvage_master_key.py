#!/usr/bin/env python3
"""An encrypted wallet whose page with the master key ("mkey") is damaged:
a salvage never puts the encrypted keys into a new file without a master
key to decrypt them.

The page is damaged in its header, or in the bytes of the master key's
record itself, and the node is started without and with -salvagewallet:
every start stops with an error that says the master key is damaged or
missing (and never that a passphrase is wrong), and the file stays as it
was under its own name, with no new file beside it. Damaged elsewhere on
the same page, the master key's record still reads: both salvages keep it,
and the passphrase unlocks every key the damage spared."""

import os
import shutil

from test_framework.chain_helpers import generate
from test_framework.dbpages import leaf_pages, page_size
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal
from test_framework.wallet_secrets import dumped_keys

PASSPHRASE = "master of keys"
MKEY = b"\x04mkey"
CKEY = b"\x04ckey"
MISSING = "Its master key is damaged or missing: no copy of it could be read, so no passphrase could decrypt the "
REFUSED = {
    (): "Error: wallet.dat corrupt, salvage failed. " + MISSING,
    ("-salvagewallet",): "Error: wallet.dat could not be salvaged; it stays as it was in ",
}
SALVAGED = {
    (): "Warning: Wallet file corrupt, data salvaged!",
    ("-salvagewallet",): "Warning: The salvage of wallet.dat kept only its keys: ",
}
REMADE = {
    (): "The records that could be read are in a new wallet.dat",
    ("-salvagewallet",): "wallet.dat was damaged: the salvage put every key it could read into a new wallet.dat",
}


class WalletSalvageMasterKeyTest(FunctionalTest):
    num_nodes = 0
    # The blocks only give the wallet its transactions.
    cheap_pow = True

    def setup_nodes(self):
        pass

    def run_test(self):
        node = self.add_node(["-keypool=300"])
        node.start()
        node.wait_for_rpc()
        generate(node, 101, node.getnewaddress())
        for _ in range(5):
            node.sendtoaddress(node.getnewaddress(), 3)
        generate(node, 1, node.getnewaddress())
        keys = dumped_keys(node, os.path.join(self.tmpdir, "keys.txt"))
        node.encryptwallet(PASSPHRASE)
        assert_equal(node.wait_for_exit(120), 0)
        wallets = os.path.join(node.datadir, "regtest", "wallets")
        with open(os.path.join(wallets, "wallet.dat"), "rb") as f:
            original = f.read()
        size = page_size(original)
        pages = leaf_pages(original)
        [page] = [n for n, listed in pages.items() if any(key.startswith(MKEY) for key, _ in listed)]
        body = original[page * size:(page + 1) * size]
        record = body.find(MKEY)
        assert record > 0
        # Another record of the page, far from the master key's.
        others = [body.find(key) for key, _ in pages[page] if key.startswith(CKEY)]
        other = max(others, key=lambda at: abs(at - record))
        assert abs(other - record) > 300, (other, record)
        kept_dir = os.path.join(self.tmpdir, "kept")
        shutil.copytree(node.datadir, kept_dir)

        for name, at, length, readable in (("header", 20, 64, False),
                                           ("record", record - 100, 200, False),
                                           ("beside", other - 40, 80, True)):
            for args in ((), ("-salvagewallet",)):
                shutil.rmtree(node.datadir)
                shutil.copytree(kept_dir, node.datadir)
                data = bytearray(original)
                data[page * size + at:page * size + at + length] = b"\xee" * length
                with open(os.path.join(wallets, "wallet.dat"), "wb") as f:
                    f.write(data)
                if readable:
                    self.unlocks(node, list(args), keys, wallets)
                else:
                    self.refused(node, list(args), bytes(data), wallets)

    def refused(self, node, args, data, wallets):
        before = sorted(os.listdir(wallets))
        for _ in range(2):
            err = node.assert_start_fails(["-keypool=300"] + args, REFUSED[tuple(args)])
            assert MISSING in err, (args, err)
            assert "passphrase entered was incorrect" not in err, err
            with open(os.path.join(wallets, "wallet.dat"), "rb") as f:
                assert f.read() == data, "%s: the file was changed" % args
            assert_equal([n for n in sorted(os.listdir(wallets)) if n not in before and n != "database"], [])
        assert "Salvage: no copy of the master key of wallet.dat could be read" in node.debug_log()

    def unlocks(self, node, args, keys, wallets):
        node.start(["-keypool=300"] + args)
        try:
            node.wait_for_rpc()
            assert SALVAGED[tuple(args)] in node.stderr_text(), node.stderr_text()
        except AssertionError:
            node.expect_exit(1)
            assert_equal(node.wait_for_exit(60), 1)
            assert REMADE[tuple(args)] in node.stderr_text(), node.stderr_text()
            node.start(["-keypool=300"])
            node.wait_for_rpc()
        node.walletpassphrase(PASSPHRASE, 600)
        after = {wif for _, wif, _ in dumped_keys(node, os.path.join(self.tmpdir, "after.txt"))}
        # The keys of the page's one damaged record at most are gone.
        assert len([wif for _, wif, _ in keys if wif not in after]) <= 2, args
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    WalletSalvageMasterKeyTest().main()

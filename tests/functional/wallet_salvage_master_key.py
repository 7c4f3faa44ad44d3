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
and the passphrase unlocks every key the damage spared.

A plain wallet whose file holds one stray master key record and no
encrypted key is a plain wallet still: both starts keep every key, and
after a restart its balance is the chain's."""

import os
import shutil
import struct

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
    (): "the salvage put every record it could read into a new wallet.dat",
    ("-salvagewallet",): "wallet.dat was damaged: the salvage put every key it could read into a new wallet.dat",
}


def start_after_salvage(node, args):
    """Starts node with args and, where its salvage made a new file and the
    start asks for another, starts it again: whether the first start ran."""
    node.start(["-keypool=300"] + list(args))
    try:
        node.wait_for_rpc()
        return True
    except AssertionError:
        node.expect_exit(1)
        assert_equal(node.wait_for_exit(60), 1)
        assert REMADE[tuple(args)] in node.stderr_text(), node.stderr_text()
        node.start(["-keypool=300"])
        node.wait_for_rpc()
        return False


class WalletSalvageMasterKeyTest(FunctionalTest):
    num_nodes = 0
    # The blocks only give the wallet its transactions.
    cheap_pow = True

    def setup_nodes(self):
        pass

    def run_test(self):
        self.stray_master_key()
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

    def stray_master_key(self):
        node = self.add_node(["-keypool=300"])
        node.start()
        node.wait_for_rpc()
        generate(node, 101, node.getnewaddress())
        node.sendtoaddress(node.getnewaddress(), 3)
        generate(node, 1, node.getnewaddress())
        balance = node.getbalance()
        keys = {wif for _, wif, _ in dumped_keys(node, os.path.join(self.tmpdir, "plain.txt"))}
        assert_equal(node.stop(), 0)
        wallets = os.path.join(node.datadir, "regtest", "wallets")
        with open(os.path.join(wallets, "wallet.dat"), "rb") as f:
            data = with_stray_master_key(f.read())
        kept_dir = os.path.join(self.tmpdir, "plain")
        shutil.copytree(node.datadir, kept_dir)
        for args in ((), ("-salvagewallet",)):
            shutil.rmtree(node.datadir)
            shutil.copytree(kept_dir, node.datadir)
            with open(os.path.join(wallets, "wallet.dat"), "wb") as f:
                f.write(data)
            start_after_salvage(node, args)
            assert "At least" not in node.stderr_text(), (args, node.stderr_text())
            assert_equal(node.stop(), 0)
            # The file as it is on disk: a restart.
            node.start(["-keypool=300"])
            node.wait_for_rpc()
            after = {wif for _, wif, _ in dumped_keys(node, os.path.join(self.tmpdir, "after.txt"))}
            assert_equal((args, sorted(keys - after)), (args, []))
            assert_equal((args, node.getbalance()), (args, balance))
            assert_equal(node.stop(), 0)
        shutil.rmtree(node.datadir)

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
        if start_after_salvage(node, args):
            assert SALVAGED[tuple(args)] in node.stderr_text(), node.stderr_text()
        node.walletpassphrase(PASSPHRASE, 600)
        after = {wif for _, wif, _ in dumped_keys(node, os.path.join(self.tmpdir, "after.txt"))}
        # The keys of the page's one damaged record at most are gone.
        assert len([wif for _, wif, _ in keys if wif not in after]) <= 2, args
        assert_equal(node.stop(), 0)


def with_stray_master_key(data):
    """The file with one "mkey" record (id 1, a master key of 48 bytes, an
    8-byte salt, 25000 rounds) put on the leaf page that lists the first
    label, before it and after the plain keys: its items and its place in
    the page's list, as the database library lays a record out."""
    size = page_size(data)
    key = MKEY + struct.pack("<I", 1)
    value = bytes([48]) + b"\x6b" * 48 + bytes([8]) + b"\x5a" * 8 + struct.pack("<II", 0, 25000) + b"\x00"
    for number in range(1, len(data) // size):
        base = number * size
        page = bytearray(data[base:base + size])
        if page[25] != 5 or struct.unpack_from("<I", page, 8)[0] != number:
            continue
        items, free_end = struct.unpack_from("<HH", page, 20)
        places = list(struct.unpack_from("<%dH" % items, page, 26))
        listed = [bytes(page[at + 3:at + 3 + struct.unpack_from("<H", page, at)[0]]) for at in places[0::2]]
        firsts = [i for i, k in enumerate(listed) if k.startswith(b"\x04name")]
        if not firsts or (firsts[0] > 0 and listed[firsts[0] - 1] >= key):
            continue
        new_items = []
        for item in (value, key):
            length = (3 + len(item) + 3) // 4 * 4
            free_end -= length
            page[free_end:free_end + 3 + len(item)] = struct.pack("<HB", len(item), 1) + item
            new_items.insert(0, free_end)
        assert 26 + 2 * (items + 2) <= free_end, "no room on the page"
        at = 2 * firsts[0]
        places[at:at] = new_items
        struct.pack_into("<HH", page, 20, items + 2, free_end)
        struct.pack_into("<%dH" % len(places), page, 26, *places)
        return data[:base] + bytes(page) + data[base + size:]
    raise AssertionError("no leaf page lists a label")


if __name__ == "__main__":
    WalletSalvageMasterKeyTest().main()

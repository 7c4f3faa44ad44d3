#!/usr/bin/env python3
"""A parent and a child sent through sendrawtransaction: the pool commands
show their links (depends, ancestors, descendants, the order of the id list,
the summary); savemempool writes the file; a block takes both out of the
pool."""

import os

from test_framework.chain_helpers import coins, generate, key_info, output_paying, pennik
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, assert_raises_rpc_error

SECRET = "11" * 32


class MempoolFamilyTest(FunctionalTest):
    cheap_pow = True

    def run_test(self):
        a = self.nodes[0]
        mine = key_info(SECRET)
        hashes = generate(a, 101, mine["address"])

        txid = a.getblock(hashes[0])["tx"][0]
        tx = a.getrawtransaction(txid, True, hashes[0])
        out = output_paying(tx, mine["script"])
        value = pennik(out["value"])

        # The parent pays two outputs back to the key; the child spends both.
        half = (value - 1000000) // 2
        # Two outputs to one address cannot be asked for by address (a
        # duplicate): the second is added by hand, a copy of the first.
        p = a.createrawtransaction([{"txid": txid, "vout": out["n"]}], {mine["address"]: coins(half)})
        body = bytes.fromhex(p)
        script = bytes.fromhex(mine["script"])
        one = half.to_bytes(8, "little") + bytes([len(script)]) + script
        # version | 1 input (41 + 0 script bytes) | outputs | lock time
        head_len = 4 + 1 + 32 + 4 + 1 + 4
        parent_hex = (body[:head_len] + b"\x02" + one + one + body[-4:]).hex()
        parent_signed = a.signrawtransaction(parent_hex, None, [mine["wif"]])
        assert_equal(parent_signed["complete"], True)
        parent = a.sendrawtransaction(parent_signed["hex"])
        assert_equal(a.decoderawtransaction(parent_signed["hex"])["vout"][1]["value"], a.decoderawtransaction(
            parent_signed["hex"])["vout"][0]["value"])

        child_raw = a.createrawtransaction([{"txid": parent, "vout": 0}, {"txid": parent, "vout": 1}],
                                           {mine["address"]: coins(2 * half - 1000000)})
        child_signed = a.signrawtransaction(child_raw, None, [mine["wif"]])
        assert_equal(child_signed["complete"], True)
        child = a.sendrawtransaction(child_signed["hex"])

        for node in [a]:
            assert_equal(sorted(node.getrawmempool()), sorted([parent, child]))
            assert_equal(node.getrawmempool()[0], parent)  # fewer ancestors first
            entry = node.getmempoolentry(child)
            assert_equal(entry["depends"], [parent])
            assert_equal(entry["ancestorcount"], 2)
            assert_equal(node.getmempoolancestors(child), [parent])
            assert_equal(node.getmempooldescendants(parent), [child])
            assert_equal(list(node.getmempooldescendants(parent, True).keys()), [child])
            assert_equal(node.getmempoolancestors(parent), [])
            info = node.getmempoolinfo()
            assert_equal(info["size"], 2)
            assert_equal(info["bytes"], entry["size"] + node.getmempoolentry(parent)["size"])
        assert_raises_rpc_error(-5, "Transaction not in mempool", a.getmempoolentry, "00" * 32)

        path = os.path.join(a.datadir, "regtest", "mempool.dat")
        if os.path.exists(path):
            os.remove(path)
        assert_equal(a.savemempool(), None)
        assert os.path.getsize(path) > 0

        generate(a, 1, mine["address"])
        assert_equal(a.getrawmempool(), [])
        assert_equal(a.getmempoolinfo()["bytes"], 0)


if __name__ == "__main__":
    MempoolFamilyTest().main()

#!/usr/bin/env python3
"""Key-value writes from the wallet, between two nodes on loopback:
yelt_create, then a block, then yelt_put, read back by the public
key-value commands on both nodes; the pending operations and the wallet's
namespaces before and after mining; ovc_create's two transactions; and a
reorganisation that takes a registration and a put out of the chain, in
the wallet's and the node's view."""

from test_framework.chain_helpers import generate, wallet_pool_keys
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, assert_raises_rpc_error, wait_until


class WalletKeyValueTest(FunctionalTest):
    def set_test_params(self):
        self.num_nodes = 2

    def run_test(self):
        a, b = self.nodes
        for node in (a, b):
            assert_equal(node.stop(), 0)
        key_a = wallet_pool_keys(a)[0]
        key_b = wallet_pool_keys(b)[0]
        for node in (a, b):
            node.start()
            node.wait_for_rpc()
        self.connect_nodes(0, 1)
        generate(a, 102, key_a["address"])
        self.sync_wallets()
        # The wallets' own view of each block is read next, not only the chain's.
        mine = lambda: (generate(a, 1, key_a["address"]), self.sync_wallets())

        # A namespace: pending first, listed from the pool, then mined.
        created = a.yelt_create("n")
        assert_equal(list(created.keys()), ["txid", "yeltId"])
        ns = created["yeltId"]
        assert_equal(a.yelt_pending(),
                     [{"op": "yelt_namespace", "namespace": ns, "display name": "n", "txid": created["txid"]}])
        assert_equal(a.yelt_list_all(), [{"yeltId": ns, "displayName": "n"}])
        wait_until(lambda: created["txid"] in b.getrawmempool())
        mine()
        assert_equal(a.yelt_pending(), [])
        assert_equal(a.yelt_list_all(), [{"yeltId": ns, "displayName": "n"}])
        # The other wallet does not own it.
        assert_raises_rpc_error(-25, "this namespace can not be updated", b.yelt_put, ns, "k", "v")

        # A put, pending in the writer's view, then confirmed on both nodes.
        put = a.yelt_put(ns, "k", "v")
        assert_equal(list(put.keys()), ["txid"])
        assert_equal(a.yelt_pending(ns),
                     [{"op": "yelt_put", "namespace": ns, "key": "k", "value": "v", "txid": put["txid"]}])
        assert_equal(a.yelt_get(ns, "k")["value"], "v")
        wait_until(lambda: put["txid"] in b.getrawmempool())
        mine()
        for node in (a, b):
            got = node.yelt_get(ns, "k")
            assert_equal((got["key"], got["value"]), ("k", "v"))
        # Two writes in a row: the second spends the first's unconfirmed output.
        first = a.yelt_put(ns, "k2", "")
        second = a.yelt_put(ns, "k2", "w")
        spent = [i["txid"] for i in a.getrawtransaction(second["txid"], True)["vin"]]
        assert first["txid"] in spent
        pending = a.yelt_pending(ns)
        assert_equal([(p["op"], p.get("value")) for p in pending], [("yelt_put", ""), ("yelt_put", "w")])
        mine()
        assert_equal(a.yelt_get(ns, "k2")["value"], "w")

        # An OVC list: two transactions, the second puts the list's name key.
        pool_before = set(a.getrawmempool())
        ovc = a.ovc_create("apps")
        assert_equal(list(ovc.keys()), ["txid", "ovcId"])
        new = set(a.getrawmempool()) - pool_before
        assert_equal(len(new), 2)
        assert ovc["txid"] in new
        (mark,) = new - {ovc["txid"]}
        assert ovc["txid"] in [i["txid"] for i in a.getrawtransaction(mark, True)["vin"]]
        mine()
        assert_equal(b.yelt_get(ovc["ovcId"], "_OVC_NAME_")["value"], "apps")
        assert "ovc_create: ovc=%s, displayName=apps, tx=%s" % (ovc["ovcId"], ovc["txid"]) in a.debug_log()

        # A reorganisation: b, apart, mines a longer chain without a's next
        # block, which holds a new namespace and a put.
        assert_equal(b.stop(), 0)
        gone = a.yelt_create("gone")
        changed = a.yelt_put(ns, "k", "v2")
        generate(a, 1, key_a["address"])
        self.sync_wallets([a])
        assert_equal(a.yelt_get(ns, "k")["value"], "v2")
        assert {"yeltId": gone["yeltId"], "displayName": "gone"} in a.yelt_list_all()
        assert_equal(a.stop(), 0)
        b.start()
        b.wait_for_rpc()
        generate(b, 3, key_b["address"])
        a.start()
        a.wait_for_rpc()
        self.connect_nodes(0, 1)
        self.sync_wallets()
        # The node's records are those of the new chain. The wallet lists
        # namespaces by its confirmed outputs: the new one is registered no
        # more, and the old one's output is now the put back in the pool.
        assert_equal(a.yelt_get(ns, "k")["value"], "v")
        assert_equal(a.yelt_get(gone["yeltId"], "k")["value"], "")
        assert_equal(a.yelt_list_all(), [{"yeltId": ovc["ovcId"], "displayName": "apps"}])
        for txid in (gone["txid"], changed["txid"]):
            assert "confirmations" not in a.getrawtransaction(txid, True)


if __name__ == "__main__":
    WalletKeyValueTest().main()

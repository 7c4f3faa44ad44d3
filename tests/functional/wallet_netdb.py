#!/usr/bin/env python3
"""The key-value node, resource and link commands from a wallet: nodes of a
yelt namespace put, replaced and deleted; resources of an OVC list (with a
public IP) and of an OVR list (with none); links from the namespace to the
OVC list and from the OVC list to the OVR list under a case-folded
application name; refusals with their example lines; an operation output
sent to another wallet's address; and the wallet maintenance commands
backupwallet and rescanblockchain on the same chain."""

import os

from test_framework.chain_helpers import generate, key_info, wallet_pool_keys
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, assert_raises_rpc_error


class WalletNetdbTest(FunctionalTest):
    def set_test_params(self):
        self.num_nodes = 1

    def run_test(self):
        node = self.nodes[0]
        assert_equal(node.stop(), 0)
        key = wallet_pool_keys(node)[0]
        node.start()
        node.wait_for_rpc()
        generate(node, 102, key["address"])
        self.sync_wallets()
        # Each write after a block looks for the wallet's confirmed output of its namespace.
        mine = lambda: (generate(node, 1, key["address"]), self.sync_wallets())
        value = lambda ns, k: node.yelt_get(ns, k)["value"]

        ns = node.yelt_create("net")["yeltId"]
        # Its registration is not mined yet.
        assert_raises_rpc_error(-8, "The blocks in sync, Please retry later.", node.yelt_add_node, ns, "node1",
                                "10.0.0.1")
        mine()

        # Nodes: a put, a new IP for the same node, a delete that sees the pending one.
        assert_equal(list(node.yelt_add_node(ns, "node1", "10.0.0.1").keys()), ["txid"])
        mine()
        assert_equal(value(ns, "node1"), "10.0.0.1")
        node.yelt_add_node(ns, "node1", "10.0.0.2:8080")
        mine()
        assert_equal(value(ns, "node1"), "10.0.0.2:8080")
        node.yelt_del_node(ns, "node1")
        assert_raises_rpc_error(-25, "key not found", node.yelt_del_node, ns, "node1")
        assert_raises_rpc_error(-8, "_YELT_NS_ cannot be deleted", node.yelt_del_node, ns, "_YELT_NAME_")
        mine()

        # Lists: an OVC list and an OVR list, each mined with its marker.
        ovc = node.ovc_create("apps")["ovcId"]
        ovr = node.ovr_create("pool")["ovrId"]
        mine()
        example = "\nExamples:\n> yeltcoin-cli yelt_add_node \"yelt_id\", \"node_address\", \"node_ip\"\n"
        assert_raises_rpc_error(-8, "This is ovc id, not yelt id" + example, node.yelt_add_node, ovc, "n", "1.2.3.4")
        assert_raises_rpc_error(-8, "Invalid virtual ip" + example, node.yelt_add_node, ns, "n", "1.2.3")

        # Resources.
        node.ovc_add_res(ovc, "res1", "1.2.3.4:443")
        node.ovr_add_res(ovr, "res2", "not looked at")
        mine()
        assert_equal(value(ovc, "res1"), "1.2.3.4:443")
        assert_equal(value(ovr, "res2"), "")
        res_example = "\nExamples:\n> yeltcoin-cli ovc_add_res \"ovc_id\", \"res_address\", \"res_public_ip\"\n"
        assert_raises_rpc_error(-8, "This is yelt id, not ovc id" + res_example, node.ovc_add_res, ovr, "r",
                                "1.2.3.4")
        node.ovc_del_res(ovc, "res1")
        node.ovr_del_res(ovr, "res2")
        mine()

        # Links: the application name folds to upper case.
        node.yelt_add_ovc(ns, ovc, "vlan")
        node.ovc_add_ovr(ovc, ovr)
        mine()
        assert_equal(value(ns, "_OVC_VLAN_LIST_"), ovc)
        assert_equal(value(ovc, "_OVR_VLAN_LIST_"), ovr)
        link_example = "\nExamples:\n> yeltcoin-cli yelt_add_ovc \"yelt_id\", \"ovc_id\", \"app_name\"\n"
        assert_raises_rpc_error(-8, "This is yelt id, not ovc id" + link_example, node.yelt_add_ovc, ns, ns)
        assert_raises_rpc_error(-25, "key not found", node.yelt_del_ovc, ns, "other")
        node.yelt_del_ovc(ns, "VLan")
        node.ovc_del_ovr(ovc)
        mine()
        assert_raises_rpc_error(-25, "key not found", node.yelt_del_ovc, ns)

        # An explicit operation address is looked at last.
        assert_raises_rpc_error(-5, "Invalid address", node.yelt_add_node, ns, "node2", "10.0.0.3", "nonsense")
        assert_raises_rpc_error(-5, "Invalid address", node.ovc_add_res, ovc, "res3", "10.0.0.3", "nonsense")
        assert_raises_rpc_error(-8, "Invalid virtual ip" + example, node.yelt_add_node, ns, "node2", "10.0.0",
                                "nonsense")

        # A node entry whose operation output goes to somebody else: the namespace is theirs now.
        node.yelt_add_node(ns, "node2", "10.0.0.3", key_info("43" * 32)["address"])
        mine()
        assert_equal(value(ns, "node2"), "10.0.0.3")
        assert_raises_rpc_error(-25, "this yeltID can not be updated", node.yelt_add_node, ns, "node3", "10.0.0.4")
        assert_raises_rpc_error(-25, "this namespace can not be updated", node.yelt_del_node, ns, "node2")

        # Maintenance on the same chain.
        backups = os.path.join(node.datadir, "backups")
        os.mkdir(backups)
        assert_equal(node.backupwallet(backups), None)
        assert os.path.getsize(os.path.join(backups, "wallet.dat")) > 0
        assert_equal(os.stat(os.path.join(backups, "wallet.dat")).st_mode & 0o777, 0o600)
        own = os.path.join(node.datadir, "regtest", "wallets", "wallet.dat")
        assert_raises_rpc_error(-4, "Error: Wallet backup failed!", node.backupwallet, own)
        tip = node.getblockcount()
        assert_equal(node.rescanblockchain(), {"start_height": 0, "stop_height": tip})
        assert_raises_rpc_error(-8, "Invalid start_height", node.rescanblockchain, tip + 1)


if __name__ == "__main__":
    WalletNetdbTest().main()

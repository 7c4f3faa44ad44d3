#!/usr/bin/env python3
"""The node's command set: every command of the control, blockchain, network,
utility, mining, raw-transaction, key-value directory and ZeroMQ tables is
registered (89 names), and with -disablewallet the wallet commands are unknown."""

from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import assert_equal, assert_raises_rpc_error

NODE_COMMANDS = [
    "help", "stop", "uptime", "getblockchaininfo", "getchaintxstats", "getbestblockhash",
    "getblockcount", "getblock", "getblockhash", "getblockheader", "getchaintips", "getdifficulty",
    "getmempoolancestors", "getmempooldescendants", "getmempoolentry", "getmempoolinfo",
    "getrawmempool", "gettxout", "gettxoutsetinfo", "pruneblockchain", "savemempool", "verifychain",
    "preciousblock", "getlastblockheader", "getblockheaderbyheight", "getblockheaderbyhash",
    "get_info", "invalidateblock", "reconsiderblock", "waitfornewblock", "waitforblock",
    "waitforblockheight", "syncwithvalidationinterfacequeue", "getconnectioncount", "ping",
    "getpeerinfo", "addnode", "disconnectnode", "getaddednodeinfo", "getnettotals",
    "getnetworkinfo", "setban", "listbanned", "clearbanned", "setnetworkactive", "getmemoryinfo",
    "logging", "validateaddress", "createmultisig", "verifymessage", "signmessagewithprivkey",
    "setmocktime", "echo", "echojson", "getinfo", "getnetworkhashps", "getmininginfo",
    "prioritisetransaction", "getblocktemplate", "getblocktemplate_original", "submitblock",
    "submitblock_original", "generatetoaddress", "estimatefee", "estimatesmartfee",
    "estimaterawfee", "getrawtransaction", "createrawtransaction", "decoderawtransaction",
    "decodescript", "sendrawtransaction", "combinerawtransaction", "signrawtransaction",
    "gettxoutproof", "verifytxoutproof", "yelt_get", "yelt_filter", "yelt_get_nodes",
    "yelt_get_ovc", "yelt_get_groupinfo", "yelt_get_by_node", "yelt_get_by_ovc",
    "yelt_get_groupinfo_by_node", "yelt_get_groupinfo_by_ovc", "yelt_get_groupinfo_by_ovr",
    "yelt_restore_to_sqlite", "yelt_translate_rawid_to_base58", "yelt_get_id_by_value",
    "getzmqnotifications"
]
WALLET_COMMANDS = ["getbalance", "yelt_put", "sendtoaddress", "generate", "yelt_create"]


class CommandSetTest(FunctionalTest):
    num_nodes = 1
    extra_args = [["-disablewallet"]]

    def run_test(self):
        node = self.nodes[0]
        assert_equal(len(NODE_COMMANDS), 89)
        assert_equal(len(set(NODE_COMMANDS)), 89)
        for name in NODE_COMMANDS:
            if name == "yelt_restore_to_sqlite":
                # Gives no help text by design; a call shows it is there.
                assert isinstance(node.rpc(name), dict)
                continue
            try:
                text = node.help(name)
            except RPCError:
                # The actor ran and refused the help request (getinfo, or a
                # command that checks its argument type first): registered.
                continue
            assert not text.startswith("help: unknown command"), name
        for name in WALLET_COMMANDS:
            assert node.help(name).startswith("help: unknown command"), name
            assert_raises_rpc_error(-32601, "Method not found", node.rpc, name)
        overview = node.help()
        assert "== Wallet ==" not in overview, overview


if __name__ == "__main__":
    CommandSetTest().main()

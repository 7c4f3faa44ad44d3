#!/usr/bin/env python3
"""Which wallet a call reaches: with two wallets loaded a call to "/" names
none (-19), a percent-encoded name reaches its wallet and a name that is
not loaded is -18; with -disablewallet none of the wallet or key-value
wallet commands exists. (A "-wallet" name may not hold a blank, so the
unit tests show "/wallet/b%20c" reaching a wallet named "b c".)"""

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, assert_raises_rpc_error

WALLET_COMMANDS = [
    "fundrawtransaction", "resendwallettransactions", "abandontransaction", "abortrescan", "addmultisigaddress",
    "addwitnessaddress", "backupwallet", "bumpfee", "dumpprivkey", "dumpwallet", "encryptwallet",
    "getaccountaddress", "getaccount", "getaddressesbyaccount", "getbalance", "getnewaddress",
    "getrawchangeaddress", "getreceivedbyaccount", "getreceivedbyaddress", "gettransaction",
    "getunconfirmedbalance", "getwalletinfo", "importmulti", "importprivkey", "importwallet", "importaddress",
    "importprunedfunds", "importpubkey", "keypoolrefill", "listaccounts", "listaddressgroupings",
    "listlockunspent", "listreceivedbyaccount", "listreceivedbyaddress", "listsinceblock", "listtransactions",
    "listunspent", "listwallets", "lockunspent", "move", "sendfrom", "sendmany", "sendtoaddress", "setaccount",
    "settxfee", "signmessage", "walletlock", "walletpassphrasechange", "walletpassphrase", "removeprunedfunds",
    "rescanblockchain", "transfer", "generate", "removedamagedkeys",
]
KEY_VALUE_WALLET_COMMANDS = [
    "yelt_create", "ovc_create", "yelt_add_node", "yelt_del_node", "yelt_list_all", "yelt_put", "yelt_pending",
    "ovc_add_res", "ovc_del_res", "yelt_add_ovc", "yelt_del_ovc", "ovr_create", "ovr_add_res", "ovr_del_res",
    "ovc_add_ovr", "ovc_del_ovr",
]


class WalletFrameTest(FunctionalTest):
    def set_test_params(self):
        self.num_nodes = 1
        self.extra_args = [["-wallet=a.dat", "-wallet=b-c.dat"]]

    def run_test(self):
        node = self.nodes[0]
        assert_equal(len(WALLET_COMMANDS) + len(KEY_VALUE_WALLET_COMMANDS), 70)

        # Two wallets: the plain path names neither.
        assert_raises_rpc_error(-19, "Wallet file not specified", node.yelt_list_all)
        assert_equal(node.wallet("a.dat").yelt_list_all(), [])
        assert_equal(node.rpc_at("/wallet/b%2Dc%2edat", "yelt_list_all"), [])
        assert_raises_rpc_error(-18, "Requested wallet does not exist or is not loaded",
                                node.wallet("b").yelt_list_all)
        assert_raises_rpc_error(-18, "Requested wallet does not exist or is not loaded",
                                node.rpc_at, "/wallet/B-C.dat", "yelt_list_all")
        # A command that reads only the pool answers on any path.
        assert_equal(node.yelt_pending(), [])
        # The node's own commands see the same choice.
        assert_raises_rpc_error(-18, "Requested wallet does not exist or is not loaded",
                                node.rpc_at, "/wallet/nothere", "validateaddress", "x")
        assert_equal(node.stop(), 0)

        # Without the wallet, none of the names exists.
        node.start(["-disablewallet"])
        node.wait_for_rpc()
        for name in WALLET_COMMANDS + KEY_VALUE_WALLET_COMMANDS:
            assert_raises_rpc_error(-32601, "", getattr(node, name))
        # The node's own commands still answer.
        assert node.getblockcount() >= 0


if __name__ == "__main__":
    WalletFrameTest().main()

#!/usr/bin/env python3
"""Utility, control and fee commands through a running node: help texts,
named echo arguments, the removed getinfo, mock time, logging and the fee
estimates of a fresh node."""

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, assert_raises_rpc_error

COMMANDS = [
    "getmemoryinfo", "logging", "validateaddress", "createmultisig", "verifymessage", "signmessagewithprivkey",
    "setmocktime", "echo", "echojson", "getconnectioncount", "ping", "getpeerinfo", "addnode", "disconnectnode",
    "getaddednodeinfo", "getnettotals", "getnetworkinfo", "setban", "listbanned", "clearbanned",
    "setnetworkactive", "getblocktemplate_original", "estimatefee", "estimatesmartfee", "estimaterawfee",
]
KEY = "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"


class MiscUtilityTest(FunctionalTest):
    num_nodes = 1

    def run_test(self):
        node = self.nodes[0]
        for name in COMMANDS:
            text = node.help(name)
            assert text.startswith("echo|echojson" if name == "echojson" else name), (name, text[:80])
        assert_equal(node.help("echo"), node.help("echojson"))
        assert "getinfo" not in node.help()

        assert_equal(node.rpc("echo", arg2="v"), [None, None, "v"])
        assert_equal(node.echojson(1, "a"), [1, "a"])
        assert_raises_rpc_error(-32601, "This call was removed in version 0.16.0.", node.getinfo)

        node.setmocktime(1700000000)
        node.setmocktime(0)

        before = node.logging()
        assert_equal(len(before), 21)
        after = node.logging(["net"], [])
        assert_equal(after["net"], 1)
        after = node.logging([], ["net"])
        assert_equal(after["net"], 0)
        assert_raises_rpc_error(-8, "unknown logging category nosuch", node.logging, ["nosuch"])

        smart = node.estimatesmartfee(6)
        assert_equal(smart["errors"], ["Insufficient data or no feerate found"])
        assert "feerate" not in smart
        assert_raises_rpc_error(-32, "estimatefee is deprecated", node.estimatefee, 6)
        assert_raises_rpc_error(-8, "Invalid conf_target, must be between 1 - ", node.estimatesmartfee, 0)

        multisig = node.createmultisig(1, [KEY])
        assert_equal(multisig["redeemScript"], "5121" + KEY + "51ae")
        info = node.validateaddress(multisig["address"])
        assert_equal(info["isvalid"], True)
        assert_equal(info["isscript"], True)
        assert_equal(node.validateaddress("not an address"), {"isvalid": False})


if __name__ == "__main__":
    MiscUtilityTest().main()

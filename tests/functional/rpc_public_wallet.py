#!/usr/bin/env python3
"""Commands made public with -rpcpublicmethod, called without credentials on
a node whose wallet has coins: none of them reaches the wallet. Every node
command that consults a wallet, one row each, is called both ways: with the
cookie it uses the wallet, without credentials it answers as a node with no
wallet loaded, and the wallet's balance stays as it was."""

import base64
import http.client
import json

from test_framework.chain_helpers import generate
from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import assert_equal

PUBLIC = ["signrawtransaction", "validateaddress", "createmultisig", "help"]
NO_WALLET = (-32601, "Method not found (wallet method is disabled because no wallet is loaded)")


class PublicWalletTest(FunctionalTest):
    num_nodes = 1
    extra_args = [["-rpcpublicmethod=" + m for m in PUBLIC] + ["-deprecatedrpc=createmultisig"]]

    def call(self, method, params, credentials, path="/"):
        """(result, error) of one call, with the cookie or with none."""
        node = self.nodes[0]
        headers = {"Content-Type": "application/json"}
        if credentials:
            headers["Authorization"] = node._auth_header()
        conn = http.client.HTTPConnection("127.0.0.1", node.rpc_port, timeout=60)
        try:
            conn.request("POST", path, body=json.dumps({"id": 1, "method": method, "params": params}),
                         headers=headers)
            response = conn.getresponse()
            status, data = response.status, response.read()
        finally:
            conn.close()
        assert status != 401, (method, "refused as unauthorised")
        reply = json.loads(data)
        error = reply["error"]
        return reply["result"], None if error is None else (error["code"], error["message"])

    def run_test(self):
        node = self.nodes[0]
        address = node.getnewaddress()
        generate(node, 101, address)
        balance = node.getbalance()
        assert balance > 0, balance
        coin = [u for u in node.listunspent() if u["address"] == address][0]
        raw = node.createrawtransaction([{"txid": coin["txid"], "vout": coin["vout"]}],
                                        {node.getnewaddress(): float(coin["amount"]) - 1})
        other = node.validateaddress(node.getnewaddress())["pubkey"]

        def sign(creds):
            result, error = self.call("signrawtransaction", [raw], creds)
            assert_equal(error, None)
            return result["complete"]

        def validate(creds):
            result, error = self.call("validateaddress", [address], creds)
            assert_equal(error, None)
            assert result["isvalid"]
            wallet_fields = [f for f in ("pubkey", "iscompressed", "account", "timestamp", "hdkeypath",
                                         "hdmasterkeyid") if f in result]
            return result["ismine"], wallet_fields

        def multisig(creds):
            result, error = self.call("createmultisig", [1, [address, other]], creds)
            return error if error is not None else sorted(result)

        def wallet_path(creds):
            return self.call("signrawtransaction", [raw], creds, "/wallet/wallet.dat")[1]

        def help_text(creds):
            overview, error = self.call("help", [], creds)
            assert_equal(error, None)
            one, error = self.call("help", ["getbalance"], creds)
            assert_equal(error, None)
            return "getbalance" in overview, one.split("\n")[0]

        # name, check, what a caller with credentials gets, what one without gets
        rows = [
            ("signrawtransaction with the wallet's keys", sign, True, False),
            ("validateaddress of a wallet address", validate,
             (True, ["pubkey", "account", "timestamp", "hdkeypath", "hdmasterkeyid"]), (False, [])),
            ("createmultisig with a wallet address", multisig, ["address", "redeemScript"], NO_WALLET),
            ("a call on a wallet's path", wallet_path, None,
             (-18, "Requested wallet does not exist or is not loaded")),
            ("help of the wallet commands", help_text, (True, "getbalance ( \"account\" minconf include_watchonly )"),
             (False, "help: unknown command: getbalance")),
        ]
        for name, check, with_credentials, without in rows:
            assert_equal((name, check(True)), (name, with_credentials))
            assert_equal((name, check(False)), (name, without))

        # The public call's transaction is unsigned: it cannot spend the coin.
        unsigned, _ = self.call("signrawtransaction", [raw], False)
        assert not unsigned["complete"]
        refused = False
        try:
            node.sendrawtransaction(unsigned["hex"])
        except RPCError:
            refused = True
        assert refused, "an unsigned spend was accepted"
        assert_equal(node.getbalance(), balance)


if __name__ == "__main__":
    PublicWalletTest().main()

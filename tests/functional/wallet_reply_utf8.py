#!/usr/bin/env python3
"""Every reply is UTF-8 JSON, whatever bytes the wallet file holds. A
stopped wallet's file gets single bytes changed where they land in stored
texts: the name of a transaction's stored value ("timesmart", which every
transaction record holds), a stored comment's value and an address label.
The node starts on the damaged file, and the raw HTTP bodies of
listtransactions, gettransaction, listaccounts and a batch of them decode
strictly as UTF-8 and parse as JSON: the damaged name is left out, the
damaged comment and label are there with the replacement character."""

import http.client
import json
import os

from test_framework.chain_helpers import generate
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal

COMMENT = "comment of ours"
LABEL = "label of ours"
# (bytes of the stopped file, the same number of bytes written over them)
DAMAGES = [
    (b"\x09timesmart", b"\x09timesmar\xb4"),
    (COMMENT.encode(), b"comment of \xffurs"),
    (LABEL.encode(), b"label of \xc3\x28rs"),
]
REPLACEMENT = "\ufffd"


class WalletReplyUtf8Test(FunctionalTest):
    def post(self, node, body):
        """The raw reply body of a POST to the default wallet."""
        conn = http.client.HTTPConnection("127.0.0.1", node.rpc_port, timeout=node.rpc_timeout)
        try:
            conn.request("POST", "/", body=json.dumps(body), headers={
                "Authorization": node._auth_header(),
                "Content-Type": "application/json",
            })
            response = conn.getresponse()
            data = response.read()
        finally:
            conn.close()
        assert_equal(response.status, 200)
        # Strict: a single byte that is not UTF-8 fails the test here.
        return json.loads(data.decode("utf-8", "strict"))

    def call(self, node, method, *params):
        reply = self.post(node, {"jsonrpc": "1.0", "id": 1, "method": method, "params": list(params)})
        assert reply["error"] is None, reply
        return reply["result"]

    def run_test(self):
        node = self.nodes[0]
        address = node.getnewaddress(LABEL)
        generate(node, 101, node.getnewaddress())
        txid = node.sendtoaddress(address, 1, COMMENT)
        generate(node, 1, node.getnewaddress())
        assert_equal(node.stop(), 0)

        wallet_file = os.path.join(node.datadir, "regtest", "wallets", "wallet.dat")
        with open(wallet_file, "rb") as f:
            data = f.read()
        for old, new in DAMAGES:
            assert len(old) == len(new)
            assert old in data, old
            data = data.replace(old, new)
        with open(wallet_file, "wb") as f:
            f.write(data)

        node.start()
        node.wait_for_rpc()
        listed = self.call(node, "listtransactions", "*", 1000)
        single = self.call(node, "gettransaction", txid)
        accounts = self.call(node, "listaccounts")
        batch = self.post(node, [
            {"jsonrpc": "1.0", "id": 1, "method": "listtransactions", "params": ["*", 1000]},
            {"jsonrpc": "1.0", "id": 2, "method": "gettransaction", "params": [txid]},
        ])
        assert_equal([r["error"] for r in batch], [None, None])
        assert_equal(batch[0]["result"], listed)
        assert_equal(batch[1]["result"], single)

        # Every transaction's record had its name damaged: none shows it.
        assert len(listed) > 100, len(listed)
        for entry in listed + [single]:
            assert not any(REPLACEMENT in name or name.startswith("timesmar") for name in entry), entry
        assert_equal(single["comment"], "comment of " + REPLACEMENT + "urs")
        # A label's bytes that are not UTF-8 are replaced wherever the label is shown.
        damaged_label = "label of " + REPLACEMENT + "(rs"
        assert damaged_label in accounts, accounts
        receives = [e for e in listed if e["category"] == "receive" and e.get("address") == address]
        assert receives and all(e["label"] == damaged_label for e in receives), receives
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    WalletReplyUtf8Test().main()

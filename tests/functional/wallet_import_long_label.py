#!/usr/bin/env python3
"""The node's own dump read back whole: a label of 1.1 MB, which setaccount
takes and dumpwallet writes on one line longer than the reader's bound,
costs that line only the part of its label past the bound; importwallet
into a fresh wallet takes its key, time and kind and goes on, so every key
of the dump is restored, with the labels of the lines after it. A long
non-ASCII label is cut on a character boundary: its kept part is a prefix
of the original and every answer that shows it is UTF-8. A line of another
kind past the bound still stops the import."""

import http.client
import json
import os

from test_framework.chain_helpers import key_info
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, assert_raises_rpc_error
from test_framework.wallet_secrets import dumped_keys

LINE_BOUND = 1048576
LONG_LABEL = "L" * (1100 * 1000)
# Each "\u00e9" is two bytes, six in the dump ("%c3%a9"): the bound falls
# inside an escape or between the two bytes of one character.
WIDE_LABEL = "xxxxx" + "\u00e9" * 600000


def raw_reply(node, path, method, *params):
    """The result of a call, from a reply that must be UTF-8 throughout."""
    body = json.dumps({"id": 1, "method": method, "params": list(params)})
    conn = http.client.HTTPConnection("127.0.0.1", node.rpc_port, timeout=node.rpc_timeout)
    try:
        conn.request("POST", path, body=body, headers={"Authorization": node._auth_header()})
        data = conn.getresponse().read()
    finally:
        conn.close()
    reply = json.loads(data.decode("utf-8", "strict"))
    assert reply.get("error") is None, reply["error"]
    return reply["result"]


class WalletImportLongLabelTest(FunctionalTest):
    def set_test_params(self):
        self.extra_args = [["-wallet=wallet.dat", "-wallet=fresh.dat", "-wallet=wide.dat", "-keypool=20"]]

    def run_test(self):
        node = self.nodes[0]
        source, fresh = node.wallet("wallet.dat"), node.wallet("fresh.dat")
        addresses = [source.getnewaddress("label%d" % i, "legacy") for i in range(10)]
        # The fifth address carries the long label; those after it are read after the long line.
        source.setaccount(addresses[4], LONG_LABEL)
        assert_equal(source.getaccount(addresses[4]), LONG_LABEL)

        dump = os.path.join(node.datadir, "source.dump")
        source.dumpwallet(dump)
        with open(dump) as f:
            longest = max(len(line) for line in f)
        assert longest > LINE_BOUND, longest
        keys = dumped_keys(source, os.path.join(node.datadir, "again.dump"))
        assert len(keys) > 20, len(keys)

        assert_equal(fresh.importwallet(dump), None)
        log = node.debug_log()
        assert "is longer than 1048576 bytes: its key is taken" in log, log[-2000:]
        # Every key of the dump, the long line's included.
        for address, wif, _ in keys:
            assert_equal(fresh.dumpprivkey(address), wif)
        for i, address in enumerate(addresses):
            if i == 4:
                # The label keeps what lay within the bound.
                kept = fresh.getaccount(address)
                assert kept and LONG_LABEL.startswith(kept), len(kept)
                assert len(kept) > LINE_BOUND - 200, len(kept)
            else:
                assert_equal(fresh.getaccount(address), "label%d" % i)

        self.check_wide_label(node)

        # A long line that is no key line stops the import as before, keeping what came first.
        before, after = key_info("71" * 32), key_info("72" * 32)
        path = os.path.join(node.datadir, "long-script.txt")
        with open(path, "w") as f:
            f.write("%s 2017-01-01T00:00:00Z label=first\n" % before["wif"])
            f.write("ab" * LINE_BOUND + " 0 script=1\n")
            f.write("%s 2017-01-01T00:00:00Z label=second\n" % after["wif"])
        assert_raises_rpc_error(-4, "line 2 is longer than 1048576 bytes", fresh.importwallet, path)
        assert_equal(fresh.validateaddress(before["address"])["ismine"], True)
        assert_equal(fresh.validateaddress(after["address"])["ismine"], False)
        assert_equal(node.stop(), 0)

    def check_wide_label(self, node):
        source = node.wallet("wallet.dat")
        address = source.getnewaddress("", "legacy")
        source.setaccount(address, WIDE_LABEL)
        dump = os.path.join(node.datadir, "wide.dump")
        source.dumpwallet(dump)
        assert_equal(node.wallet("wide.dat").importwallet(dump), None)
        path = "/wallet/wide.dat"
        kept = raw_reply(node, path, "getaccount", address)
        assert WIDE_LABEL.startswith(kept), kept[-8:]
        # All but the part past the bound: a third of the line's bytes are
        # the label's characters.
        assert len(kept.encode()) > (LINE_BOUND - 200) // 3, len(kept)
        accounts = raw_reply(node, path, "listaccounts")
        assert kept in accounts, sorted(len(a) for a in accounts)
        assert_equal(raw_reply(node, path, "getaddressesbyaccount", kept), [address])


if __name__ == "__main__":
    WalletImportLongLabelTest().main()

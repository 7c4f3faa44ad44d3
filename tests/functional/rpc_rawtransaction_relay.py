#!/usr/bin/env python3
"""A transaction given to one node by sendrawtransaction reaches its peer's
pool through the announcement the command queues; sending it again while it
is pooled changes nothing; a block mined by the peer empties both pools."""

import os
import subprocess
from decimal import Decimal

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, wait_until

SECRET = "11" * 32


def key_info(secret):
    tool = os.path.join(os.environ["YELT_TOOLS_DIR"], "yelt_keytool")
    out = subprocess.run([tool, secret], check=True, capture_output=True, text=True).stdout
    return dict(line.split(" ", 1) for line in out.strip().splitlines())


def generate(node, count, address):
    """Mines count blocks in calls of at most ten, so that no single call
    nears the client's time-out on a busy machine."""
    hashes = []
    while len(hashes) < count:
        hashes += node.generatetoaddress(min(10, count - len(hashes)), address)
    return hashes


class RawTransactionRelayTest(FunctionalTest):
    num_nodes = 2

    def run_test(self):
        a, b = self.nodes
        mine = key_info(SECRET)
        self.connect_nodes(0, 1)
        hashes = generate(a, 101, mine["address"])
        self.sync_blocks()

        first = a.getblockhash(1)
        txid = a.getblock(first)["tx"][0]
        out = [o for o in a.getrawtransaction(txid, True, first)["vout"]
               if o["scriptPubKey"]["hex"] == mine["script"]][0]
        value = int(Decimal(repr(out["value"])) * 100000000) - 1000000
        raw = a.createrawtransaction([{"txid": txid, "vout": out["n"]}],
                                     {mine["address"]: "%d.%08d" % divmod(value, 100000000)})
        signed = a.signrawtransaction(raw, None, [mine["wif"]])["hex"]
        sent = a.sendrawtransaction(signed)
        self.sync_mempools()
        assert_equal(b.getrawmempool(), [sent])
        assert_equal(a.sendrawtransaction(signed), sent)

        generate(b, 1, mine["address"])
        self.sync_blocks()
        wait_until(lambda: a.getrawmempool() == [] and b.getrawmempool() == [])
        assert_equal(a.gettxout(sent, 0)["confirmations"], 1)
        assert_equal(len(hashes), 101)


if __name__ == "__main__":
    RawTransactionRelayTest().main()

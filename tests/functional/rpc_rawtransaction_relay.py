#!/usr/bin/env python3
"""A transaction given to one node by sendrawtransaction reaches its peer's
pool through the announcement the command queues; sending it again while it
is pooled changes nothing; a block mined by the peer empties both pools."""

from test_framework.chain_helpers import coins, generate, key_info, output_paying, pennik
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, wait_until

SECRET = "11" * 32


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
        out = output_paying(a.getrawtransaction(txid, True, first), mine["script"])
        value = pennik(out["value"]) - 1000000
        raw = a.createrawtransaction([{"txid": txid, "vout": out["n"]}], {mine["address"]: coins(value)})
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

#!/usr/bin/env python3
"""The CryptoNote-style template and the submission of solved blobs, with a
test miner that searches the nonce with the node's own proof of work."""
import os
import sys

from test_framework.framework import FunctionalTest
from test_framework.node import run_program
from test_framework.util import assert_equal, assert_raises_rpc_error

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rpc_mining_generate import regtest_address  # noqa: E402


def read_varint(blob, pos):
    value, shift = 0, 0
    while True:
        byte = blob[pos]
        pos += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return value, pos


def miner(mode, blob_hex):
    tool = os.path.join(os.environ["YELT_TOOLS_DIR"], "yelt_testminer")
    return run_program([tool, mode, blob_hex], timeout=120).stdout.strip()


class MiningTemplateTest(FunctionalTest):
    num_nodes = 2

    def run_test(self):
        node = self.nodes[0]
        address = regtest_address(9)
        # The template needs a connected peer (node 1 only serves as one);
        # a recent tip ends the initial download.
        assert_raises_rpc_error(-9, "Yeltcoin is not connected!", node.getblocktemplate, 8, address)
        self.connect_nodes(0, 1)
        node.generatetoaddress(1, address)

        for reserve in (1, 16):
            t = node.getblocktemplate(reserve, address)
            assert_equal(list(t.keys()),
                         ["blocktemplate_blob", "difficulty", "height", "prev_hash", "reserved_offset", "rules",
                          "vbavailable"])
            blob = bytes.fromhex(t["blocktemplate_blob"])
            assert_equal(blob[0], 10)  # CryptoNight below the RandomX height
            assert_equal(t["height"], node.getblockcount() + 1)
            assert_equal(t["prev_hash"], node.getbestblockhash())
            offset = t["reserved_offset"]
            assert_equal(blob[offset - 2], 0x02)  # the extra-nonce tag
            assert_equal(blob[offset - 1], reserve)
            assert_equal(blob[offset:offset + reserve], bytes(reserve))
            # Header: major, minor, timestamp varints, 32-byte previous id, 4-byte nonce.
            _, pos = read_varint(blob, 1)
            _, pos = read_varint(blob, pos)
            assert_equal(blob[pos + 32:pos + 36], bytes(4))

        assert_raises_rpc_error(-1, "Invalid reserve_size", node.getblocktemplate, 17, address)
        assert_raises_rpc_error(-1, "Invalid wallet address", node.getblocktemplate, 8, "nope")

        template = node.getblocktemplate(8, address)["blocktemplate_blob"]
        assert_raises_rpc_error(-1, "Yeltcoin block hash does not match cryptnote hash", node.submitblock,
                                miner("bumptime", template))
        assert_raises_rpc_error(-7, "high-hash", node.submitblock, miner("miss", template))

        height = node.getblockcount()
        solved = miner("solve", template)
        assert_equal(node.submitblock(solved), {"status": "OK"})
        assert_equal(node.getblockcount(), height + 1)
        assert_raises_rpc_error(-7, "duplicate", node.submitblock, solved)
        block = node.getblock(node.getbestblockhash())
        assert_equal(block["height"], height + 1)
        assert_equal(node.getblockheader(block["hash"])["nonce"], height + 1)  # the height word
        # The submitted block reaches the other node.
        self.sync_blocks()
        assert_equal(self.nodes[1].getbestblockhash(), block["hash"])


if __name__ == "__main__":
    MiningTemplateTest().main()

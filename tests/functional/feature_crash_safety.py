#!/usr/bin/env python3
"""Crash safety end to end: a node mining blocks is killed with SIGKILL at
random moments, twenty times. Every restart must come up without help, keep
every block it had flushed (a clean stop flushes), and hold at each height
only the block it reported for that height."""

import os
import random
import sys
import threading
import time

from test_framework.address import regtest_key_hash_address
from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import assert_equal

ROUNDS = 20


class CrashSafetyTest(FunctionalTest):
    # The blocks are only what gets flushed or lost: under a sanitizer their
    # real proof of work takes a restart's check of them past its time-out.
    cheap_pow = True

    def run_test(self):
        node = self.nodes[0]
        address = regtest_key_hash_address()
        try:
            node.generatetoaddress(1, address)
        except RPCError as e:
            if e.code == -32601:
                self.skip("generatetoaddress is not available: %s" % e.message)
            raise
        seed = int(os.environ.get("YELT_CRASH_SEED", str(random.randrange(1 << 30))))
        sys.stderr.write("crash seed %d\n" % seed)
        rng = random.Random(seed)

        reported = {1: node.getblockhash(1)}
        flushed_height = 1
        flushed_hash = reported[1]
        assert_equal(node.stop(), 0)

        for round_ in range(ROUNDS):
            node.start()
            node.wait_for_rpc()
            height = node.getblockcount()
            assert height >= flushed_height, (round_, height, flushed_height)
            assert_equal(node.getblockhash(flushed_height), flushed_hash)
            for h in range(1, height + 1):
                if h in reported:
                    assert_equal(node.getblockhash(h), reported[h])
                else:
                    reported[h] = node.getblockhash(h)
            # Blocks above the restart height were never flushed: mined again.
            for h in [h for h in reported if h > height]:
                del reported[h]

            if round_ % 5 == 4:
                # A clean stop flushes everything: nothing below may go.
                for _ in range(3):
                    height += 1
                    reported[height] = node.generatetoaddress(1, address)[0]
                assert_equal(node.stop(), 0)
                flushed_height, flushed_hash = height, reported[height]
                continue

            stop = threading.Event()
            tip = {"height": height}

            def mine():
                while not stop.is_set():
                    try:
                        block = node.generatetoaddress(1, address)[0]
                    except Exception:
                        return
                    tip["height"] += 1
                    reported[tip["height"]] = block

            miner = threading.Thread(target=mine)
            miner.start()
            time.sleep(rng.uniform(0.05, 0.8))
            node.kill()
            stop.set()
            miner.join(30)

        node.start()
        node.wait_for_rpc()
        assert node.getblockcount() >= flushed_height
        assert_equal(node.getblockhash(flushed_height), flushed_hash)


if __name__ == "__main__":
    CrashSafetyTest().main()

#!/usr/bin/env python3
"""Whole-node sync benchmark: how long a fresh node takes to download and
connect a regtest chain with many inputs per block from a peer over
loopback, with the real proof of work.

The chain is built once (about 19 transactions and 290 inputs a block by
default) and cached with the parameters in its name; later runs copy the
cached data directory. Each run then starts the serving node on that copy
and a fresh node connected only to it, and times from the fresh node's
start until it has the serving node's tip.

    bench/sync_bench.py [--testnode PATH] [--blocks N] [--runs N] [--cache DIR]
                        [--perf FILE] [-- extra arguments of the fresh node]

--perf records the fresh node with perf's cpu-clock sampling into FILE (a
profile; perf report -i FILE shows where the time went). --count-hashes
runs the fresh node under gdb with a counting breakpoint on the CryptoNight
hash and prints how many proof-of-work hashes the sync cost (slower: not a
timing). Everything runs on 127.0.0.1 only and stops by itself."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "functional"))

from test_framework.node import TestNode  # noqa: E402
from test_framework.p2p_messages import (  # noqa: E402
    P2SH_TRUE_SCRIPT, p2sh_true_address, spend_true_outputs,
)

MATURITY = 100
FANOUT = 300       # outputs of the transaction each block splits a coin into
MERGE = 16         # inputs of each transaction that merges them again
FEE_PER_INPUT = 2000


def wait_for(predicate, timeout, what):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    raise RuntimeError("timed out waiting for " + what)


def coinbase_outputs(node, block_hash):
    """The anyone-can-spend outputs of a block's coinbase, as (txid bytes, index, value)."""
    tx = node.getblock(block_hash, 2)["tx"][0]
    return [(bytes.fromhex(tx["txid"])[::-1], n, int(round(o["value"] * 1e8)))
            for n, o in enumerate(tx["vout"]) if o["scriptPubKey"]["hex"] == P2SH_TRUE_SCRIPT.hex()]


def send(node, tx):
    node.sendrawtransaction(tx.hex())
    return tx


def build_chain(datadir, blocks):
    """Mines the chain on a node whose data directory is datadir."""
    node = TestNode(0, datadir, [])
    node.start()
    node.wait_for_rpc()
    address = p2sh_true_address()
    try:
        # Coins to spend: one block's coinbase per 14 medium coins.
        warm = []
        while len(warm) < 150 + MATURITY:
            warm += node.generatetoaddress(min(10, 250 - len(warm)), address)
        medium = []
        for h in warm[:150]:
            tx = spend_true_outputs(coinbase_outputs(node, h), n_outputs=14, fee=20000)
            send(node, tx)
            txid = tx.txid()
            medium += [(txid, n, o.value) for n, o in enumerate(tx.vout)]
        node.generatetoaddress(1, address)

        # Each block: one coin split into FANOUT outputs, and the previous
        # block's split merged MERGE at a time.
        pending = []
        made = len(warm) + 1
        while made < blocks:
            coin = medium.pop()
            split = spend_true_outputs([coin], n_outputs=FANOUT, fee=FEE_PER_INPUT * 40)
            send(node, split)
            splitid = split.txid()
            for i in range(0, len(pending) - MERGE + 1, MERGE):
                send(node, spend_true_outputs(pending[i:i + MERGE], 1, fee=FEE_PER_INPUT * MERGE))
            pending = [(splitid, n, o.value) for n, o in enumerate(split.vout)]
            node.generatetoaddress(1, address)
            made += 1
            if made % 100 == 0:
                print("  built %d of %d blocks" % (made, blocks), flush=True)
        height, txs, inputs = chain_stats(node)
        print("chain: %d blocks, %d transactions, %d inputs" % (height, txs, inputs), flush=True)
    finally:
        node.stop()


def chain_stats(node):
    height = node.getblockcount()
    txs = inputs = 0
    for h in range(1, height + 1):
        block = node.getblock(node.getblockhash(h), 2)
        txs += len(block["tx"])
        inputs += sum(len(t["vin"]) for t in block["tx"][1:])
    return height, txs, inputs


GDB_COUNT = """set pagination off
set confirm off
handle SIGPIPE nostop noprint pass
handle SIGINT nostop noprint pass
handle SIGTERM nostop noprint pass
break cryptonight_slow_hash
commands
silent
continue
end
run
info breakpoints
"""


def wrapped_start(node, prefix):
    """Starts the node's process behind a command prefix (perf, gdb)."""
    from test_framework import node as node_module
    cmd = prefix + [node_module.testnode_path()] + node.base_args() + node.extra_args
    node._stdout = open(node.stdout_path, "w")
    node._stderr = open(node.stderr_path, "w")
    node.process = subprocess.Popen(cmd, stdout=node._stdout, stderr=node._stderr)


def timed_sync(cache, extra, perf, count_hashes=False):
    base = tempfile.mkdtemp(prefix="yelt-syncbench-")
    try:
        shutil.copytree(os.path.join(cache, "node0"), os.path.join(base, "node0"))
        server = TestNode(0, base, [])
        server.start()
        server.wait_for_rpc()
        tip = server.getbestblockhash()
        height = server.getblockcount()
        fresh = TestNode(1, base, ["-connect=127.0.0.1:%d" % server.p2p_port] + extra)
        start = time.time()
        if count_hashes:
            script = os.path.join(base, "count.gdb")
            with open(script, "w") as f:
                f.write(GDB_COUNT)
            wrapped_start(fresh, ["gdb", "-batch", "-x", script, "--args"])
        elif perf:
            wrapped_start(fresh, ["perf", "record", "-e", "cpu-clock", "-F", "499", "-g", "-o", perf, "--"])
        else:
            fresh.start()
        fresh.wait_for_rpc(timeout=600)
        wait_for(lambda: fresh.getblockcount() == height and fresh.getbestblockhash() == tip, 3600, "the sync")
        elapsed = time.time() - start
        fresh.stop(timeout=600)
        server.stop()
        if count_hashes:
            with open(fresh.stdout_path) as f:
                hits = [line for line in f if "already hit" in line]
            print("proof-of-work hashes in the fresh node: %s" % (hits[0].split()[3] if hits else "0"), flush=True)
        return elapsed, height
    finally:
        shutil.rmtree(base, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--testnode", default=os.path.join(ROOT, "build", "tests", "functional", "testnode",
                                                          "yelt_testnode"))
    parser.add_argument("--blocks", type=int, default=2000)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--cache", default=os.path.join(ROOT, "build", "sync-bench-cache"))
    parser.add_argument("--perf", default="")
    parser.add_argument("--count-hashes", action="store_true")
    parser.add_argument("extra", nargs="*")
    args = parser.parse_args()
    os.environ["YELT_TESTNODE"] = os.path.abspath(args.testnode)

    cache = os.path.join(args.cache, "chain-%d-%dx%d" % (args.blocks, FANOUT, MERGE))
    if not os.path.isdir(os.path.join(cache, "node0")):
        print("building the chain once into %s" % cache, flush=True)
        building = cache + ".part"
        shutil.rmtree(building, ignore_errors=True)
        os.makedirs(building)
        build_chain(building, args.blocks)
        os.rename(building, cache)

    for run in range(args.runs):
        elapsed, height = timed_sync(cache, args.extra, args.perf if run == 0 else "", args.count_hashes)
        print("sync of %d blocks: %.1f s%s" % (height, elapsed, " (under gdb)" if args.count_hashes else ""),
              flush=True)


if __name__ == "__main__":
    main()

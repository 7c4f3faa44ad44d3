#!/usr/bin/env python3
"""walletpassphrase's timeout holds while the wallet is busy: an encrypted
wallet of 2,000 coins, eight clients calling listunspent (then
listtransactions "*" 2000) back to back, and `walletpassphrase pw 1`: a
dumpprivkey sent three seconds after the unlock's end is refused as locked,
however busy the wallet, and uptime answers throughout. The latest unlock
still wins under the same load, and walletlock locks at once."""

import os
import threading
import time

from test_framework.chain_helpers import generate
from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import assert_equal, assert_raises_rpc_error

PASSPHRASE = "busy wallet"
COINS = 2000
CLIENTS = 8
# Generous, so that a loaded machine passes: the unlock's end plus this.
MARGIN = 3
# No client loops longer than this, whatever happens.
CLIENT_LIMIT = 300


class Load:
    """CLIENTS threads calling one method back to back until stopped."""

    def __init__(self, node, call):
        self.node, self.call = node, call
        self.calls = 0
        self.errors = []
        self.lock = threading.Lock()
        self.done = threading.Event()
        self.threads = [threading.Thread(target=self.run, daemon=True) for _ in range(CLIENTS)]
        for t in self.threads:
            t.start()

    def run(self):
        limit = time.monotonic() + CLIENT_LIMIT
        while not self.done.is_set() and time.monotonic() < limit:
            try:
                self.node.rpc(*self.call)
            except Exception as e:
                self.errors.append(repr(e))
                return
            with self.lock:
                self.calls += 1

    def count(self):
        with self.lock:
            return self.calls

    def stop(self):
        self.done.set()
        for t in self.threads:
            t.join(CLIENT_LIMIT)
        assert not self.errors, self.errors
        assert not any(t.is_alive() for t in self.threads)


class WalletRelockUnderLoadTest(FunctionalTest):
    cheap_pow = True

    def run_test(self):
        node = self.nodes[0]
        node.encryptwallet(PASSPHRASE)
        assert_equal(node.wait_for_exit(60), 0)
        node.start()
        node.wait_for_rpc()
        address = node.getnewaddress("", "legacy")
        generate(node, COINS + 100, address)
        assert_equal(len(node.listunspent()), COINS)

        for call in (("listunspent",), ("listtransactions", "*", 2000)):
            load = Load(node, call)
            try:
                self.relocks_on_time(node, address, load)
                self.latest_unlock_wins(node, address, load)
            finally:
                load.stop()
        assert_equal(node.stop(), 0)

    @staticmethod
    def wait_for_calls(load, more):
        """Until the clients made more calls: the load is on."""
        target = load.count() + more
        limit = time.monotonic() + CLIENT_LIMIT
        while load.count() < target:
            assert time.monotonic() < limit, "the clients made no calls"
            assert not load.errors, load.errors
            time.sleep(0.05)

    def relocks_on_time(self, node, address, load):
        for _ in range(3):
            self.wait_for_calls(load, CLIENTS)
            started = time.monotonic()
            node.walletpassphrase(PASSPHRASE, 1)
            # Every call made meanwhile keeps the wallet's lock busy.
            self.wait_for_calls(load, CLIENTS)
            time.sleep(max(0.0, started + 1 + MARGIN - time.monotonic()))
            assert_raises_rpc_error(-13, "walletpassphrase", node.dumpprivkey, address)
            assert_equal(node.getwalletinfo()["unlocked_until"], 0)
            # The connections' thread was never held: a call without the wallet answers.
            assert node.uptime() >= 0

    def latest_unlock_wins(self, node, address, load):
        node.walletpassphrase(PASSPHRASE, 1)
        node.walletpassphrase(PASSPHRASE, 600)
        started = time.monotonic()
        self.wait_for_calls(load, CLIENTS)
        time.sleep(max(0.0, started + 1 + MARGIN - time.monotonic()))
        assert node.dumpprivkey(address)
        node.walletlock()
        try:
            node.dumpprivkey(address)
            raise AssertionError("dumpprivkey answered after walletlock")
        except RPCError as e:
            assert_equal(e.code, -13)


if __name__ == "__main__":
    WalletRelockUnderLoadTest().main()

#!/usr/bin/env python3
"""walletpassphrase and its relock timer on a running node, in the patterns
where the timer fires while another unlock holds the wallet: a second
unlock 0.9 s after one of a second, two clients unlocking at once, one
client unlocking every 2 s for 2 s, eight clients unlocking over and over,
and walletlock racing the relock. Every
call answers within seconds, uptime answers throughout, the wallet is
locked again with no unlock time once the last timer ran, and stop ends the
node within seconds."""

import threading
import time

from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import AssertionFailed, assert_equal, wait_until

PASSPHRASE = "relock me"
# Seconds a call may take on a slow (sanitized, loaded) build; a deadlocked
# call never answers.
BOUND = 30


def call_within(node, seconds, method, *args):
    """The call's result; AssertionFailed when it has not answered in time."""
    outcome = []

    def run():
        try:
            outcome.append(("result", node.rpc(method, *args)))
        except RPCError as e:
            outcome.append(("error", e))
        except Exception as e:  # the connection, when the node hangs or goes
            outcome.append(("gone", e))
    caller = threading.Thread(target=run, daemon=True)
    caller.start()
    caller.join(seconds)
    if not outcome:
        raise AssertionFailed("%s%r did not answer within %s s" % (method, args, seconds))
    kind, value = outcome[0]
    if kind != "result":
        raise value
    return value


class UptimeWatch:
    """Calls uptime over and over on a thread of its own and keeps every
    call that did not answer within the bound."""

    def __init__(self, node):
        self.node = node
        self.calls = 0
        self.failures = []
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.done.is_set():
            try:
                call_within(self.node, BOUND, "uptime")
                self.calls += 1
            except Exception as e:
                self.failures.append(repr(e))
                return
            self.done.wait(0.2)

    def check(self):
        assert not self.failures, self.failures
        assert self.thread.is_alive()

    def finish(self):
        self.done.set()
        self.thread.join(BOUND + 5)
        assert not self.failures, self.failures
        assert self.calls > 0


class WalletRelockTimerTest(FunctionalTest):
    def run_test(self):
        node = self.nodes[0]
        node.encryptwallet(PASSPHRASE)
        assert_equal(node.wait_for_exit(60), 0)
        node.start()
        node.wait_for_rpc()
        self.address = node.getnewaddress("", "legacy")

        watch = UptimeWatch(node)
        self.second_unlock_before_the_relock(node)
        watch.check()
        self.two_clients_at_once(node)
        watch.check()
        self.one_client_every_two_seconds(node)
        watch.check()
        self.many_clients_for_a_while(node)
        watch.check()
        self.walletlock_racing_the_relock(node)
        watch.finish()

        start = time.monotonic()
        assert_equal(node.stop(timeout=BOUND), 0)
        assert time.monotonic() - start < BOUND

    def unlock(self, node, timeout):
        assert call_within(node, BOUND, "walletpassphrase", PASSPHRASE, timeout) is None

    def assert_relocked(self, node):
        """Once the last timer ran: locked, no unlock time."""
        wait_until(lambda: call_within(node, BOUND, "getwalletinfo")["unlocked_until"] == 0, timeout=BOUND)
        try:
            call_within(node, BOUND, "signmessage", self.address, "locked?")
            raise AssertionFailed("the wallet signed after its relock")
        except RPCError as e:
            assert_equal(e.code, -13)

    @staticmethod
    def run_clients(actions, timeout):
        """Runs each action on a thread of its own; each must end within
        timeout without an exception."""
        errors = []

        def client(action):
            try:
                action()
            except Exception as e:
                errors.append(repr(e))
        clients = [threading.Thread(target=client, args=(action,), daemon=True) for action in actions]
        for c in clients:
            c.start()
        for c in clients:
            c.join(timeout)
        assert not errors, errors
        assert not any(c.is_alive() for c in clients)

    def assert_open(self, node):
        assert call_within(node, BOUND, "getwalletinfo")["unlocked_until"] > time.time()
        assert call_within(node, BOUND, "signmessage", self.address, "open")

    def second_unlock_before_the_relock(self, node):
        # The first timer comes due while the second unlock runs; a few
        # offsets around 0.9 s meet it before, during and after that unlock.
        for offset in (0.8, 0.85, 0.9, 0.95, 1.0):
            self.unlock(node, 1)
            time.sleep(offset)
            self.unlock(node, 1)
        self.assert_relocked(node)
        # The later unlock's timer counts: a long one stays open past the short one's time.
        self.unlock(node, 1)
        time.sleep(0.9)
        self.unlock(node, 60)
        time.sleep(1.5)
        self.assert_open(node)
        node.walletlock()

    def two_clients_at_once(self, node):
        for _ in range(6):
            self.run_clients([lambda: self.unlock(node, 1)] * 2, BOUND + 5)
            # The next pair meets the timers of this one.
            time.sleep(0.9)
        self.assert_relocked(node)

    def one_client_every_two_seconds(self, node):
        # Each unlock's timer comes due as the next unlock runs.
        for _ in range(6):
            started = time.monotonic()
            self.unlock(node, 2)
            time.sleep(max(0.0, 2.0 - (time.monotonic() - started)))
        self.assert_relocked(node)

    def many_clients_for_a_while(self, node):
        # Eight clients unlock for a second over and over, each at its own
        # pace, for six seconds: timers come due during unlocks all the time.
        deadline = time.monotonic() + 6

        def client(pause):
            while time.monotonic() < deadline:
                self.unlock(node, 1)
                time.sleep(pause)
        self.run_clients([lambda pause=0.05 + 0.1 * i: client(pause) for i in range(8)], BOUND + 10)
        self.assert_relocked(node)

    def walletlock_racing_the_relock(self, node):
        for offset in (0.9, 0.95, 1.0, 1.05):
            self.unlock(node, 1)
            time.sleep(offset)
            assert call_within(node, BOUND, "walletlock") is None
            # Whichever ran first, the wallet is locked with no unlock time.
            assert_equal(call_within(node, BOUND, "getwalletinfo")["unlocked_until"], 0)
        time.sleep(1.2)
        self.assert_relocked(node)


if __name__ == "__main__":
    WalletRelockTimerTest().main()

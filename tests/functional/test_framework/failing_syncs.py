"""Syncs of a running node's wallet logs made to fail, as a failing disk or
a volume that took a write and then reports an error does."""

import os
import signal
import subprocess

from test_framework.util import wait_until


class FailingSyncs:
    """strace on every thread of the node: each fdatasync and fsync of the
    wallet's database logs fails with the given error until the block ends
    (the node's other files sync as usual, so that only the wallet meets the
    failure)."""

    def __init__(self, test, node, error, walletdir=None, wallet="wallet.dat"):
        self.test = test
        self.error = error
        self.pid = node.process.pid
        self.errors = os.path.join(test.tmpdir, "strace-%d.err" % self.pid)
        if walletdir is None:
            walletdir = os.path.join(node.datadir, "regtest", "wallets")
        env = os.path.join(walletdir, "database", "env." + wallet)
        self.logs = [os.path.realpath(os.path.join(env, name)) for name in os.listdir(env) if name.startswith("log.")]
        assert self.logs, os.listdir(env)

    def __enter__(self):
        self.err = open(self.errors, "w")
        args = ["strace", "-f", "-p", str(self.pid), "-e", "trace=fdatasync,fsync", "-e",
                "inject=fdatasync,fsync:error=" + self.error, "-o", os.devnull]
        for log in self.logs:
            args += ["-P", log]
        self.proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=self.err)

        def attached():
            with open(self.errors) as f:
                text = f.read()
            if self.proc.poll() is not None:
                if "Operation not permitted" in text:
                    self.test.skip("strace cannot attach to the node here: " + text.strip())
                raise AssertionError("strace ended: " + text)
            # Printed once every thread is attached.
            return " attached" in text
        wait_until(attached, timeout=120)
        return self

    def __exit__(self, *exc):
        # strace detaches from every thread on SIGINT.
        self.proc.send_signal(signal.SIGINT)
        self.proc.wait(timeout=60)
        self.err.close()
        return False

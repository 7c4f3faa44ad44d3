#!/usr/bin/env python3
"""Encryption on a full disk, and the logs a failed open moved aside. The
wallet directory is a small tmpfs, filled up: encryptwallet fails and the
node stops; until it has stopped, the wallet's calls answer why (neither a
key-pool text nor a passphrase request for a wallet that stays
unencrypted). With room again, a run that wrote new keys is killed and the
head of its logs damaged, as a write cut short can leave it: the next
start cannot replay them and moves them aside to "database.<seconds>.bak",
where the keys stand in the clear. A second encryptwallet then succeeds,
and afterwards no file of the wallet directory holds a secret from before,
the folder moved aside included. Needs root for the mount; skipped
otherwise."""

import os

from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import assert_equal, wait_until
from test_framework.wallet_secrets import dumped_keys, files_holding

PASSPHRASE = "room again"
STOPPING = ("Error: The wallet encryption failed and the node is stopping; the wallet file keeps its unencrypted "
            "keys. Restart the node to use the wallet.")
PAYEE = "mipcBbFg9gMiCh81Kj8tqqdgoZub1ZJRfn"
UNWRITTEN = "Error: Some data could not be written while shutting down"


class WalletEncryptFullDiskTest(FunctionalTest):
    def setup_nodes(self):
        self.mount = self.mount_tmpfs("wallets", "size=8m,mode=0700")

    def run_test(self):
        node = self.nodes[0]
        args = ["-walletdir=" + self.mount]
        node.start(args)
        node.wait_for_rpc()
        filler = os.path.join(self.mount, "filler")
        self.fill(filler)
        try:
            node.encryptwallet(PASSPHRASE)
            raise AssertionError("encryptwallet succeeded on a full disk")
        except RPCError as e:
            assert_equal((e.code, e.message), (-16, "Error: Failed to encrypt the wallet."))
        self.calls_while_stopping(node)
        # The stop on the full disk may not write everything: it says so.
        node.expect_exit(2)
        code = node.wait_for_exit(60)
        assert_equal(code, 2 if UNWRITTEN in node.stderr_text() else 0)
        os.remove(filler)

        # A run killed after it wrote new keys, and after the flush made the
        # file stand alone, leaves its logs; the next start finds their head
        # damaged, as a write cut short can leave it, cannot replay them and
        # moves them aside.
        node.start(args + ["-debug=db"])
        node.wait_for_rpc()
        assert_equal(node.getwalletinfo()["keypoolsize"], 1000)
        node.keypoolrefill(1300)
        keys = dumped_keys(node, os.path.join(self.tmpdir, "dump.txt"))
        secrets = [k[2] for k in keys]
        assert len(secrets) > 2600, len(secrets)
        run = node.debug_log().split("Shutdown: done")[-1]
        wait_until(lambda: "Flushed wallet.dat" in node.debug_log().split("Shutdown: done")[-1][len(run):])
        node.kill()
        logs = os.path.join(self.mount, "database", "env.wallet.dat")
        for name in os.listdir(logs):
            with open(os.path.join(logs, name), "r+b") as f:
                f.write(b"\x5a" * 64)
        node.start(args)
        node.wait_for_rpc()
        assert "Retrying." in node.debug_log(), node.debug_log()[-3000:]
        moved = [name for name in os.listdir(self.mount) if name.startswith("database.") and name.endswith(".bak")]
        assert_equal(len(moved), 1)
        # What the test is about: the folder moved aside holds keys in the clear.
        assert files_holding(os.path.join(self.mount, moved[0]), secrets, set()), "nothing moved aside held a key"

        reply = node.encryptwallet(PASSPHRASE)
        assert reply.startswith("wallet encrypted; Yeltcoin server stopping"), reply
        assert_equal(node.wait_for_exit(60), 0)
        assert_equal(files_holding(self.mount, secrets, set()), {})
        assert_equal([name for name in os.listdir(self.mount) if name.startswith("database.")], [])
        assert "database logs moved aside after a failed open that held earlier records of wallet.dat" in \
            node.debug_log()

        node.start(args)
        node.wait_for_rpc()
        node.walletpassphrase(PASSPHRASE, 60)
        for address, wif, _ in keys[:: len(keys) // 10]:
            assert_equal(node.dumpprivkey(address), wif)
        assert_equal(node.stop(), 0)
        assert_equal(files_holding(self.mount, secrets, set()), {})

    @staticmethod
    def calls_while_stopping(node):
        """Until the node has gone, each wallet call answers the reason; a
        call the stopping server no longer takes proves nothing either way."""
        answered = []
        calls = [("getnewaddress",), ("sendtoaddress", PAYEE, 1), ("getrawchangeaddress",), ("signmessage", PAYEE, "m")]
        for _ in range(5):
            for call in calls:
                try:
                    result = node.rpc(*call)
                    raise AssertionError("%r answered %r after the failed encryption" % (call, result))
                except RPCError as e:
                    if e.code == -28 or e.code <= -400:  # the server is stopping, or its HTTP layer
                        return answered
                    assert_equal((call[0], e.code, e.message), (call[0], -16, STOPPING))
                    answered.append(call[0])
                except OSError:
                    return answered
        return answered

    @staticmethod
    def fill(path):
        """Writes to path until the disk is full."""
        fd = os.open(path, os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while True:
                os.write(fd, b"\0" * 4096)
        except OSError:
            pass
        finally:
            os.close(fd)


if __name__ == "__main__":
    WalletEncryptFullDiskTest().main()

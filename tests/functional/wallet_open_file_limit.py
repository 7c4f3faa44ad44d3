#!/usr/bin/env python3
"""The wallet files hold descriptors of the open-file limit too, and the
peers and the RPC server leave them room: under a limit that cannot hold
them beside the node's own files and a peer, start-up stops with an
"Error:" line that names the limit and what it needs (30 wallets with
-privdb=0 under 180). Under a limit that holds them, a crowd of silent
connections reopened on the RPC port and on the peer port while the owner
works on every wallet (new addresses, a refill, backups, labels, blocks)
costs no wallet call and no write: every call answers, no environment of
the library fails, the stop is clean, the node never holds more
descriptors than the limit and its wallet files never more than start-up
counted for them. Ten wallets under 256 (a common hard limit), and forty
with -privdb=0 under 600, where the peers and the server would otherwise
take what the wallets hold: the library's environments then fail, and
with them the node."""

import http.client
import json
import os
import re
import threading
import time

from rpc_http_descriptors import LimitedNode, SilentCrowd, raise_own_limit
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, wait_until

CROWD_SECONDS = 120  # each crowd ends after this long at the latest
FATAL_LINES = ("Too many open files", "Failed to open database environment", "can't open database",
               "Some data could not be written", "Unable to open file", "Failed to write", "PANIC")


class Owner:
    """The owner's keep-alive connection, opened before any crowd, with its
    calls to one wallet's path each."""

    def __init__(self, node):
        self.auth = node._auth_header()
        self.conn = http.client.HTTPConnection("127.0.0.1", node.rpc_port, timeout=node.rpc_timeout)
        self.calls = 0
        self.failures = []

    def call(self, wallet, method, *params):
        body = json.dumps({"id": 1, "method": method, "params": list(params)})
        self.calls += 1
        try:
            self.conn.request("POST", "/wallet/" + wallet, body=body, headers={"Authorization": self.auth})
            response = self.conn.getresponse()
            reply = json.loads(response.read().decode())
        except (OSError, http.client.HTTPException, ValueError) as e:
            # A node that stopped answering: reported with the other failures.
            self.failures.append((wallet, method, repr(e)))
            self.conn.close()
            return None
        if response.status != 200 or reply.get("error") is not None:
            self.failures.append((wallet, method, response.status, reply.get("error")))
            return None
        return reply["result"]

    def close(self):
        self.conn.close()


class DescriptorWatch:
    """The most descriptors the node holds, all of them and those of its
    wallet directory, read from /proc while the test runs."""

    def __init__(self, node):
        self.fd_dir = "/proc/%d/fd" % node.process.pid
        self.wallet_dir = os.path.join(node.datadir, "regtest", "wallets")
        self.most = 0
        self.most_wallet = 0
        self.stop_event = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while not self.stop_event.is_set():
            try:
                names = os.listdir(self.fd_dir)
            except OSError:
                return
            wallet = 0
            for name in names:
                try:
                    if os.readlink(os.path.join(self.fd_dir, name)).startswith(self.wallet_dir):
                        wallet += 1
                except OSError:
                    pass
            self.most = max(self.most, len(names))
            self.most_wallet = max(self.most_wallet, wallet)

    def stop(self):
        self.stop_event.set()
        self.thread.join(30)


class WalletOpenFileLimitTest(FunctionalTest):
    num_nodes = 0

    def setup_nodes(self):
        pass

    def limited(self, nofile):
        node = LimitedNode(len(self.nodes), self.tmpdir, nofile)
        self.nodes.append(node)
        return node

    def budget(self, node):
        """The start-up line's figures: wallet files, their descriptors, peers, the server's."""
        found = re.findall(r"Open-file limit (\d+): \d+ descriptors for the node's own files, (\d+) for (\d+) wallet "
                           r"files, (\d+) for peers, (\d+) for the RPC server", node.debug_log())
        assert found, "no budget line in the log"
        limit, wallets, files, peers, rpc = (int(x) for x in found[-1])
        return {"limit": limit, "wallets": wallets, "files": files, "peers": peers, "rpc": rpc}

    def check_refused(self):
        node = self.limited(180)
        wallets = ["-wallet=w%d.dat" % i for i in range(30)]
        err = node.assert_start_fails(wallets + ["-privdb=0"], "Error: The open-file limit of 180 descriptors")
        assert "leaves no room for a peer" in err, err
        # 161 for the node's files and its listening socket, 187 for the
        # wallets, 18 for the server and one for a peer.
        assert "187 for its wallet files" in err and "to at least 367." in err, err
        # Nothing of the wallets was touched.
        assert not os.path.exists(os.path.join(node.datadir, "regtest", "wallets", "w0.dat"))

    def check_crowds(self, nofile, count, extra_args, rpc_sockets, peer_sockets):
        node = self.limited(nofile)
        names = ["w%d.dat" % i for i in range(count)]
        # A small key pool, so forty new wallets are made in seconds.
        node.start(extra_args=["-wallet=" + n for n in names] + ["-keypool=20"] + list(extra_args))
        node.wait_for_rpc(timeout=240)
        budget = self.budget(node)
        assert_equal((budget["limit"], budget["files"]), (nofile, count))
        watch = DescriptorWatch(node)
        owner = Owner(node)
        addresses = {n: owner.call(n, "getnewaddress") for n in names}
        rpc_crowd = SilentCrowd(node.rpc_port, rpc_sockets, CROWD_SECONDS)
        peer_crowd = SilentCrowd(node.p2p_port, peer_sockets, CROWD_SECONDS)
        wait_until(lambda: rpc_crowd.opened >= rpc_sockets and peer_crowd.opened >= peer_sockets, timeout=60)
        backups = os.path.join(self.tmpdir, "backups%d" % node.index)
        os.mkdir(backups)
        for round_number in range(3):
            for i, name in enumerate(names):
                address = owner.call(name, "getnewaddress")
                owner.call(name, "setaccount", address, "round %d" % round_number)
                owner.call(name, "getbalance")
                if (i + round_number) % 5 == 0:
                    owner.call(name, "keypoolrefill", 60 + 10 * round_number)
                    owner.call(name, "backupwallet", os.path.join(backups, "%s.%d" % (name, round_number)))
            # A block write, and every wallet takes the block in.
            owner.call(names[round_number % count], "generatetoaddress", 2, addresses[names[round_number % count]])
        pressed = rpc_crowd.closed, peer_crowd.closed
        rpc_crowd.stop()
        peer_crowd.stop()
        for name in names:
            owner.call(name, "getwalletinfo")
        owner.close()
        watch.stop()
        note = ("limit %d, %d wallets%s: %d calls, %d failed; at most %d descriptors, %d of the wallet directory "
                "(counted %d); %d peers and %d for the server counted; the crowds lost %d and %d connections\n" %
                (nofile, count, " " + " ".join(extra_args) if extra_args else "", owner.calls, len(owner.failures),
                 watch.most, watch.most_wallet, budget["wallets"], budget["peers"], budget["rpc"], *pressed))
        os.write(2, note.encode())
        assert not owner.failures, owner.failures[:5]
        assert node.running(), "the node stopped"
        assert_equal(node.getblockcount(), 6)
        assert_equal(node.stop(), 0)
        log = node.debug_log()
        with open(os.path.join(node.datadir, "regtest", "wallets", "db.log"), errors="replace") as f:
            db_log = f.read()
        for line in FATAL_LINES:
            assert line not in log, "%r in debug.log" % line
            assert line not in db_log, "%r in db.log" % line
            assert line not in node.stderr_text(), "%r on standard error" % line
        assert watch.most < nofile, (watch.most, nofile)
        # What the wallet files held stayed within what start-up counted for them.
        assert watch.most_wallet <= budget["wallets"], (watch.most_wallet, budget["wallets"])

    def run_test(self):
        if raise_own_limit(2000) < 2000:
            self.skip("this test needs 2,000 descriptors of its own")
        self.check_refused()
        self.check_crowds(256, 10, [], 400, 60)
        self.check_crowds(600, 40, ["-privdb=0"], 400, 200)


if __name__ == "__main__":
    WalletOpenFileLimitTest().main()

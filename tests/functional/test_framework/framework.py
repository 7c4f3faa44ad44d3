"""The base class of the whole-node tests."""

import os
import shutil
import subprocess
import sys
import tempfile
import traceback

from test_framework.node import TestNode
from test_framework.util import wait_until

SKIP = 77


class SkipTest(Exception):
    """Raised by a test that cannot run here; the run exits with 77."""


class FunctionalTest:
    num_nodes = 1
    extra_args = None
    # True where mined blocks are the setting, not the subject: nodes started
    # by the test then mine with a proof of work that costs microseconds, so
    # the test's time does not follow the machine's speed or load.
    cheap_pow = False

    def __init__(self):
        self.nodes = []
        self.tmpdir = None
        self._mounts = []

    # --- to override ---

    def set_test_params(self):
        pass

    def setup_nodes(self):
        for node in self.nodes:
            node.start()
        for node in self.nodes:
            node.wait_for_rpc()

    def run_test(self):
        raise NotImplementedError

    # --- helpers ---

    def skip(self, reason):
        raise SkipTest(reason)

    def mount_tmpfs(self, name, options):
        """A small file system for the test: a tmpfs mounted (with options as
        mount -o takes them, e.g. "size=32m,mode=0700") on the folder name in
        the test's folder, unmounted when the test ends, after its nodes.
        Skips the test where it cannot be mounted (not root)."""
        if os.geteuid() != 0:
            self.skip("mounting a small file system needs root")
        path = os.path.join(self.tmpdir, name)
        os.makedirs(path, exist_ok=True)
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", path], capture_output=True, text=True)
        if done.returncode != 0:
            self.skip("cannot mount a tmpfs: " + done.stderr.strip())
        self._mounts.append(path)
        return path

    def add_node(self, extra_args=None):
        node = TestNode(len(self.nodes), self.tmpdir, extra_args or [])
        self.nodes.append(node)
        return node

    def connect_nodes(self, a, b):
        na, nb = self.nodes[a], self.nodes[b]
        target = "127.0.0.1:%d" % nb.p2p_port
        before_b = len(nb.getpeerinfo())
        na.addnode(target, "onetry")
        wait_until(lambda: any(p.get("addr") == target for p in na.getpeerinfo()))
        wait_until(lambda: len(nb.getpeerinfo()) > before_b)

    def sync_blocks(self, nodes=None, timeout=60):
        nodes = nodes or self.nodes
        wait_until(lambda: len({n.getbestblockhash() for n in nodes}) == 1, timeout=timeout)

    def sync_wallets(self, nodes=None, timeout=60):
        """sync_blocks, then waits until each node's wallet has taken in the
        blocks up to its node's tip. The node's tip moves before its wallet
        hears of the new block, so a wallet read right after a block may miss
        it; getwalletinfo answers only once the wallet's last processed block
        is the tip (or its notifications have all been delivered)."""
        nodes = nodes or self.nodes
        self.sync_blocks(nodes, timeout=timeout)
        for node in nodes:
            node.getwalletinfo()

    def sync_mempools(self, nodes=None, timeout=60):
        nodes = nodes or self.nodes
        wait_until(lambda: all(sorted(n.getrawmempool()) == sorted(nodes[0].getrawmempool()) for n in nodes),
                   timeout=timeout)

    # --- the run ---

    def main(self):
        base = os.environ.get("YELT_TEST_TMP") or tempfile.gettempdir()
        os.makedirs(base, exist_ok=True)
        self.tmpdir = tempfile.mkdtemp(prefix="run-", dir=base)
        self.set_test_params()
        if self.cheap_pow:
            os.environ["YELT_TEST_CHEAP_POW"] = "1"
        extra = self.extra_args or [[] for _ in range(self.num_nodes)]
        for i in range(self.num_nodes):
            self.nodes.append(TestNode(i, self.tmpdir, extra[i] if i < len(extra) else []))
        code = 0
        try:
            self.setup_nodes()
            self.run_test()
        except SkipTest as e:
            sys.stderr.write("skipped: %s\n" % e)
            code = SKIP
        except Exception:
            traceback.print_exc()
            code = 1
        finally:
            for node in self.nodes:
                try:
                    if node.running():
                        node.stop(timeout=60)
                except Exception as e:
                    # The first line: the run's report follows below in full.
                    sys.stderr.write("tear-down of node %d: %s\n" % (node.index, (str(e).splitlines() or [""])[0]))
                    node.kill()
                    if code in (0, SKIP):
                        code = 1
            while self._mounts:
                subprocess.run(["umount", "-l", self._mounts.pop()])
        # A node that ended badly fails the test however the test went: a
        # sanitizer's report or an exit code nobody declared, in any run.
        failed_runs = [(node, run) for node in self.nodes for run in node.problem_runs()]
        for node, run in failed_runs:
            sys.stderr.write("node %d, run %d: %s\n" % (node.index, run.number, run.problem()))
        if failed_runs and code in (0, SKIP):
            code = 1
        if code == 1:
            for node in self.nodes:
                sys.stderr.write("---- node %d debug.log (tail) ----\n" % node.index)
                sys.stderr.write("\n".join(node.debug_log().splitlines()[-60:]) + "\n")
                for run in node.runs[:-1]:
                    if run.problem() is not None:
                        sys.stderr.write("---- node %d stderr of run %d ----\n%s\n" %
                                         (node.index, run.number, run.stderr))
                sys.stderr.write("---- node %d stderr ----\n%s\n" % (node.index, node.stderr_text()))
        elif code == 0:
            shutil.rmtree(self.tmpdir, ignore_errors=True)
        sys.exit(code)

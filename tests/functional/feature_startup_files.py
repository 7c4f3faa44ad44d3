#!/usr/bin/env python3
"""The node's files at start-up: a data directory the node may not make
(-datadir's network folder or the default one) ends start-up with "Cannot
create data directory", its reason in the node's own words, and a network
folder that takes no lock file with the system's reason, each with exit
code 1 (never an abort, never "probably already running"); what the node creates is private to its user
unless -sysperms is given; the ready line names the network, the RPC address,
the cookie and the data directory."""

import os
import re
import shutil
import stat
import tempfile

from test_framework.framework import FunctionalTest
from test_framework.node import copies_for_other_user
from test_framework.util import assert_equal


def as_other_user():
    """Root may write anywhere: as root, the node runs as nobody instead."""
    if os.geteuid() != 0:
        return []
    return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


class StartupFilesTest(FunctionalTest):
    def setup_nodes(self):
        pass

    def start_in(self, datadir=None, home=None):
        """Runs the node in datadir (or the default one below home) until it
        exits, as it must, with 1; its standard error."""
        node = self.nodes[0]
        args = [a for a in node.base_args() if not a.startswith("-datadir=")]
        if datadir is not None:
            args.insert(0, "-datadir=" + datadir)
        env = dict(self.env)
        if home is not None:
            env["HOME"] = home
        return node.run_once(args, expect_code=1, env=env, prefix=as_other_user(), timeout=60,
                             program=self.program)[1]

    def refused_directories(self):
        # In /tmp itself, not under TMPDIR, which may be a folder of root's
        # alone: nobody must reach the program's copy and the folders.
        top = tempfile.mkdtemp(prefix="yelt-refused-", dir="/tmp")
        try:
            os.chmod(top, 0o755)
            self.program, self.env = None, dict(os.environ)
            if as_other_user():
                # The checkout may lie in a folder of root's alone.
                self.program, self.env = copies_for_other_user(os.path.join(top, "program"))
            # The data directory exists but the network's directory cannot be made in it.
            base = os.path.join(top, "base")
            os.mkdir(base)
            os.chmod(base, 0o555)
            err = self.start_in(base)
            assert "Error: Cannot create data directory %s: permission denied\n" % os.path.join(base, "regtest") in err, err
            assert "EXCEPTION" not in err, err

            # The default data directory, in a home folder the node may not
            # write: the same text, the reason in the node's words too.
            home = os.path.join(top, "home")
            os.mkdir(home)
            os.chmod(home, 0o555)
            err = self.start_in(home=home)
            assert "Error: Cannot create data directory %s: permission denied\n" % os.path.join(home, ".yeltcoin") in err, err
            assert "Permission denied" not in err, err

            # The network's directory exists but takes no lock file.
            net = os.path.join(top, "net")
            os.makedirs(os.path.join(net, "regtest"))
            os.chmod(os.path.join(net, "regtest"), 0o555)
            err = self.start_in(net)
            assert "Permission denied" in err, err
            assert "probably already running" not in err, err
        finally:
            for root, dirs, _ in os.walk(top):
                for d in dirs:
                    os.chmod(os.path.join(root, d), 0o755)
            shutil.rmtree(top, ignore_errors=True)

    def modes(self, top):
        found = {}
        for root, dirs, files in os.walk(top):
            for name in dirs + files:
                path = os.path.join(root, name)
                if os.path.basename(path) in ("stdout.txt", "stderr.txt"):
                    continue  # made by this test, not by the node
                found[os.path.relpath(path, top)] = stat.S_IMODE(os.lstat(path).st_mode)
        return found

    def run_test(self):
        self.refused_directories()

        node = self.nodes[0]
        old_mask = os.umask(0o022)
        try:
            node.start([])
            node.wait_for_rpc()
            assert_equal(node.stop(), 0)
            net = os.path.join(node.datadir, "regtest")
            modes = self.modes(net)
            modes["."] = stat.S_IMODE(os.stat(net).st_mode)
            for name in ("debug.log", "blocks", "chainstate", "peers.dat"):
                assert name in modes, (name, sorted(modes))
            shared = {name: oct(mode) for name, mode in modes.items() if mode & 0o077}
            assert not shared, shared

            # The ready line, once the node runs.
            ready = [line for line in node.stdout_text().splitlines() if line.startswith("Yeltcoin node ready:")]
            assert_equal(len(ready), 1)
            match = re.fullmatch(r"Yeltcoin node ready: network regtest, RPC (.+), cookie (.+), data directory (.+)",
                                 ready[0])
            assert match, ready[0]
            assert "127.0.0.1:%d" % node.rpc_port in match.group(1).split(" "), ready[0]
            assert_equal(match.group(2), os.path.join(net, ".cookie"))
            assert_equal(match.group(3), net)

            # -sysperms keeps the mask the node was started with; a node
            # with its wallet refuses it, so this one runs without.
            os.remove(os.path.join(net, "debug.log"))
            node.start(["-sysperms", "-disablewallet"])
            node.wait_for_rpc()
            assert_equal(node.stop(), 0)
            assert_equal(stat.S_IMODE(os.stat(os.path.join(net, "debug.log")).st_mode), 0o644)
        finally:
            os.umask(old_mask)


if __name__ == "__main__":
    StartupFilesTest().main()

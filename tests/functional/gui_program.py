#!/usr/bin/env python3
"""The desktop program as a whole: yeltcoin-qt on regtest, offscreen, with a
temporary data directory and its own settings folder, answers RPC and stops
in order with exit code 0, on SIGTERM and on the stop command, with its
wallet loaded (and shown) and without one under -disablewallet."""

import os
import signal
import subprocess

from test_framework.framework import FunctionalTest
from test_framework.node import TestNode
from test_framework.util import assert_equal, short_socket_dir


class DesktopNode(TestNode):
    """A test node run by the desktop program instead of the test node."""

    def start(self, extra_args=None, stdout=None, stderr=None):
        program = os.environ["YELT_QT_PROGRAM"]
        home = os.path.join(self.datadir, "home")
        # Every run of this node, and a second instance handing it URIs,
        # find its local socket in the same folder.
        if self.__dict__.get("runtime_dir") is None:  # unknown names are RPC calls
            self.runtime_dir = short_socket_dir()
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home,
                   XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=self.runtime_dir)
        args = [program] + self.base_args() + (self.extra_args if extra_args is None else list(extra_args))
        self._stdout = open(self.stdout_path, "w")
        self._stderr = open(self.stderr_path, "w")
        self.process = subprocess.Popen(args, stdout=self._stdout, stderr=self._stderr, env=env)
        return self.process


class DesktopProgramTest(FunctionalTest):
    def setup_nodes(self):
        if not os.environ.get("YELT_QT_PROGRAM"):
            self.skip("YELT_QT_PROGRAM is not set (no desktop program in this build)")
        self.nodes = [DesktopNode(0, self.tmpdir)]

    def run_test(self):
        node = self.nodes[0]
        for stop in ("SIGTERM", "stop command"):
            node.start()
            node.wait_for_rpc()
            assert_equal(node.getblockcount(), 0)
            assert "uptime" in node.help()
            # The program carries the node's wallet, shown in its window.
            assert_equal(node.rpc("getwalletinfo")["walletname"], "wallet.dat")
            if stop == "SIGTERM":
                node.send_signal(signal.SIGTERM)
            else:
                node.rpc("stop")
            assert_equal(node.wait_for_exit(120), 0)
            log = node.debug_log()
            assert log.rstrip().endswith("Shutdown: done"), log[-2000:]
            assert 'GUI: Platform customization: "windows"' in log

        node.start(node.extra_args + ["-disablewallet"])
        node.wait_for_rpc()
        assert "getwalletinfo" not in node.help()
        node.rpc("stop")
        assert_equal(node.wait_for_exit(120), 0)


if __name__ == "__main__":
    DesktopProgramTest().main()

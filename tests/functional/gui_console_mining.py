#!/usr/bin/env python3
"""The desktop program under Xvfb, driven through its own windows: 200
blocks are mined by a line typed into the debug window's console, a second
node connects and syncs them, and the status bar and the debug window then
show the height and the peer. The program runs under the desktop test
driver, which types the line and reports what the windows show. Both nodes
use the tests' cheap proof of work, so mining takes seconds."""

import os
import shutil
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from test_framework.framework import FunctionalTest  # noqa: E402
from test_framework.node import TestNode  # noqa: E402
from test_framework.p2p_messages import p2sh_true_address  # noqa: E402
from test_framework.util import AssertionFailed, assert_equal, short_socket_dir, wait_until  # noqa: E402

BLOCKS = 200


class DriverNode(TestNode):
    """A node run by the desktop program under the test driver, on Xvfb."""

    console = ""

    def start(self, extra_args=None, stdout=None, stderr=None):
        home = os.path.join(self.datadir, "home")
        if self.__dict__.get("runtime_dir") is None:  # unknown names are RPC calls
            self.runtime_dir = short_socket_dir()
        runtime = self.runtime_dir
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_RUNTIME_DIR=runtime, YELT_DRIVER_CONSOLE=self.console, YELT_DRIVER_STATE_MS="250")
        args = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", os.environ["YELT_QT_DRIVER"]]
        args += self.base_args() + (self.extra_args if extra_args is None else list(extra_args))
        self._stdout = open(self.stdout_path, "w")
        self._stderr = open(self.stderr_path, "w")
        # A session of its own, so that a kill reaches Xvfb and the program.
        self.process = subprocess.Popen(args, stdout=self._stdout, stderr=self._stderr, env=env,
                                        start_new_session=True)
        return self.process

    def kill(self):
        if self.running():
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()

    def lines(self, prefix):
        return [line[len(prefix):] for line in self.stdout_text().splitlines() if line.startswith(prefix)]

    def last_state(self):
        states = self.lines("state ")
        if not states:
            return {}
        fields = {}
        # "key=value" pairs; the values may hold blanks, the keys do not.
        text = states[-1]
        keys = ["blocks", "connections", "peers", "peer", "tip", "net"]
        for i, key in enumerate(keys):
            start = text.index(key + "=") + len(key) + 1
            end = text.index(" " + keys[i + 1] + "=", start) if i + 1 < len(keys) else len(text)
            fields[key] = text[start:end]
        return fields


class GuiConsoleMiningTest(FunctionalTest):
    cheap_pow = True

    num_nodes = 2

    def setup_nodes(self):
        if not os.environ.get("YELT_QT_DRIVER"):
            self.skip("YELT_QT_DRIVER is not set (no desktop test driver in this build)")
        if not shutil.which("xvfb-run"):
            self.skip("xvfb-run is not installed")
        gui = DriverNode(0, self.tmpdir)
        gui.console = "generatetoaddress %d %s" % (BLOCKS, p2sh_true_address())
        self.nodes[0] = gui
        for node in self.nodes:
            node.start()
        for node in self.nodes:
            node.wait_for_rpc(timeout=120)

    def run_test(self):
        gui, other = self.nodes

        # The console's line mined the blocks; its answer lists them.
        wait_until(lambda: gui.lines("console reply="), timeout=600)
        assert_equal(gui.lines("console request="), ["generatetoaddress %d %s" % (BLOCKS, p2sh_true_address())])
        reply = gui.lines("console reply=")[0]
        assert reply.startswith("[\\n  \""), reply
        assert_equal(reply.count("\\n  \""), BLOCKS)
        assert_equal(gui.getblockcount(), BLOCKS)

        # The second node connects and takes the chain.
        other.addnode("127.0.0.1:%d" % gui.p2p_port, "onetry")
        self.sync_blocks(timeout=120)

        def shows_height_and_peer():
            state = gui.last_state()
            return (state.get("blocks") == str(BLOCKS) and state.get("peers") == "1"
                    and state.get("connections", "").startswith("1 (In: 1 / Out: 0)")
                    and ("Processed %d block(s) of transaction history." % BLOCKS) in state.get("tip", ""))

        try:
            wait_until(shows_height_and_peer, timeout=60)
        except AssertionFailed:
            raise AssertionFailed("the windows show %r" % gui.last_state())
        state = gui.last_state()
        assert state["peer"].startswith("127.0.0.1:"), state
        assert "Up to date" in state["tip"], state
        assert state["net"].startswith("<nobr>1 active connection(s) to Yeltcoin network."), state

        assert_equal(gui.stop(timeout=120), 0)


if __name__ == "__main__":
    GuiConsoleMiningTest().main()

#!/usr/bin/env python3
"""The desktop program where the environment names a locale the system has
not generated, as a remote login passes the client's on: with LANG, LC_ALL
or LC_NUMERIC so set, yeltcoin-qt under the desktop test driver (offscreen)
shows its version window for -version and ends with exit code 0 once it is
closed, and starts, answers RPC and stops with exit code 0. The test node
does the same for -version and a start."""

import locale
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from test_framework.framework import FunctionalTest  # noqa: E402
from test_framework.gui import GuiNode  # noqa: E402
from test_framework.node import TestNode  # noqa: E402
from test_framework.util import assert_equal  # noqa: E402

UNKNOWN = "xx_YY.UTF-8"
LOCALE_VARIABLES = [name for name in os.environ if name == "LANG" or name == "LANGUAGE" or name.startswith("LC_")]


class UnknownLocale:
    """os.environ with only variable naming UNKNOWN among the locale
    variables, for the programs the test starts meanwhile."""

    def __init__(self, variable):
        self.variable = variable
        self.saved = {}

    def __enter__(self):
        for name in LOCALE_VARIABLES + [self.variable]:
            if name in os.environ:
                self.saved[name] = os.environ.pop(name)
        os.environ[self.variable] = UNKNOWN
        return self

    def __exit__(self, *exc):
        os.environ.pop(self.variable, None)
        os.environ.update(self.saved)
        return False


class GuiUnknownLocaleTest(FunctionalTest):
    num_nodes = 2

    def setup_nodes(self):
        if not os.environ.get("YELT_QT_DRIVER"):
            self.skip("YELT_QT_DRIVER is not set (no desktop test driver in this build)")
        self.nodes = [GuiNode(0, self.tmpdir), TestNode(1, self.tmpdir)]

    def run_test(self):
        # The case the test means: the system cannot make that locale.
        try:
            locale.setlocale(locale.LC_ALL, UNKNOWN)
            self.skip("the system has the locale %s" % UNKNOWN)
        except locale.Error:
            pass
        finally:
            locale.setlocale(locale.LC_ALL, "C")
        gui, node = self.nodes
        for variable in ("LANG", "LC_ALL", "LC_NUMERIC"):
            with UnknownLocale(variable):
                gui.start(gui.extra_args + ["-version"])
                box = gui.wait_modal("HelpMessageDialog", timeout=120)
                assert box["title"].startswith("About "), box
                gui.press_button("HelpMessageDialog", "OK")
                assert_equal(gui.wait_for_exit(120), 0)

                gui.start()
                gui.wait_for_rpc(timeout=120)
                assert_equal(gui.rpc("getblockcount"), 0)
                gui.rpc("stop")
                assert_equal(gui.wait_for_exit(120), 0)

                out, _ = node.run_once(["-version"])
                assert "version" in out, out
                node.start()
                node.wait_for_rpc()
                assert_equal(node.getblockcount(), 0)
                assert_equal(node.stop(), 0)


if __name__ == "__main__":
    GuiUnknownLocaleTest().main()

#!/usr/bin/env python3
"""The desktop program's start-up boxes as a user reads them: yeltcoin-qt
under the desktop test driver (offscreen) refuses a -wallet name of 245
characters, and in German (-lang=de) the name w.dat.rewrite, refuses a deep
-datadir that does not exist, and warns of a -debug category with a long
name. The boxes the program shows before the node starts are German too
under -lang=de, or with German as the saved language: a -datadir that does
not exist, a configuration file with a line "[broken" or "=x" (the parser's
reason German too, naming the file and the line), and two networks at once, and the node's refusal of a network
folder that a file stands in the way of, its reason German too. Without
-datadir, the program's refusal of a default data directory that a file
stands in the way of is German with its reason, and in a home folder the
program may not write (as nobody, when the test runs as root) the chooser's
refusal of the default folder is German, with no "Permission denied". In
each box every line fits the box, the lines together are the whole message
(the name included), no line ends on the hyphen that opens an option name
("-wallet"), and the box holds the message as it is. After a refusal the
program ends with exit code 1 (0 when the user leaves the chooser); after
the warning it starts and stops over RPC with exit code 0."""

import os
import re
import shlex
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from test_framework.framework import FunctionalTest  # noqa: E402
from test_framework.gui import GuiNode, target  # noqa: E402
from test_framework.node import copies_for_other_user  # noqa: E402
from test_framework.util import AssertionFailed, assert_equal  # noqa: E402

# Five characters more than a wallet file name may have (240), and no
# space, so no line can break it between words.
LONG_NAME = ("walletfile" * 25)[:245]
LONG_CATEGORY = "category" * 25

# (arguments, box title, the exact message)
BOXES = [
    (["-wallet=" + LONG_NAME], "Yeltcoin - Error",
     "Error loading wallet %s. -wallet filename must be at most 240 characters long, so that the files the "
     "wallet makes beside it fit the file system." % LONG_NAME),
    (["-lang=de", "-wallet=w.dat.rewrite"], "Yeltcoin - Fehler",
     "Fehler beim Laden der Wallet w.dat.rewrite. Der Dateiname von -wallet darf nicht auf \u201e.rewrite\u201c "
     "enden, wie es die tempor\u00e4ren Dateien der Wallet tun."),
    (["-lang=de", "-wallet=" + LONG_NAME], "Yeltcoin - Fehler",
     "Fehler beim Laden der Wallet %s. Der Dateiname von -wallet darf h\u00f6chstens 240 Zeichen lang sein, damit "
     "die Dateien, die die Wallet daneben anlegt, in das Dateisystem passen." % LONG_NAME),
]
WARNING = (["-debug=" + LONG_CATEGORY], "Yeltcoin - Warning",
           "Unsupported logging category -debug=%s." % LONG_CATEGORY)

MISSING_DE = "Fehler: Angegebenes Datenverzeichnis \"%s\" existiert nicht."

IN_THE_WAY_DE = ("Fehler: Das Datenverzeichnis %s kann nicht angelegt werden: eine Datei, die kein Verzeichnis "
                 "ist, steht im Weg")
NOT_CREATED_DE = "Fehler: Angegebenes Datenverzeichnis \"%s\" kann nicht angelegt werden."


def as_other_user():
    """Root may write anywhere: as root, the program runs as nobody instead."""
    if os.geteuid() != 0:
        return []
    return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


class DefaultDirectoryGui(GuiNode):
    """The program without -datadir: its data directory is the default one
    in its home folder. program, when set, is run instead of the driver."""

    program = None

    def base_args(self):
        return [a for a in super().base_args() if not a.startswith("-datadir=")]

    def start(self, extra_args=None, stdout=None, stderr=None):
        driver = os.environ["YELT_QT_DRIVER"]
        os.environ["YELT_QT_DRIVER"] = self.program or driver
        try:
            return super().start(extra_args, stdout, stderr)
        finally:
            os.environ["YELT_QT_DRIVER"] = driver


def driver_as_other_user(folder):
    """A script in folder that runs a copy of the driver as nobody, the
    sanitizers' options naming copies nobody can read (root: the checkout
    may lie in a folder of root's alone)."""
    driver, env = copies_for_other_user(folder, program=os.environ["YELT_QT_DRIVER"])
    lines = ["#!/bin/sh"]
    lines += ["export %s=%s" % (k, shlex.quote(v)) for k, v in sorted(env.items()) if os.environ.get(k) != v]
    lines.append("exec %s %s \"$@\"" % (" ".join(as_other_user()), shlex.quote(driver)))
    script = os.path.join(folder, "driver-as-other-user")
    with open(script, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    os.chmod(script, 0o755)
    return script


# A line that ends on the hyphens at the start of a word, before the line
# that goes on with the word: an option name cut.
CUT_OPTION = re.compile(r"(^|[^\w-])-+$")


class GuiStartupBoxesTest(FunctionalTest):
    def setup_nodes(self):
        if not os.environ.get("YELT_QT_DRIVER"):
            self.skip("YELT_QT_DRIVER is not set (no desktop test driver in this build)")
        self.nodes[0] = GuiNode(0, self.tmpdir)

    def read_box(self, title, text, gui=None):
        """Waits for the box, checks how it lays out its text, and answers it.
        text is the message, or a pattern for one that holds a third
        party's words."""
        gui = gui or self.nodes[0]
        box = gui.wait_modal("QMessageBox", title, timeout=120)
        if isinstance(text, re.Pattern):
            assert text.fullmatch(box["text"]), "the box says %r" % box["text"]
            text = box["text"]
        assert_equal(box["text"], text)
        shown = gui.command("lines", target=target(window="QMessageBox", cls="QLabel", text=text))
        lines = [line["text"] for line in shown["lines"]]
        report = "the box shows %r in %d px" % (lines, shown["width"])
        assert_equal("".join(lines).replace("\n", ""), text.replace("\n", ""), report)
        for line in shown["lines"]:
            if line["width"] > shown["width"]:
                raise AssertionFailed("the line %r is %.1f px wide, more than the box's %d px: %s" %
                                      (line["text"], line["width"], shown["width"], report))
        assert shown["right"] <= shown["window"], "the text area passes the box's edge: %r" % shown
        for line, after in zip(lines, lines[1:]):
            if CUT_OPTION.search(line) and re.match(r"\w", after):
                raise AssertionFailed("the line %r ends inside an option name: %s" % (line, report))
        gui.press_button("QMessageBox", "OK")

    def german_entry_boxes(self, missing):
        """The refusals before the node starts, under -lang=de."""
        def conf(name, text):
            path = os.path.join(self.tmpdir, name)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            return path
        # The parser's reason in German too, naming the file and the line,
        # the line as it stands: one it reads as no setting, and one whose
        # name is empty, after comments and blank lines, and as the last
        # line without its line end.
        lines = [("broken.conf", "server=1\n[broken\n", 2, "[broken"),
                 ("no-name.conf", "=x\n", 1, "=x"),
                 ("no-name-later.conf", "# the user's\n\nserver=1\r\n  = x  ", 4, "= x")]
        parser = []
        for name, text, number, line in lines:
            path = conf(name, text)
            parser.append((["-lang=de", "-conf=" + path], "Yeltcoin Core",
                           "Fehler: Konfigurationsdatei kann nicht gelesen werden: die Konfigurationsdatei %s "
                           "enth\u00e4lt eine ung\u00fcltige Zeile %d: '%s'. Nur Schl\u00fcssel=Wert-Syntax "
                           "verwenden." % (path, number, line)))
        return [
            (["-lang=de", "-datadir=" + missing], "Yeltcoin Core", MISSING_DE % missing),
        ] + parser + [
            (["-lang=de", "-testyelt"], "Yeltcoin Core",
             "Fehler: Ung\u00fcltige Kombination von -regtest und -testyelt."),
        ]

    def german_data_directory_box(self):
        """The node's own refusal of a network folder that a file stands in
        the way of, under -lang=de: German, the system's reason too."""
        blocked = os.path.join(self.tmpdir, "blocked")
        os.makedirs(blocked)
        with open(os.path.join(blocked, "regtest"), "w", encoding="utf-8") as f:
            f.write("not a folder\n")
        return (["-lang=de", "-datadir=" + blocked], "Yeltcoin - Fehler",
                "Das Datenverzeichnis %s kann nicht angelegt werden: eine Datei, die kein Verzeichnis ist, steht "
                "im Weg" % os.path.join(blocked, "regtest"))

    def german_default_directory_boxes(self):
        """No -datadir, under -lang=de: the program's refusal of a default
        data directory that a file stands in the way of, German with its
        reason; in a home folder the program may not write, the chooser
        comes first and its refusal of the default folder is German too,
        never with the system's "Permission denied"."""
        # In /tmp itself: nobody must reach the program's copy and the home.
        top = tempfile.mkdtemp(prefix="yelt-home-", dir="/tmp")
        try:
            os.chmod(top, 0o755)
            gui = DefaultDirectoryGui(len(self.nodes), top)
            self.nodes.append(gui)
            home = os.path.join(gui.datadir, "home")
            os.makedirs(home)
            default = os.path.join(home, ".yeltcoin")
            with open(default, "w", encoding="utf-8") as f:
                f.write("not a folder\n")
            gui.start(["-lang=de"])
            gui.expect_exit(1)
            self.read_box("Yeltcoin Core", IN_THE_WAY_DE % default, gui)
            assert_equal(gui.wait_for_exit(120), 1)

            os.remove(default)
            shutil.rmtree(os.path.join(home, "config"), ignore_errors=True)
            os.chmod(home, 0o555)
            if as_other_user():
                gui.program = driver_as_other_user(os.path.join(top, "program"))
            gui.start(["-lang=de"])
            gui.wait_modal("Intro", "Willkommen", timeout=120)
            gui.press_button("Intro", "OK")
            # The exact text: German, and no reason of the system's.
            self.read_box("Yeltcoin Core", NOT_CREATED_DE % default, gui)
            # The chooser again, until the user gives up.
            gui.wait_modal("Intro", "Willkommen", timeout=120)
            gui.press_button("Intro", "Abbrechen")
            assert_equal(gui.wait_for_exit(120), 0)
            assert not os.path.exists(default)
        finally:
            for root, dirs, _ in os.walk(top):
                for d in dirs:
                    os.chmod(os.path.join(root, d), 0o755)
            shutil.rmtree(top, ignore_errors=True)

    def run_test(self):
        gui = self.nodes[0]
        # The program's own refusal before the node starts, of a deep folder.
        missing = os.path.join(self.tmpdir, *["a-long-folder-name-%02d" % i for i in range(12)])
        entry = (["-datadir=" + missing], "Yeltcoin Core",
                 "Error: Specified data directory \"%s\" does not exist." % missing)
        for args, title, text in BOXES + [entry] + self.german_entry_boxes(missing) + [self.german_data_directory_box()]:
            gui.start(gui.extra_args + args)
            gui.expect_exit(1)
            self.read_box(title, text)
            assert_equal(gui.wait_for_exit(120), 1)
        self.german_default_directory_boxes()

        # German as the language saved in the settings, with no -lang.
        settings = os.path.join(gui.datadir, "home", "config", "Yeltcoin")
        os.makedirs(settings, exist_ok=True)
        saved = os.path.join(settings, "Yeltcoin-Qt.conf")
        with open(saved, "w", encoding="utf-8") as f:
            f.write("[General]\nlanguage=de\n")
        gui.start(gui.extra_args + ["-datadir=" + missing])
        gui.expect_exit(1)
        self.read_box("Yeltcoin Core", MISSING_DE % missing)
        assert_equal(gui.wait_for_exit(120), 1)
        os.remove(saved)

        args, title, text = WARNING
        gui.start(gui.extra_args + args)
        self.read_box(title, text)
        gui.wait_for_rpc(timeout=120)
        gui.rpc("stop")
        assert_equal(gui.wait_for_exit(120), 0)


if __name__ == "__main__":
    GuiStartupBoxesTest().main()

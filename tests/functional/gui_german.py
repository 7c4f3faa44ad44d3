#!/usr/bin/env python3
"""The desktop program in German, as a German user meets it: yeltcoin-qt
with -lang=de on regtest under the desktop test driver (offscreen). The
node's start-up texts come out German (the splash screen's messages, which
the program also writes to its log), the three key-value pages show their
labels, buttons, tabs and columns in German, the command-line options
window shows the node's and the wallet's option texts in German, and Qt's
own standard buttons in the program's dialogs say "Abbrechen" (Qt's
translations, which scripts/install-deps.sh installs). Then the program
stops over RPC with exit code 0."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from test_framework.framework import FunctionalTest  # noqa: E402
from test_framework.gui import GuiNode  # noqa: E402
from test_framework.util import assert_equal  # noqa: E402

MAIN = "CorvynGUI"

# The start-up steps' texts of a fresh regtest node as the node passes them,
# and what the user reads.
START_UP = [
    ("Verifying wallet(s)...", "Prüfe Wallet(s)..."),
    ("Loading block index...", "Lade Blockindex..."),
    ("Loading wallet...", "Lade Wallet..."),
    ("Loading P2P addresses...", "Lade P2P-Adressen..."),
    ("Loading banlist...", "Lade Sperrliste..."),
    ("Starting network threads...", "Starte Netzwerk-Threads..."),
    ("Done loading", "Laden abgeschlossen"),
]

# Each key-value page: its page button, the texts it shows (push buttons and
# labels, without their "&"), its tabs and the columns of its table.
PAGES = [
    ("Y.ELT", ["Mit diesem Formular führen Sie YELT-Vorgänge aus.", "YELT-ID:"],
     ["Anzeigen", "YELT anlegen", "Meine YELTs", "YELT-Liste", "Entfernen", "Knoten hinzufügen"],
     "YELT", ["Datum", "Adresse", "Virtuelle IP", "Block"]),
    ("Overlay Cloud(OVC)", ["Mit diesem Formular führen Sie OVC-Vorgänge aus."],
     ["Anzeigen", "OVC anlegen", "Meine OVCs", "OVC-Liste", "Entfernen", "Ressource hinzufügen"],
     "OVC", ["Datum", "Adresse", "Rendezvous-Adresse", "Block"]),
    ("Overlay Relay(OVR)", ["Mit diesem Formular führen Sie OVR-Vorgänge aus."],
     ["Anzeigen", "OVR anlegen", "Meine OVRs", "OVR-Liste", "Entfernen", "Ressource hinzufügen"],
     None, ["Datum", "Adresse", "Rendezvous-Adresse", "Block"]),
]


class GuiGermanTest(FunctionalTest):
    def setup_nodes(self):
        if not os.environ.get("YELT_QT_DRIVER"):
            self.skip("YELT_QT_DRIVER is not set (no desktop test driver in this build)")
        self.nodes[0] = GuiNode(0, self.tmpdir, ["-lang=de"])
        gui = self.nodes[0]
        gui.start()
        gui.wait_for_rpc(timeout=120)
        gui.wait_for(lambda: gui.enabled(window=MAIN, cls="QToolButton", text="Empfangen"), "the wallet pages", 120)
        # The chain is not up to date: the sync overlay covers the pages until the user hides it.
        if gui.shows(window=MAIN, cls="QPushButton", text="Ausblenden"):
            gui.click(window=MAIN, cls="QPushButton", text="Ausblenden")

    def start_up_texts(self):
        gui = self.nodes[0]
        with open(os.path.join(gui.datadir, "regtest", "debug.log"), "rb") as f:
            shown = [line.split("init message: ", 1)[1] for line in f.read().decode("utf-8").splitlines()
                     if "init message: " in line]
        for english, german in START_UP:
            assert german in shown, "the start-up text %r is not shown as %r: %r" % (english, german, shown)
            assert english not in shown, "the start-up text %r is shown in English: %r" % (english, shown)

    def key_value_pages(self):
        gui = self.nodes[0]
        for button, labels, buttons, tab, columns in PAGES:
            gui.click(window=MAIN, cls="QToolButton", text=button)
            gui.wait_for(lambda: gui.read(window=MAIN, cls="QToolButton", text=button)["checked"], "the %s page" % button)
            for text in labels:
                gui.wait_shown(window=MAIN, cls="QLabel", text=text)
            for text in buttons:
                assert gui.shows(window=MAIN, cls="QPushButton", text=text), "%s: no button %r" % (button, text)
            if tab is not None:
                assert_equal(gui.text(window=MAIN, cls="QTabWidget"), tab)
            assert_equal(gui.rows(window=MAIN, name="yeltView")["columns"], columns)

    def qt_standard_buttons(self):
        gui = self.nodes[0]
        gui.click(window=MAIN, cls="QToolButton", text="Y.ELT")
        gui.click(window=MAIN, cls="QPushButton", text="YELT anlegen")
        dialog = "YeltNewNamespaceDialog"
        gui.wait_shown(window=dialog, cls="QLabel", text="Name:")
        # Qt's own Save and Cancel, beside the program's label.
        if not gui.shows(window=dialog, cls="QPushButton", text="Abbrechen"):
            raise AssertionError("Qt's standard buttons are not German (is qttranslations5-l10n installed?): "
                                 "Cancel %r" % gui.find(window=dialog, cls="QPushButton", text="Cancel"))
        save = gui.find(window=dialog, cls="QPushButton", text="Speichern")
        assert save["found"] and not save["enabled"], save
        gui.click(window=dialog, cls="QPushButton", text="Abbrechen")
        self.wait_closed(dialog)

    def command_line_options(self):
        gui = self.nodes[0]
        gui.menu("Hilfe", "Kommandozeilenoptionen")
        gui.wait_shown(window="HelpMessageDialog", name="helpMessage")
        assert_equal(gui.read(window="HelpMessageDialog", name="helpMessage")["title"], "Kommandozeilenoptionen")
        text = gui.text(window="HelpMessageDialog", name="helpMessage")
        for german in ("Benutzung:", "Optionen:", "Diese Hilfe anzeigen und beenden", "Verbindungsoptionen:",
                       "Wallet-Optionen:", "Optionen der Benutzeroberfläche:", "(Standard: "):
            assert german in text, "the help has no %r" % german
        for english in ("Print this help message and exit", "Connection options:", "Wallet options:",
                        "(default: "):
            assert english not in text, "the help shows %r in English" % english
        gui.click(window="HelpMessageDialog", cls="QPushButton", text="OK")
        self.wait_closed("HelpMessageDialog")

    def wait_closed(self, name):
        gui = self.nodes[0]
        gui.wait_for(lambda: not any(w["name"] == name for w in gui.command("windows")["windows"]),
                     "the window %s to close" % name)

    def run_test(self):
        self.start_up_texts()
        self.key_value_pages()
        self.qt_standard_buttons()
        self.command_line_options()
        gui = self.nodes[0]
        gui.rpc("stop")
        assert_equal(gui.wait_for_exit(120), 0)


if __name__ == "__main__":
    GuiGermanTest().main()

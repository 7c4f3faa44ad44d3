#!/usr/bin/env python3
"""removedamagedkeys typed into the desktop program's debug console, under
the desktop test driver (offscreen). The command stops the node, and the
program used to vanish a moment after its answer without a word. Now it
says, in a box, that it closes now and why, naming the copy of the file
as it was, in the user's language (German with -lang=de), and stays until
the user has read it; once the box is closed the program ends with exit
code 0. When the HD seed was among the removed keys, the box says too that
new keys are made at random and that a new backup is needed. After a
restart the passphrase unlocks the wallet and it makes new addresses."""

import hashlib
import os
import random
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from test_framework.dbpages import ckey_secrets  # noqa: E402
from test_framework.framework import FunctionalTest  # noqa: E402
from test_framework.gui import GuiNode  # noqa: E402
from test_framework.util import assert_equal  # noqa: E402

PASSPHRASE = "right one"
ARGS = ["-keypool=50"]
MAIN = "CorvynGUI"
CONSOLE = "RPCConsole"
# How each language shows the way to the console and the box.
ENGLISH = {
    "args": [], "menu": ("Help", "Debug window"), "tab": "Console", "hide": "Hide", "receive": "Receive",
    "title": "Damaged keys removed",
    "closes": "Yeltcoin Core will close now: the keys that do not decrypt were removed from the wallet file",
    "kept": "The wallet file as it was is kept as %s in the wallet directory.",
    "seed": "The HD seed was among those keys: from the restart on, the wallet makes its new keys at random. "
            "Make a new backup of the wallet after the restart.",
}
GERMAN = {
    "args": ["-lang=de"], "menu": ("Hilfe", "Debug-Fenster"), "tab": "Konsole", "hide": "Ausblenden", "receive": "Empfangen",
    "title": "Beschädigte Schlüssel entfernt",
    "closes": "Yeltcoin Core wird jetzt beendet: Die Schlüssel, die sich nicht entschlüsseln lassen, wurden aus "
              "der Wallet-Datei entfernt",
    "kept": "Die Wallet-Datei, wie sie vorher war, bleibt als %s im Wallet-Verzeichnis erhalten.",
    "seed": "Der HD-Seed war unter diesen Schlüsseln",
}


def key_id_text(pubkey):
    """A key id as the node shows it: the hash160 of the key, bytes reversed."""
    return hashlib.new("ripemd160", hashlib.sha256(pubkey).digest()).digest()[::-1].hex()


class GuiConsoleDamagedKeysTest(FunctionalTest):
    def set_test_params(self):
        self.num_nodes = 1
        self.extra_args = [ARGS]

    def setup_nodes(self):
        if not os.environ.get("YELT_QT_DRIVER"):
            self.skip("YELT_QT_DRIVER is not set (no desktop test driver in this build)")
        super().setup_nodes()

    def damage(self, seed):
        """16 random bytes into the encrypted secret of the seed's key (or
        of another key); the file's backups before that are left alone."""
        path = os.path.join(self.nodes[0].datadir, "regtest", "wallets", "wallet.dat")
        with open(path, "rb") as f:
            data = bytearray(f.read())
        chosen = [(at, key) for at, key in ckey_secrets(bytes(data)) if (key_id_text(key) == self.seed) == seed]
        assert chosen, "no key to damage"
        at, _ = chosen[0]
        rng = random.Random(len(data))
        data[at + 16:at + 32] = bytes(rng.randrange(256) for _ in range(16))
        with open(path, "wb") as f:
            f.write(data)

    def start_program(self, language):
        gui = GuiNode(0, self.tmpdir, ARGS + language["args"])
        self.nodes[0] = gui
        gui.start()
        gui.wait_for_rpc(timeout=120)
        gui.wait_for(lambda: gui.enabled(window=MAIN, cls="QToolButton", text=language["receive"]), "the wallet pages",
                     120)
        if gui.shows(window=MAIN, cls="QPushButton", text=language["hide"]):
            gui.click(window=MAIN, cls="QPushButton", text=language["hide"])
        return gui

    def remove_in_console(self, language, seed):
        wallets = os.path.join(self.nodes[0].datadir, "regtest", "wallets")
        originals = set(os.listdir(wallets))
        gui = self.start_program(language)
        gui.menu(*language["menu"])
        gui.wait_shown(window=CONSOLE, name="tabWidget")
        gui.tab(language["tab"], window=CONSOLE, name="tabWidget")
        gui.wait_shown(window=CONSOLE, name="lineEdit")
        gui.type('removedamagedkeys "%s"' % PASSPHRASE, window=CONSOLE, name="lineEdit")
        gui.key("Return", window=CONSOLE, name="lineEdit")
        box = gui.wait_modal("QMessageBox", language["title"], timeout=120)
        # The node has stopped, and the program waits for the user.
        assert gui.running()
        backups = [name for name in set(os.listdir(wallets)) - originals if re.fullmatch(r"wallet\.dat\.\d+\.bak", name)]
        assert_equal(len(backups), 1)
        text = box["text"]
        assert language["closes"] in text, text
        assert language["kept"] % backups[0] in text, text
        assert (language["seed"] in text) == seed, text
        gui.press_button("QMessageBox", "OK")
        assert_equal(gui.wait_for_exit(120), 0)
        gui.close_input()

    def run_test(self):
        node = self.nodes[0]
        node.encryptwallet(PASSPHRASE)
        assert_equal(node.wait_for_exit(120), 0)
        node.start(ARGS)
        node.wait_for_rpc()
        self.seed = node.getwalletinfo()["hdmasterkeyid"]
        assert_equal(node.stop(), 0)

        self.damage(seed=False)
        self.remove_in_console(GERMAN, seed=False)
        self.damage(seed=True)
        self.remove_in_console(ENGLISH, seed=True)

        gui = self.start_program(ENGLISH)
        gui.walletpassphrase(PASSPHRASE, 60)
        assert "hdmasterkeyid" not in gui.getwalletinfo()
        for _ in range(60):
            gui.getnewaddress()
        gui.rpc("stop")
        assert_equal(gui.wait_for_exit(120), 0)


if __name__ == "__main__":
    GuiConsoleDamagedKeysTest().main()

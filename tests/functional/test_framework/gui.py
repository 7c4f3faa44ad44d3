"""The desktop program as a user meets it: yeltcoin-qt's own entry and pages
(the wallet and its pages installed as yeltcoin-qt installs them) under the
desktop test driver (YELT_QT_DRIVER), offscreen, with the driver's
remote commands on its standard input (tests/qt/shell/driver/remote.h).
Every action is a real mouse or key event on a widget the user can see;
every check reads what a widget shows. Waits are for conditions."""

import json
import os
import subprocess
import time
from decimal import Decimal

from test_framework.node import TestNode
from test_framework.util import AssertionFailed, short_socket_dir, wait_until

THIN_SPACE = "\u2009"


def amount_of(text, unit="YQC"):
    """The number of an amount text as the pages show it ("1 234.50000000
    YQC", thousands grouped with thin spaces), as a Decimal; None when the
    text is no amount in that unit."""
    parts = text.replace(THIN_SPACE, "").replace("\u2248", "").strip().split(" ")
    if len(parts) != 2 or parts[1] != unit:
        return None
    try:
        return Decimal(parts[0])
    except ArithmeticError:
        return None


def number_of(text):
    """The number of an amount cell without its unit ("[+1 234.5]" for an
    unconfirmed one), as a Decimal; None when it is none."""
    try:
        return Decimal(text.strip("[]").replace(THIN_SPACE, "").replace("+", "").strip())
    except ArithmeticError:
        return None


def target(window=None, name=None, text=None, cls=None, index=None):
    spec = {}
    if window is not None:
        spec["window"] = window
    if name is not None:
        spec["name"] = name
    if text is not None:
        spec["text"] = text
    if cls is not None:
        spec["class"] = cls
    if index is not None:
        spec["index"] = index
    return spec


class DriverError(AssertionFailed):
    pass


class GuiNode(TestNode):
    """A node run by the desktop program under the test driver, offscreen,
    its settings in a home folder of its own (kept across restarts)."""

    def __init__(self, index, base_dir, extra_args=None):
        super().__init__(index, base_dir, extra_args)
        self._next_id = 0
        self._read = 0
        self._buffer = ""
        self._replies = {}
        self._lines = []

    def start(self, extra_args=None, stdout=None, stderr=None):
        home = os.path.join(self.datadir, "home")
        if self.__dict__.get("runtime_dir") is None:  # unknown names are RPC calls
            self.runtime_dir = short_socket_dir()
        runtime = self.runtime_dir
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_RUNTIME_DIR=runtime, YELT_DRIVER_REMOTE="stdin", YELT_DRIVER_WALLET="1")
        args = [os.environ["YELT_QT_DRIVER"]] + self.base_args()
        args += self.extra_args if extra_args is None else list(extra_args)
        os.makedirs(self.datadir, exist_ok=True)
        # Each run's output is kept beside the others for a failure's report.
        runs = len([f for f in os.listdir(self.datadir) if f.startswith("stdout")])
        self.stdout_path = os.path.join(self.datadir, "stdout%d.txt" % runs)
        self.stderr_path = os.path.join(self.datadir, "stderr%d.txt" % runs)
        self._stdout = open(self.stdout_path, "w")
        self._stderr = open(self.stderr_path, "w")
        self._read = 0
        self._buffer = ""
        self._replies = {}
        self._lines = []
        self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=self._stdout, stderr=self._stderr,
                                        env=env)
        return self.process

    # --- the driver's output ---

    def _poll_output(self):
        with open(self.stdout_path, encoding="ascii", errors="replace") as f:
            f.seek(self._read)
            chunk = f.read()
            self._read = f.tell()
        self._buffer += chunk
        *complete, self._buffer = self._buffer.split("\n")
        for line in complete:
            self._lines.append(line)
            if line.startswith("reply "):
                reply = json.loads(line[len("reply "):])
                self._replies[reply.get("id")] = reply

    def output_lines(self, prefix=""):
        self._poll_output()
        return [line[len(prefix):] for line in self._lines if line.startswith(prefix)]

    # --- commands ---

    def command(self, what, timeout=60, check=True, **fields):
        """Sends one remote command and returns its reply; a refusal raises
        DriverError unless check is false."""
        if not self.running():
            raise DriverError("the program is not running (exit %r) for %s" % (self.process.poll(), what))
        self._next_id += 1
        ident = self._next_id
        fields.update({"id": ident, "do": what})
        self.process.stdin.write((json.dumps(fields) + "\n").encode("ascii"))
        self.process.stdin.flush()
        deadline = time.monotonic() + timeout
        while True:
            self._poll_output()
            if ident in self._replies:
                reply = self._replies.pop(ident)
                break
            if not self.running():
                raise DriverError("the program ended (exit %r) before answering %s" % (self.process.poll(), fields))
            if time.monotonic() > deadline:
                raise DriverError("no answer to %s within %s s" % (fields, timeout))
            time.sleep(0.02)
        if check and not reply.get("ok"):
            raise DriverError("%s refused: %s" % (what, reply.get("error")))
        return reply

    def act(self, what, timeout=30, **fields):
        """An action on a widget; while another widget covers it there (an
        overlay sliding away), the user waits until it is uncovered."""
        deadline = time.monotonic() + timeout
        while True:
            reply = self.command(what, check=False, **fields)
            if reply.get("ok"):
                return reply
            if "is covered there by" not in reply.get("error", "") or time.monotonic() > deadline:
                raise DriverError("%s refused: %s" % (what, reply.get("error")))
            time.sleep(0.1)

    def find(self, **spec):
        return self.command("find", target=target(**spec))

    def shows(self, **spec):
        return self.find(**spec)["found"]

    def read(self, **spec):
        return self.command("read", target=target(**spec))

    def text(self, **spec):
        return self.read(**spec)["text"]

    def click(self, button=None, double=False, **spec):
        fields = {"target": target(**spec)}
        if button:
            fields["button"] = button
        if double:
            fields["double"] = True
        self.act("click", **fields)

    def type(self, text, replace=False, **spec):
        self.act("type", target=target(**spec), text=text, replace=replace)

    def key(self, keys, **spec):
        fields = {"keys": keys}
        if spec:
            fields["target"] = target(**spec)
        self.command("key", **fields)

    def menu(self, title, entry):
        self.command("menu", path=[title, entry])

    def popup(self, text):
        self.command("popup", text=text)

    def context(self, row=None, column=None, **spec):
        fields = {"target": target(**spec)}
        if row is not None:
            fields["row"] = row
        if column is not None:
            fields["column"] = column
        self.act("context", **fields)

    def row(self, row, column=None, double=False, **spec):
        fields = {"target": target(**spec), "row": row, "double": double}
        if column is not None:
            fields["column"] = column
        self.act("row", **fields)

    def tab(self, text, **spec):
        self.act("tab", target=target(**spec), text=text)

    def rows(self, **spec):
        return self.command("rows", target=target(**spec))

    def modal(self):
        return self.command("modal")

    def clipboard(self):
        return self.command("clipboard")["text"]

    def grab(self, path, **spec):
        return self.command("grab", target=target(**spec), path=path)

    # --- waits ---

    def wait_for(self, predicate, what, timeout=60):
        """Waits for predicate; on a time-out says what was awaited and what
        the program showed."""
        try:
            wait_until(predicate, timeout=timeout, interval=0.1)
        except Exception as e:
            shown = None
            try:
                shown = (self.modal(), self.command("windows"))
            except Exception:
                pass
            raise AssertionFailed("waited %s s for %s (%s); the program shows %r" % (timeout, what, e, shown))

    def wait_shown(self, timeout=60, **spec):
        self.wait_for(lambda: self.shows(**spec), "the widget %r" % spec, timeout)

    def wait_modal(self, cls, title=None, timeout=60):
        """Waits until the active modal window is of class cls (and has that
        title) and returns its description."""
        def is_it():
            m = self.modal()
            return m.get("class") == cls and (title is None or m.get("title") == title)
        self.wait_for(is_it, "the modal %s %r" % (cls, title), timeout)
        return self.modal()

    def wait_no_modal(self, timeout=60):
        self.wait_for(lambda: self.modal().get("class") is None, "no modal window", timeout)

    def wait_text(self, predicate, timeout=60, **spec):
        """Waits until predicate holds for the widget's text; returns it."""
        seen = []

        def check():
            text = self.text(**spec)
            seen[:] = [text]
            return predicate(text)
        try:
            wait_until(check, timeout=timeout, interval=0.1)
        except Exception:
            raise AssertionFailed("the text of %r stayed %r" % (spec, seen))
        return seen[0]

    def enabled(self, **spec):
        found = self.find(**spec)
        return found["found"] and found["count"] == 1 and found["enabled"]

    def click_when_enabled(self, timeout=60, **spec):
        self.wait_for(lambda: self.enabled(**spec), "an enabled %r" % spec, timeout)
        self.click(**spec)

    def press_button(self, window, text, timeout=60):
        """Clicks the push button with that text in that window once the
        user can."""
        self.click_when_enabled(timeout=timeout, window=window, cls="QPushButton", text=text)

    def close_input(self):
        if self.process and self.process.stdin and not self.process.stdin.closed:
            try:
                self.process.stdin.close()
            except OSError:
                pass

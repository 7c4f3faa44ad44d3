#!/usr/bin/env python3
"""Two test processes side by side never get the same block of ports,
whatever their temporary folders and users: a sanitizer run in a private
folder beside a plain one, or a second user's run beside the first. Neither
fails to get its ports.

Each process is a small child that takes a port and holds it until it is
told to end. The children see the same process id, so they look for a block
at the same place first, as two processes whose ids fall on the same block
do. The second user is nobody, which needs root."""

import os
import shutil
import subprocess
import sys

from test_framework.framework import FunctionalTest
from test_framework.util import AssertionFailed, short_socket_dir

CHILD = """\
import os, sys
os.getpid = lambda: 4242
from test_framework.util import free_port
print(free_port(), flush=True)
sys.stdin.read()
"""

# Each case: the first and the second process's (temporary folder, runs as
# nobody).
CASES = [
    ("another temporary folder", ("a", False), ("b", False)),
    ("another user, the same temporary folder", ("a", False), ("a", True)),
    ("another user and temporary folder", ("a", False), ("b", True)),
    ("the other way round", ("a", True), ("b", False)),
]

BLOCK = 40


class HarnessPortBlocksTest(FunctionalTest):
    num_nodes = 0

    def run_test(self):
        if os.geteuid() != 0:
            self.skip("running a process as another user needs root")
        setpriv = shutil.which("setpriv")
        if setpriv is None:
            self.skip("setpriv is missing")
        # A folder both users can reach, read and write, as /tmp is (the
        # test's own folder is the first user's alone).
        shared = short_socket_dir()
        os.chmod(shared, 0o1777)
        script = os.path.join(shared, "child.py")
        with open(script, "w") as f:
            f.write(CHILD)
        os.chmod(script, 0o644)
        here = os.path.dirname(os.path.abspath(__file__))
        # A checkout or an interpreter in a folder of root's alone is out of
        # the other user's reach.
        reach = subprocess.run([setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups", sys.executable,
                                "-c", "import test_framework.util"], env=dict(os.environ, PYTHONPATH=here),
                               cwd=shared, capture_output=True, text=True, timeout=120)
        if reach.returncode != 0:
            self.skip("nobody cannot run the harness here: " + reach.stderr.strip()[-300:])
        self.children = []
        try:
            for name, first, second in CASES:
                a = self.start_child(setpriv, script, here, shared, name, *first)
                b = self.start_child(setpriv, script, here, shared, name, *second)
                port_a, port_b = self.port_of(a, name), self.port_of(b, name)
                assert port_a // BLOCK != port_b // BLOCK, (name, port_a, port_b)
                for child in (a, b):
                    self.end_child(child, name)
        finally:
            for child in self.children:
                if child.poll() is None:
                    child.kill()
                    child.wait()

    def start_child(self, setpriv, script, here, shared, case, folder, as_nobody):
        tmp = os.path.join(shared, "tmp-" + folder)
        if not os.path.isdir(tmp):
            os.makedirs(tmp)
            os.chmod(tmp, 0o1777)
        command = [sys.executable, script]
        if as_nobody:
            command = [setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + command
        env = dict(os.environ, PYTHONPATH=here, TMPDIR=tmp)
        child = subprocess.Popen(command, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True, cwd=shared)
        self.children.append(child)
        return child

    def port_of(self, child, case):
        line = child.stdout.readline()
        if not line:
            child.wait()
            raise AssertionFailed("%s: the child got no port: exit %s\n%s" %
                                  (case, child.returncode, child.stderr.read()[-3000:]))
        return int(line)

    def end_child(self, child, case):
        _, err = child.communicate("", timeout=60)
        if child.returncode != 0:
            raise AssertionFailed("%s: the child ended with %s\n%s" % (case, child.returncode, err[-3000:]))


if __name__ == "__main__":
    HarnessPortBlocksTest().main()

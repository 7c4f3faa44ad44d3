#!/usr/bin/env python3
"""The harness fails a whole-node test whose node ended badly, whatever the
test itself saw: a sanitizer report on the node's standard error (in any of
its runs, a restarted node's earlier ones included) or an exit code the test
did not declare. That holds as well for a run of the node's program to its
end (a start-up refused, the help text) and for a tool's run. Declared ends
(a start-up failure, a kill) still pass, and a failure's output keeps the
node's standard error.

Each case is a small test of its own, run as a child process. Its node is
the real test node behind a wrapper that, once the node has exited, may
append a report to standard error and change the exit code, as an
instrumented node does when the sanitizer finds a fault."""

import os
import subprocess
import sys
import textwrap

from test_framework.framework import FunctionalTest
from test_framework.node import testnode_path
from test_framework.util import AssertionFailed

WRAPPER = """\
import os, signal, subprocess, sys
node = subprocess.Popen([os.environ["HARNESS_REAL_NODE"]] + sys.argv[1:])
signal.signal(signal.SIGTERM, lambda *_: node.send_signal(signal.SIGTERM))
signal.signal(signal.SIGINT, lambda *_: node.send_signal(signal.SIGINT))
code = node.wait()
sys.stderr.write(os.environ.get("HARNESS_REPORT", ""))
sys.stderr.flush()
sys.exit(int(os.environ.get("HARNESS_EXIT", code)))
"""

LEAK = ("=================================================================\n"
        "==4242==ERROR: LeakSanitizer: detected memory leaks\n\n"
        "Direct leak of 272 byte(s) in 1 object(s) allocated from:\n"
        "    #0 0x7f in operator new(unsigned long)\n\n"
        "SUMMARY: AddressSanitizer: 272 byte(s) leaked in 1 allocation(s).\n")
UNDEFINED = "src/util/x.cpp:10:5: runtime error: signed integer overflow: 2147483647 + 1 cannot be represented\n"
RACE = ("==================\nWARNING: ThreadSanitizer: data race (pid=4242)\n"
        "  Write of size 8 at 0x7b0400000000 by thread T1:\n==================\n")
# A sanitizer's own stop: a failed check of its own, a suppressions file it
# cannot read, a leak check that cannot run. Under AddressSanitizer each ends
# the process with 1, the code of a refused start.
TSAN_CHECK = ('==4242==ThreadSanitizer: CHECK failed: sanitizer_common.h:494 "((i)) < ((size_))" '
              "(0x2a, 0x2a) (tid=4242)\n    #0 __tsan::CheckUnwind()\n")
ASAN_CHECK = ('==4242==AddressSanitizer: CHECK failed: asan_allocator.cpp:190 "((old)) == ((kAllocBegMagic))" '
              "(0x0, 0x0) (tid=4242)\n")
UNREADABLE_SUPPRESSIONS = "AddressSanitizer: failed to read suppressions file '/tmp/tmp.x/c/tests/sanitizers/lsan.supp'\n"
LEAK_CHECK_STOPPED = ("==4242==LeakSanitizer has encountered a fatal error.\n"
                      "==4242==HINT: For debugging, try setting environment variable LSAN_OPTIONS=verbosity=1:log_threads=1\n")
BAD_START = "node.assert_start_fails(['-rpcserialversion=2'], 'unknown rpcserialversion requested.')"
ONE_SHOT = "node.run_once(['-version'])"
ONE_SHOT_FAILURE = ("err = node.run_once(node.base_args() + ['-rpcserialversion=2'], expect_code=1)[1]\n"
                    "assert 'unknown rpcserialversion requested.' in err, err")
TOOL_RUN = ("from test_framework.node import run_program\n"
            "assert 'version' in run_program([os.environ['YELT_TESTNODE'], '-version']).stdout")

HEAD = """\
import os, signal
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, wait_until
class Case(FunctionalTest):
    def run_test(self):
        node = self.nodes[0]
"""
TAIL = """
Case().main()
"""

# name, test body (node is the first node, started), the wrapper's
# environment (None: the node runs without the wrapper), expected exit code
# of the case, texts its standard error must hold.
CASES = [
    ("clean stop", "node.getblockcount()", {}, 0, []),
    ("leak at the tear-down's stop", "node.getblockcount()", {"HARNESS_REPORT": LEAK, "HARNESS_EXIT": "23"}, 1,
     ["tear-down of node 0: node 0: standard error holds a sanitizer report: "
      "==4242==ERROR: LeakSanitizer: detected memory leaks", "Direct leak of 272 byte(s)"]),
    ("leak with exit code 0", "assert_equal(node.stop(), 0)", {"HARNESS_REPORT": LEAK, "HARNESS_EXIT": "0"}, 1,
     ["ERROR: LeakSanitizer", "Direct leak of 272 byte(s)"]),
    ("undefined behaviour with exit code 0", "node.getblockcount()", {"HARNESS_REPORT": UNDEFINED}, 1,
     ["runtime error: signed integer overflow"]),
    ("non-zero exit at the stop", "node.getblockcount()", {"HARNESS_EXIT": "3"}, 1,
     ["tear-down of node 0: node 0: exited with code 3"]),
    ("non-zero exit before the test's stop", "node.rpc('stop')\nnode.process.wait()\nnode.stop()",
     {"HARNESS_EXIT": "3"}, 1, ["AssertionFailed: node 0: exited with code 3"]),
    ("non-zero exit at a stop whose failure the test catches",
     "try:\n    node.stop()\nexcept AssertionError:\n    pass", {"HARNESS_EXIT": "3"}, 1,
     ["exited with code 3"]),
    ("race in a run before a restart",
     "node.send_signal(signal.SIGTERM)\nnode.process.wait()\nos.environ.pop('HARNESS_REPORT')\n"
     "node.start()\nnode.wait_for_rpc()",
     {"HARNESS_REPORT": RACE}, 1, ["stderr of run 0", "WARNING: ThreadSanitizer: data race"]),
    ("report from a declared start-up failure",
     "node.stop()\nos.environ['HARNESS_REPORT'] = %r\n%s" % (LEAK, BAD_START), {}, 1,
     ["ERROR: LeakSanitizer"]),
    ("declared start-up failure", "node.stop()\n%s\nnode.start()\nnode.wait_for_rpc()" % BAD_START, {}, 0, []),
    ("declared exit code", "node.expect_exit(5)\nnode.stop()", {"HARNESS_EXIT": "5"}, 0, []),
    ("declared kill", "node.kill()", None, 0, []),
    ("undeclared kill from outside",
     "os.kill(node.process.pid, signal.SIGKILL)\nwait_until(lambda: not node.running())", None, 1,
     ["exited with code -9"]),
    # A run to its end outside the started node (a start-up refused, the
    # help text), and a tool's run.
    ("report from a one-shot run", "node.stop()\nos.environ['HARNESS_REPORT'] = %r\n%s" % (LEAK, ONE_SHOT), {}, 1,
     ["AssertionFailed: node 0: standard error holds a sanitizer report: ==4242==ERROR: LeakSanitizer",
      "Direct leak of 272 byte(s)"]),
    ("report from a one-shot run whose failure the test catches",
     "node.stop()\nos.environ['HARNESS_REPORT'] = %r\ntry:\n    %s\nexcept AssertionError:\n    pass" %
     (UNDEFINED, ONE_SHOT), {}, 1, ["node 0, run 1: standard error holds a sanitizer report", "runtime error:"]),
    ("one-shot run ending with another code than declared",
     "node.stop()\nnode.run_once(node.base_args() + ['-version'], expect_code=1)", {}, 1,
     ["node 0: exited with code 0"]),
    ("declared one-shot failure", "node.stop()\n" + ONE_SHOT_FAILURE, {}, 0, []),
    ("report from a declared one-shot failure",
     "node.stop()\nos.environ['HARNESS_REPORT'] = %r\n%s" % (RACE, ONE_SHOT_FAILURE), {}, 1,
     ["WARNING: ThreadSanitizer: data race"]),
    ("sanitizer's failed check at a declared one-shot failure",
     "node.stop()\nos.environ['HARNESS_REPORT'] = %r\nos.environ['HARNESS_EXIT'] = '1'\n%s" %
     (ASAN_CHECK, ONE_SHOT_FAILURE), {}, 1,
     ["standard error holds a sanitizer report: ==4242==AddressSanitizer: CHECK failed"]),
    ("unreadable suppressions file at a declared start-up failure",
     "node.stop()\nos.environ['HARNESS_REPORT'] = %r\nos.environ['HARNESS_EXIT'] = '1'\n%s" %
     (UNREADABLE_SUPPRESSIONS, BAD_START), {}, 1,
     ["standard error holds a sanitizer report: AddressSanitizer: failed to read suppressions file"]),
    ("sanitizer's failed check with its exit code declared", "node.expect_exit(66)\nnode.stop()",
     {"HARNESS_REPORT": TSAN_CHECK, "HARNESS_EXIT": "66"}, 1, ["ThreadSanitizer: CHECK failed"]),
    ("clean tool run", TOOL_RUN, {}, 0, []),
    ("leak check that could not run in a tool run", TOOL_RUN, {"HARNESS_REPORT": LEAK_CHECK_STOPPED}, 1,
     ["wrapped_node.py: standard error holds a sanitizer report: "
      "==4242==LeakSanitizer has encountered a fatal error."]),
    ("report from a tool run", TOOL_RUN, {"HARNESS_REPORT": LEAK}, 1,
     ["wrapped_node.py: standard error holds a sanitizer report: ==4242==ERROR: LeakSanitizer"]),
    ("tool run ending with another code", TOOL_RUN, {"HARNESS_EXIT": "2"}, 1,
     ["wrapped_node.py: exited with code 2, not 0"]),
]


class HarnessReportsTest(FunctionalTest):
    num_nodes = 0

    def run_test(self):
        wrapper = os.path.join(self.tmpdir, "wrapped_node.py")
        with open(wrapper, "w") as f:
            f.write("#!%s\n%s" % (sys.executable, WRAPPER))
        os.chmod(wrapper, 0o755)
        here = os.path.dirname(os.path.abspath(__file__))
        failures = []
        for i, (name, body, env, expected_code, texts) in enumerate(CASES):
            script = os.path.join(self.tmpdir, "case%d.py" % i)
            with open(script, "w") as f:
                f.write(HEAD + textwrap.indent(body, " " * 8) + "\n" + TAIL)
            child_env = dict(os.environ, PYTHONPATH=here, HARNESS_REAL_NODE=testnode_path(),
                             YELT_TEST_TMP=os.path.join(self.tmpdir, "case%d" % i))
            if env is not None:
                child_env["YELT_TESTNODE"] = wrapper
                child_env.update(env)
            run = subprocess.run([sys.executable, script], env=child_env, capture_output=True, text=True,
                                 timeout=300)
            missing = [t for t in texts if t not in run.stderr]
            if run.returncode != expected_code or missing:
                failures.append("%s: exit %s (expected %s), missing %r\n%s" %
                                (name, run.returncode, expected_code, missing, run.stderr[-3000:]))
        if failures:
            raise AssertionFailed("\n\n".join(failures))


if __name__ == "__main__":
    HarnessReportsTest().main()

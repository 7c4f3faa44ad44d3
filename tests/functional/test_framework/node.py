"""One test node process: start, JSON-RPC over HTTP, stop."""

import base64
import http.client
import urllib.parse
import json
import os
import re
import resource
import shutil
import signal
import stat
import subprocess
import tempfile
import time

from test_framework.util import AssertionFailed, free_port

# The first line of a report from any of the sanitizers a build may carry;
# undefined behaviour reports as "<file>:<line>:<column>: runtime error: ...".
# A sanitizer that stops on a fault of its own (a failed internal check, a
# suppressions file it cannot read, a leak check that cannot run) says so in
# a line of its own; its exit code may be one a test expects (1 under
# AddressSanitizer), so that line counts as a report too.
SANITIZER_REPORT = re.compile(
    r"^(==\d+==)?(ERROR|WARNING|FATAL): (Address|Leak|Thread|UndefinedBehavior|Memory)Sanitizer\b"
    r"|: runtime error: "
    r"|^SUMMARY: \w+Sanitizer\b"
    r"|^(==\d+==)?\w*Sanitizer\w*:? (CHECK failed|failed to (read|parse) suppressions"
    r"|has encountered a fatal error)",
    re.MULTILINE)


def _without_suppression_table(text):
    lines = text.splitlines(keepends=True)
    out = []
    i = 0
    while i < len(lines):
        if (lines[i].startswith("-----") and i + 1 < len(lines) and lines[i + 1].startswith("Suppressions used:")):
            j = i + 2
            while j < len(lines) and not lines[j].startswith("-----"):
                j += 1
            i = j + 1
            continue
        out.append(lines[i])
        i += 1
    return "".join(out)


def sanitizer_report(text):
    """The first line of a sanitizer report in text, or None."""
    m = SANITIZER_REPORT.search(text)
    if not m:
        return None
    start = text.rfind("\n", 0, m.start()) + 1
    end = text.find("\n", m.start())
    return text[start:end if end >= 0 else len(text)]

def run_program(args, expect_code=0, timeout=120, **kwargs):
    """Runs one of the build's programs (a tool, say) to its end with its
    output captured, and returns the completed run. Raises when it wrote a
    sanitizer report to standard error or ended with a code other than
    expect_code, as the harness does for a node."""
    name = os.path.basename(args[0])
    try:
        done = subprocess.run(args, capture_output=True, text=True, timeout=timeout, **kwargs)
    except subprocess.TimeoutExpired:
        raise AssertionFailed("%s still running after %s s; killed" % (name, timeout))
    report = sanitizer_report(done.stderr)
    if report is not None:
        problem = "standard error holds a sanitizer report: %s" % report
    elif done.returncode != expect_code:
        problem = "exited with code %s, not %s" % (done.returncode, expect_code)
    else:
        return done
    raise AssertionFailed("%s: %s\n---- its standard error ----\n%s" % (name, problem, done.stderr))


# Ports handed out in this process, so two nodes never get the same one.
_USED_PORTS = set()


def _unique_port():
    while True:
        port = free_port()
        if port not in _USED_PORTS:
            _USED_PORTS.add(port)
            return port


class RPCError(Exception):
    def __init__(self, code, message):
        super().__init__("%s (%s)" % (message, code))
        self.code = code
        self.message = message


class ProcessRun:
    """One start of a node's process: how it ended and what it wrote to
    standard error. A run passes when it wrote no sanitizer report and ended
    with 0 or with a code the test declared (expect_exit, kill)."""

    def __init__(self, number, process, args, stderr_path):
        self.number = number
        self.process = process
        self.args = list(args or [])
        self.stderr_path = stderr_path
        self.expected = {0}
        self.returncode = None
        self.stderr = None

    def ended(self):
        """Whether the process has ended; the first time it is seen ended,
        its standard error is kept, since a restart may write over the file."""
        if self.returncode is not None:
            return True
        code = self.process.poll()
        if code is None:
            return False
        try:
            with open(self.stderr_path, "r", errors="replace") as f:
                self.stderr = f.read()
        except OSError:
            self.stderr = ""
        self.returncode = code
        return True

    def problem(self):
        """What is wrong with the ended run, or None."""
        if not self.ended():
            return None
        report = sanitizer_report(self.stderr)
        if report is not None:
            return "standard error holds a sanitizer report: %s" % report
        if self.returncode not in self.expected:
            return "exited with code %s" % self.returncode
        return None


def testnode_path():
    path = os.environ.get("YELT_TESTNODE")
    if not path:
        raise RuntimeError("YELT_TESTNODE is not set")
    return path


# The variables whose options may name a file the sanitizer reads.
SANITIZER_OPTION_VARIABLES = ("ASAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS", "MSAN_OPTIONS")


def copies_for_other_user(folder, env=None, program=None):
    """What a run of the node's program as another user needs, copied into
    folder (which that user can read): the program itself and every
    suppressions file the sanitizer options in env (os.environ by default)
    name. Where the build keeps them (a checkout in a folder of the user's
    alone, as mktemp -d makes) the other user may read neither, and a
    sanitizer that cannot read its suppressions stops the program. Returns
    the copy of the program and env with its options naming the copies, so
    the run keeps its sanitizer's checks. program, when given, is copied
    instead of the node's (the desktop program)."""
    env = dict(os.environ if env is None else env)
    os.makedirs(folder, exist_ok=True)
    os.chmod(folder, 0o755)

    def copy(path, name, link=False):
        target = os.path.join(folder, name)
        # A link spares copying a large program, where its own mode lets
        # anyone run it.
        if link and stat.S_IMODE(os.stat(path).st_mode) & 0o005 == 0o005:
            try:
                os.link(path, target)
                return target
            except OSError:
                pass
        shutil.copyfile(path, target)
        os.chmod(target, 0o755)
        return target

    program = program or testnode_path()
    program = copy(program, os.path.basename(program), link=True)
    for variable in SANITIZER_OPTION_VARIABLES:
        if not env.get(variable):
            continue
        # The sanitizers' own separators; a path holding one of them could
        # not be named in the options at all.
        options = re.split(r"([:,\s])", env[variable])
        for i, option in enumerate(options):
            key, sep, value = option.partition("=")
            if key == "suppressions" and sep and os.path.isabs(value):
                options[i] = "suppressions=" + copy(value, "%s-%s" % (variable.lower(), os.path.basename(value)))
        env[variable] = "".join(options)
    return program, env


class TestNode:
    def __init__(self, index, base_dir, extra_args=None):
        self.index = index
        self.datadir = os.path.join(base_dir, "node%d" % index)
        os.makedirs(self.datadir, exist_ok=True)
        self.extra_args = list(extra_args or [])
        self.rpc_port = _unique_port()
        self.p2p_port = _unique_port()
        self.runs = []
        self._process = None
        self.stdout_path = os.path.join(self.datadir, "stdout.txt")
        self.stderr_path = os.path.join(self.datadir, "stderr.txt")
        # Limits of its own for every start: resource.RLIMIT_* -> value, soft
        # and hard alike, as ulimit sets them.
        self.limits = {}
        # Generous: mining calls on a loaded machine (CI runs every test at once)
        # can take minutes; the CTest time limit still ends a hung test.
        self.rpc_timeout = 300

    # --- process ---

    @property
    def process(self):
        return self._process

    @process.setter
    def process(self, process):
        # Every start, a subclass's own included, assigns its process here.
        for run in self.runs:
            run.ended()
        self._process = process
        if process is not None:
            args = getattr(process, "args", None)
            self.runs.append(ProcessRun(len(self.runs), process, args if isinstance(args, list) else [],
                                        self.stderr_path))

    def current_run(self):
        return self.runs[-1] if self.runs else None

    def expect_exit(self, code):
        """Declares that the process started last may end with code (a
        start-up failure, a signal given as its negative number)."""
        run = self.current_run()
        if run is None:
            raise AssertionFailed("node %d: expect_exit(%s) before any start" % (self.index, code))
        run.expected.add(code)

    def check_run(self, run):
        """Raises when the ended run wrote a sanitizer report or exited with a
        code nobody declared."""
        problem = run.problem()
        if problem is not None:
            raise AssertionFailed("node %d: %s\n---- its standard error ----\n%s" %
                                  (self.index, problem, run.stderr))

    def problem_runs(self):
        """The ended runs that did not pass."""
        return [run for run in self.runs if run.problem() is not None]

    def base_args(self):
        return [
            "-regtest",
            "-datadir=" + self.datadir,
            "-port=%d" % self.p2p_port,
            "-rpcport=%d" % self.rpc_port,
            "-listen=1",
            "-bind=127.0.0.1",
            "-server=1",
            "-dnsseed=0",
            "-upnp=0",
            "-listenonion=0",
            "-discover=0",
            "-printtoconsole=0",
        ]

    def start(self, extra_args=None, stdout=None, stderr=None):
        if self.process is not None and self.process.poll() is None:
            raise AssertionFailed("node %d is already running" % self.index)
        args = [testnode_path()] + self.base_args() + (self.extra_args if extra_args is None else list(extra_args))
        # The file is about to be written over: what an ended run left in it
        # is kept first.
        for run in self.runs:
            run.ended()
        self._stdout = open(self.stdout_path, "w") if stdout is None else stdout
        self._stderr = open(self.stderr_path, "w") if stderr is None else stderr
        limits = dict(self.limits)

        def apply_limits():
            for kind, value in limits.items():
                resource.setrlimit(kind, (value, value))

        self.process = subprocess.Popen(args, stdout=self._stdout, stderr=self._stderr,
                                        preexec_fn=apply_limits if limits else None)
        return self.process

    def running(self):
        run = self.current_run()
        if run is not None and run.process is self.process:
            return not run.ended()
        return self.process is not None and self.process.poll() is None

    def wait_for_rpc(self, timeout=60):
        """Until warm-up has ended: a call no longer answers -28."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.running():
                raise AssertionFailed("node %d exited with %s during start-up: %s" %
                                      (self.index, self.process.returncode, self.stderr_text()))
            try:
                self.rpc("help")
                return
            except RPCError as e:
                # -401: a cookie left by an earlier run that was killed.
                if e.code not in (-28, -401):
                    return
            except (OSError, http.client.HTTPException, ValueError):
                pass
            time.sleep(0.05)
        raise AssertionFailed("node %d: RPC not ready within %s s" % (self.index, timeout))

    def stop(self, timeout=60):
        """The stop command, then the exit; killed (and reported) on a
        time-out. Raises as wait_for_exit does."""
        if not self.running():
            if self.process is None:
                return None
            self._check_current_run()
            return self.process.returncode
        try:
            self.rpc("stop")
        except (RPCError, OSError, http.client.HTTPException, ValueError):
            self.send_signal(signal.SIGTERM)
        try:
            code = self._wait(timeout)
        except AssertionFailed:
            self.kill()
            raise AssertionFailed("node %d did not stop within %s s; killed" % (self.index, timeout))
        self._check_current_run()
        return code

    def kill(self):
        if self.running():
            self.expect_exit(-signal.SIGKILL)
            self.process.kill()
            self.process.wait()

    def send_signal(self, sig):
        if self.running():
            self.process.send_signal(sig)

    def wait_for_exit(self, timeout):
        """The exit code; raises when the run wrote a sanitizer report or
        exited with a code not declared by expect_exit."""
        code = self._wait(timeout)
        self._check_current_run()
        return code

    def _wait(self, timeout):
        try:
            code = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionFailed("node %d still running after %s s" % (self.index, timeout))
        for f in (getattr(self, "_stdout", None), getattr(self, "_stderr", None)):
            try:
                if f is not None and not f.closed and hasattr(f, "close") and f.name in (self.stdout_path, self.stderr_path):
                    f.close()
            except Exception:
                pass
        return code

    def _check_current_run(self):
        run = self.current_run()
        if run is not None and run.process is self.process:
            self.check_run(run)

    def debug_log(self):
        path = os.path.join(self.datadir, "regtest", "debug.log")
        try:
            with open(path, "r", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def last_run_log(self):
        """The debug log of the node's last start."""
        return self.debug_log().split("Yeltcoin Core version")[-1]

    def stderr_text(self):
        try:
            with open(self.stderr_path, "r", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def program_stderr(self):
        """stderr_text without the table a leak checker adds at the exit of
        a sanitized build when some of its suppressions matched ("Suppressions
        used:" between two lines of dashes): what the program itself wrote."""
        return _without_suppression_table(self.stderr_text())

    def stdout_text(self):
        try:
            with open(self.stdout_path, "r", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def run_once(self, args, expect_code=0, env=None, prefix=(), timeout=120, program=None):
        """Runs the node's program with exactly args (none of the base
        arguments) to its end, as one run of this node: it fails the test,
        as any run does, when it wrote a sanitizer report or ended with a
        code other than expect_code (or one of several, for a run whose end
        may come in more than one way). prefix goes before the program (a
        command that runs it as another user); program is a copy of it to
        run instead (see copies_for_other_user). Returns its standard output
        and standard error."""
        if self.running():
            raise AssertionFailed("node %d is already running" % self.index)
        for run in self.runs:
            run.ended()
        with open(self.stdout_path, "w") as out, open(self.stderr_path, "w") as err:
            self.process = subprocess.Popen(list(prefix) + [program or testnode_path()] + list(args), stdout=out, stderr=err,
                                            env=env)
        run = self.current_run()
        run.expected = {expect_code} if isinstance(expect_code, int) else set(expect_code)
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionFailed("node %d: the run of %r still running after %s s; killed" % (self.index, args, timeout))
        self.check_run(run)
        return self.stdout_text(), self.stderr_text()

    def assert_start_fails(self, extra_args, expected_stderr_substring):
        """Starts with extra_args and checks the process ends with exit code 1
        and the text on standard error."""
        self.start(extra_args=extra_args)
        self.expect_exit(1)
        code = self.wait_for_exit(60)
        err = self.stderr_text()
        if code != 1:
            raise AssertionFailed("node %d: expected exit code 1, got %s (%s)" % (self.index, code, err))
        if expected_stderr_substring not in err:
            raise AssertionFailed("node %d: %r not in standard error %r" % (self.index, expected_stderr_substring, err))
        return err

    # --- RPC ---

    def _auth_header(self):
        with open(os.path.join(self.datadir, "regtest", ".cookie"), "r") as f:
            cookie = f.readline().strip()
        return "Basic " + base64.b64encode(cookie.encode()).decode()

    def rpc(self, method, *args, **named):
        return self.rpc_at("/", method, *args, **named)

    def wallet(self, name):
        """Calls addressed to one wallet: posted to "/wallet/" and the
        percent-encoded name."""
        return WalletEndpoint(self, "/wallet/" + urllib.parse.quote(name, safe=""))

    def rpc_at(self, path, method, *args, **named):
        """As rpc(), posted to path."""
        if args and named:
            raise ValueError("positional or named arguments, not both")
        params = named if named else list(args)
        body = json.dumps({"jsonrpc": "1.0", "id": 1, "method": method, "params": params})
        conn = http.client.HTTPConnection("127.0.0.1", self.rpc_port, timeout=self.rpc_timeout)
        try:
            conn.request("POST", path, body=body, headers={
                "Authorization": self._auth_header(),
                "Content-Type": "application/json",
            })
            response = conn.getresponse()
            data = response.read()
        finally:
            conn.close()
        if response.status == 401:
            raise RPCError(-401, "unauthorised")
        if response.status == 405:
            # The node answers an unknown method with HTTP 405 and a plain
            # text; callers see it as the JSON-RPC "Method not found".
            raise RPCError(-32601, "Method not found (%s)" % data.decode("utf-8", "replace"))
        try:
            reply = json.loads(data.decode("utf-8"))
        except ValueError:
            raise RPCError(-response.status, "HTTP %d without a JSON reply: %r" % (response.status, data[:200]))
        if reply.get("error") is not None:
            error = reply["error"]
            raise RPCError(error.get("code"), error.get("message", ""))
        return reply.get("result")

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)

        def call(*args, **named):
            return self.rpc(name, *args, **named)
        return call


class WalletEndpoint:
    """node.wallet(name).method(...) posts the call to that wallet's path."""

    def __init__(self, node, path):
        self.node = node
        self.path = path

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)

        def call(*args, **named):
            return self.node.rpc_at(self.path, name, *args, **named)
        return call

"""Small helpers shared by the whole-node tests."""

import atexit
import os
import shutil
import socket
import tempfile
import time


class AssertionFailed(AssertionError):
    pass


def assert_equal(a, b, message=None):
    if a != b:
        raise AssertionFailed(message or "not equal: %r != %r" % (a, b))


def assert_raises_rpc_error(code, message_substring, fn, *args, **kwargs):
    """Calls fn and checks it raises RPCError with the code (None: any) and
    a message containing message_substring (None: any)."""
    from test_framework.node import RPCError
    try:
        fn(*args, **kwargs)
    except RPCError as e:
        if code is not None and e.code != code:
            raise AssertionFailed("expected error code %r, got %r (%s)" % (code, e.code, e.message))
        if message_substring is not None and message_substring not in e.message:
            raise AssertionFailed("expected %r in the error message %r" % (message_substring, e.message))
        return e
    raise AssertionFailed("no RPC error raised")


def wait_until(predicate, timeout=30, interval=0.05):
    """Polls predicate until it is true; raises on time-out."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            if predicate():
                return
        except Exception:
            if time.monotonic() >= deadline:
                raise
        if time.monotonic() >= deadline:
            raise AssertionFailed("condition not met within %s s" % timeout)
        time.sleep(interval)


# Ports come from below the kernel's ephemeral range (which outgoing
# connections draw from, so a port picked there can be taken before the node
# binds it), in a block of its own for each test process, because CTest runs
# the tests side by side. A block is claimed by binding a local socket named
# after it in the abstract namespace, held until the process ends: a port a
# node frees on restart stays ours, and two processes never share a block
# even when their ids fall on the same one. The name is one for the whole
# machine (its network namespace, whose loopback the ports are on), whatever
# a run's temporary folder or user, needs no folder or file anyone could own,
# and is free again the moment its process ends, however it ends.
_PORT_FIRST = 20000
_PORT_COUNT = 12000
_PORT_BLOCK = 40
_next_port = [None]
_block_claim = [None]


def _claim_block():
    blocks = _PORT_COUNT // _PORT_BLOCK
    start = os.getpid() % blocks
    for i in range(blocks):
        block = (start + i) % blocks
        claim = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            claim.bind("\0yelt-test-ports-%d" % block)
        except OSError:
            claim.close()
            continue
        _block_claim[0] = claim
        return block
    raise RuntimeError("every test port block is in use")


def free_port():
    """A loopback TCP port that nothing listens on right now."""
    if _next_port[0] is None:
        _next_port[0] = _claim_block() * _PORT_BLOCK
    first = _next_port[0] - _next_port[0] % _PORT_BLOCK
    for _ in range(_PORT_BLOCK):
        port = _PORT_FIRST + _next_port[0]
        _next_port[0] = first + (_next_port[0] + 1 - first) % _PORT_BLOCK
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
            return port
    raise RuntimeError("no free loopback port")


def short_socket_dir():
    """A fresh folder of this user's alone (0700) with a short path, for
    anything a test binds as a local socket (a desktop program's
    XDG_RUNTIME_DIR among them): a socket's address has room for 107 bytes,
    which a folder inside a deep checkout's test directory exceeds. It is
    made in /tmp itself, not under TMPDIR, which may be deep too, and removed
    when the test process exits."""
    path = tempfile.mkdtemp(prefix="y", dir="/tmp")
    atexit.register(shutil.rmtree, path, True)
    return path


def fill_file_system(folder, leave=0):
    """Takes every free block of folder's file system but leave bytes, with
    one file named "filler" in it."""
    st = os.statvfs(folder)
    fd = os.open(os.path.join(folder, "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
    try:
        os.posix_fallocate(fd, 0, st.f_bavail * st.f_frsize - leave)
    finally:
        os.close(fd)


def status_kib(pid, key):
    """A figure in KiB of a process's /proc status, such as "VmRSS" or
    "VmHWM"."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    raise AssertionError("no " + key)


def closed_by_peer(sock):
    """Whether the other end has closed the connection (nothing waits to be
    read, or the connection was reset)."""
    sock.setblocking(False)
    try:
        return sock.recv(1) == b""
    except BlockingIOError:
        return False
    except OSError:
        return True
    finally:
        sock.setblocking(True)

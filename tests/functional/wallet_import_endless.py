#!/usr/bin/env python3
"""importwallet on inputs that never end, or are no text at all: a device
(/dev/zero), a directory and a socket are refused at once with -8; a named
pipe fed one endless line ends at the line bound with -4 naming the line,
as a regular file with a huge line does, and the key read before stays; a
SIGTERM while a pipe is fed slowly ends the import and the node within
seconds."""

import os
import signal
import socket
import threading
import time

from test_framework.chain_helpers import key_info
from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, short_socket_dir
from test_framework.wallet_runs import ImportCall

# Seconds a call may take on a slow (sanitized, loaded) build.
BOUND = 60
LINE_BOUND = 1048576
REFUSED = "Cannot open wallet dump file: it is neither a regular file nor a named pipe"
TOO_LONG = ("Error reading wallet dump file: line 2 is longer than 1048576 bytes; the keys and scripts before it "
            "were added")
INTERRUPTED = "the import was interrupted because the node is shutting down"


class PipeFeed:
    """Writes into a named pipe on a thread of its own: head once, then
    chunk after chunk (each after pause seconds) until the reader is gone,
    stop is set or cap bytes are written."""

    def __init__(self, path, head, chunk, pause=0.0, cap=1 << 30):
        self.path, self.head, self.chunk, self.pause, self.cap = path, head, chunk, pause, cap
        self.written = 0
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        fd = os.open(self.path, os.O_WRONLY)
        try:
            data = self.head
            while self.written < self.cap and not self.stop.is_set():
                view = memoryview(data)
                while view:
                    n = os.write(fd, view)
                    self.written += n
                    view = view[n:]
                data = self.chunk
                if self.pause:
                    time.sleep(self.pause)
        except BrokenPipeError:
            pass
        finally:
            os.close(fd)


class WalletImportEndlessTest(FunctionalTest):
    def run_test(self):
        node = self.nodes[0]
        self.refused_kinds(node)
        self.endless_line_through_a_pipe(node)
        self.huge_line_in_a_file(node)
        self.sigterm_during_a_slow_feed(node)

    def refused_kinds(self, node):
        folder = os.path.join(node.datadir, "a-folder")
        os.mkdir(folder)
        sock_path = os.path.join(short_socket_dir(), "a.sock")
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.bind(sock_path)
        try:
            for path in ("/dev/zero", folder, sock_path):
                started = time.monotonic()
                outcome = ImportCall(node, path).wait()
                assert_equal(outcome, ("error", -8, REFUSED))
                assert time.monotonic() - started < BOUND
        finally:
            sock.close()
        # The node is unharmed: a call that needs the chain and the wallet answers.
        assert node.getwalletinfo()["walletname"]

    def endless_line_through_a_pipe(self, node):
        fifo = os.path.join(node.datadir, "endless.fifo")
        os.mkfifo(fifo, 0o600)
        key = key_info("61" * 32)
        feed = PipeFeed(fifo, ("%s 2017-01-01T00:00:00Z label=before\n" % key["wif"]).encode(), b"z" * 65536)
        outcome = ImportCall(node, fifo).wait()
        feed.thread.join(BOUND)
        assert not feed.thread.is_alive()
        assert_equal(outcome, ("error", -4, TOO_LONG))
        # The line bound, the pipe's buffer and the reader's: nowhere near the writer's gigabyte.
        assert feed.written < 8 * LINE_BOUND, feed.written
        assert_equal(node.validateaddress(key["address"])["ismine"], True)

    def huge_line_in_a_file(self, node):
        before, after = key_info("62" * 32), key_info("63" * 32)
        path = os.path.join(node.datadir, "huge-line.txt")
        with open(path, "w") as f:
            f.write("%s 2017-01-01T00:00:00Z label=first\n" % before["wif"])
            f.write("#" + "x" * (2 * LINE_BOUND) + "\n")
            f.write("%s 2017-01-01T00:00:00Z label=second\n" % after["wif"])
        assert_equal(ImportCall(node, path).wait(), ("error", -4, TOO_LONG))
        os.remove(path)
        assert_equal(node.validateaddress(before["address"])["ismine"], True)
        assert_equal(node.validateaddress(after["address"])["ismine"], False)

    def sigterm_during_a_slow_feed(self, node):
        fifo = os.path.join(node.datadir, "slow.fifo")
        os.mkfifo(fifo, 0o600)
        key = key_info("64" * 32)
        feed = PipeFeed(fifo, ("%s 2017-01-01T00:00:00Z label=slow\n" % key["wif"]).encode(),
                        b"# a comment that comes slowly\n", pause=0.1)
        call = ImportCall(node, fifo)
        while ("Importing %s..." % key["address"]) not in node.debug_log():
            assert call.outcome is None, call.outcome
            time.sleep(0.1)
        time.sleep(1)
        assert call.outcome is None, call.outcome
        started = time.monotonic()
        node.send_signal(signal.SIGTERM)
        assert_equal(node.wait_for_exit(BOUND), 0)
        assert time.monotonic() - started < BOUND
        feed.stop.set()
        feed.thread.join(BOUND)
        outcome = call.wait()
        if outcome[0] == "error":
            assert_equal(outcome[1], -4)
            assert INTERRUPTED in outcome[2], outcome
        else:
            assert outcome[0] == "gone", outcome
        node.start()
        node.wait_for_rpc()
        assert_equal(node.validateaddress(key["address"])["ismine"], True)


if __name__ == "__main__":
    WalletImportEndlessTest().main()

#!/usr/bin/env python3
"""The node's error and warning lines carry their kind once ("Error: ...",
never "Error: Error: ..."), and a shutdown whose wallet writes fail on a full
disk ends with a clean error line and exit code 2, not an exception report.

Each path below shows a message whose own text begins with its kind: the
salvage of a damaged wallet file (a warning), too little disk space at
start-up and a failed encryption on a full disk (errors). The last two need a
small tmpfs, so they run as root only."""

import os
import struct
import subprocess
import sys

from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import assert_equal, fill_file_system

SALVAGED = "Warning: Wallet file corrupt, data salvaged! Original wallet.dat saved as "
LOW_SPACE = "Error: Disk space is low!"
NOT_ENCRYPTED = "Error: Wallet encryption failed. The wallet file was left unencrypted and the program shuts down now."
SHUTDOWN_FAILED = ("Error: Some data could not be written while shutting down (The wallet file wallet.dat could not "
                   "be written: the disk may be full or not writable). The disk may be full or not writable; see "
                   "debug.log for details.")
STOP_FAILED = "Error: Some data could not be written while shutting down ("
# Free room left on the wallet's file system: enough to begin an
# encryption, too little to finish it or the shutdown's writes after it.
ROOM = 300 * 1024


# The database library's pages: each page's number at byte 8, the numbers
# of its neighbours at bytes 12 and 16, the count of listed items at byte
# 20, the page's kind at byte 25 (5: a leaf), the list of item places from
# byte 26; an item: its length (two bytes), a kind byte, its bytes.
PAGE = 4096
LINKS_AT = 12
LINKS_SIZE = 8
LEAF = 5
KEY_RECORD = b"\x03key"


def lines_with(text, start):
    return [line for line in text.splitlines() if line.startswith(start)]


def linked_leaf_of_keys(data):
    """The number of a leaf page of the file that has neighbours on both
    sides and lists a "key" record first."""
    for n in range(1, len(data) // PAGE):
        page = data[n * PAGE:(n + 1) * PAGE]
        number, before, after = struct.unpack_from("<III", page, 8)
        items, = struct.unpack_from("<H", page, 20)
        if page[25] != LEAF or number != n or before == 0 or after == 0 or items == 0:
            continue
        at, = struct.unpack_from("<H", page, 26)
        length, = struct.unpack_from("<H", page, at)
        if page[at + 3:at + 3 + length].startswith(KEY_RECORD):
            return n
    raise AssertionError("the wallet file has no leaf page of keys between two others")


class ErrorLinesTest(FunctionalTest):
    def set_test_params(self):
        self.mounts = []

    def setup_nodes(self):
        pass

    def mount(self, path, size):
        os.makedirs(path, exist_ok=True)
        if subprocess.call(["mount", "-t", "tmpfs", "-o", "size=%s" % size, "tmpfs", path]) != 0:
            raise AssertionError("cannot mount a tmpfs on %s" % path)
        self.mounts.append(path)

    def unmount(self, path):
        subprocess.call(["umount", "-l", path])
        self.mounts.remove(path)

    def check_kinds_once(self, node):
        for text in (node.stderr_text(), node.debug_log()):
            for doubled in ("Error: Error:", "Warning: Warning:"):
                assert doubled not in text, (doubled, text[-3000:])
        assert "EXCEPTION" not in node.stderr_text(), node.stderr_text()

    def run_test(self):
        try:
            self.salvaged_wallet()
            if os.geteuid() != 0:
                sys.stderr.write("the full disks were not tried: a tmpfs needs root\n")
                return
            self.low_disk_space()
            self.encryption_on_a_full_disk()
        finally:
            for node in self.nodes:
                if node.running():
                    node.kill()
            for path in list(self.mounts):
                self.unmount(path)

    def salvaged_wallet(self):
        node = self.add_node()
        node.start()
        node.wait_for_rpc()
        assert_equal(node.stop(), 0)
        # The links of a leaf page of keys to its neighbours, damaged: the
        # check of the file finds them, and the salvage reads every record,
        # wherever the page lies in the file.
        path = os.path.join(node.datadir, "regtest", "wallets", "wallet.dat")
        with open(path, "r+b") as f:
            data = f.read()
            page = linked_leaf_of_keys(data)
            f.seek(page * PAGE + LINKS_AT)
            f.write(b"\xee" * LINKS_SIZE)
        node.start()
        node.wait_for_rpc()
        assert_equal(node.stop(), 0)
        assert_equal(len(lines_with(node.stderr_text(), SALVAGED)), 1)
        self.check_kinds_once(node)

    def low_disk_space(self):
        node = self.add_node()
        # Below the 50 MB the node wants free.
        self.mount(node.datadir, "40m")
        node.assert_start_fails([], LOW_SPACE)
        assert_equal(lines_with(node.stderr_text(), "Error: "), [LOW_SPACE])
        self.check_kinds_once(node)
        self.unmount(node.datadir)

    def encryption_on_a_full_disk(self):
        # Whether the shutdown's own writes meet the full disk too depends on
        # the file's state as the encryption leaves it: a few tries.
        for attempt in range(5):
            node = self.add_node()
            walletdir = os.path.join(node.datadir, "walletdir")
            self.mount(walletdir, "16m")
            node.start(["-walletdir=" + walletdir])
            node.wait_for_rpc()
            fill_file_system(walletdir, ROOM)
            try:
                node.encryptwallet("passphrase")
                raise AssertionError("the encryption on a full disk answered success")
            except RPCError as e:
                assert_equal((e.code, e.message), (-16, "Error: Failed to encrypt the wallet."))
            # A stop that could not write everything says so with its exit code.
            node.expect_exit(2)
            code = node.wait_for_exit(120)
            err = node.stderr_text()
            # Whatever the stop could not write (the file, or its logs kept
            # for the next start), the exit code says so.
            assert_equal(code, 2 if lines_with(err, STOP_FAILED) else 0)
            self.check_kinds_once(node)
            assert_equal(lines_with(err, NOT_ENCRYPTED), [NOT_ENCRYPTED])
            assert "Shutdown: done" in node.debug_log()
            self.unmount(walletdir)
            if SHUTDOWN_FAILED in err:
                assert_equal(lines_with(err, "Error: "), [NOT_ENCRYPTED, SHUTDOWN_FAILED])
                return
        raise AssertionError("no try met a failing write in the shutdown")


if __name__ == "__main__":
    ErrorLinesTest().main()

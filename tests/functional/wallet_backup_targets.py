#!/usr/bin/env python3
"""backupwallet replaces a regular file and writes into a directory, but
refuses a destination that is a device, a named pipe, a socket, a symbolic
link or a directory under the wallet's name, saying what it is, and leaves
it as it was. Devices are only ever ones the test made itself (as root), or
the system's /dev/null when not root, where no run could replace it."""

import os
import socket
import stat

from test_framework.framework import FunctionalTest
from test_framework.node import RPCError
from test_framework.util import assert_equal, short_socket_dir

WALLET_MAGIC = b"\x62\x31\x05\x00"  # a Berkeley DB B-tree's magic at offset 12


def make_socket(path):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.bind(path)
    s.close()


class WalletBackupTargetsTest(FunctionalTest):
    def refused(self, node, path, kind):
        try:
            node.backupwallet(path)
        except RPCError as e:
            assert_equal(e.code, -4)
            assert_equal(e.message, "Error: Wallet backup failed! The destination %s is %s, not a regular file."
                         % (path, kind))
            return
        raise AssertionError("backupwallet onto %s (%s) answered success" % (path, kind))

    def run_test(self):
        node = self.nodes[0]
        work = os.path.join(self.tmpdir, "targets")
        os.makedirs(work)
        victim = os.path.join(work, "victim")
        with open(victim, "w") as f:
            f.write("not the wallet's")
        root = os.geteuid() == 0

        cases = [
            ("pipe", "a named pipe", lambda p: os.mkfifo(p, 0o600)),
            ("sock", "a socket", make_socket),
            ("link", "a symbolic link", lambda p: os.symlink(victim, p)),
            ("dangling", "a symbolic link", lambda p: os.symlink(p + ".nothing", p)),
        ]
        if root:
            # A device node of the test's own: the system's are never named.
            cases.append(("device", "a device", lambda p: os.mknod(p, 0o600 | stat.S_IFCHR, os.makedev(1, 3))))
        for name, kind, make in cases:
            # A socket's address is short: it is made where its path fits.
            path = os.path.join(short_socket_dir() if make is make_socket else work, name)
            make(path)
            before = os.lstat(path)
            self.refused(node, path, kind)
            after = os.lstat(path)
            assert_equal((after.st_ino, after.st_mode, after.st_rdev), (before.st_ino, before.st_mode, before.st_rdev))
            assert not os.path.lexists(path + ".partial"), name
        with open(victim) as f:
            assert_equal(f.read(), "not the wallet's")
        if not root:
            before = os.stat("/dev/null")
            self.refused(node, "/dev/null", "a device")
            assert_equal(os.stat("/dev/null").st_ino, before.st_ino)

        # A directory under the wallet's name inside a destination directory.
        into = os.path.join(work, "into")
        os.makedirs(os.path.join(into, "wallet.dat"))
        try:
            node.backupwallet(into)
            raise AssertionError("backupwallet into %s answered success" % into)
        except RPCError as e:
            assert_equal(e.message, "Error: Wallet backup failed! The destination %s/wallet.dat is a directory, "
                         "not a regular file." % into)
        assert_equal(os.listdir(os.path.join(into, "wallet.dat")), [])

        # A regular file is still replaced, and a directory still receives a
        # file of the wallet's name.
        older = os.path.join(work, "older.bak")
        with open(older, "w") as f:
            f.write("an older backup")
        node.backupwallet(older)
        empty = os.path.join(work, "empty")
        os.makedirs(empty)
        node.backupwallet(empty)
        for path in (older, os.path.join(empty, "wallet.dat")):
            mode = os.lstat(path).st_mode
            assert stat.S_ISREG(mode), path
            with open(path, "rb") as f:
                assert_equal(f.read(16)[12:16], WALLET_MAGIC)
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    WalletBackupTargetsTest().main()

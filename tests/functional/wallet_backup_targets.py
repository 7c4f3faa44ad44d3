#!/usr/bin/env python3
"""backupwallet replaces a regular file and writes into a directory, but
refuses a destination that is a device, a named pipe, a socket, a symbolic
link or a directory under the wallet's name, saying what it is, and leaves
it as it was. Devices are only ever ones the test made itself (as root), or
the system's /dev/null when not root, where no run could replace it.

With two wallets, neither backupwallet nor dumpwallet of one writes a file
the wallet directory's storage uses, by any path to it (".", "..", a linked
directory, a second name, a second mount): the other wallet's file, the
logs, region files and temporaries, the originals a salvage keeps, the
directory lock and the library's log, existing or not yet. After each
refused call the node is killed and started again, and both wallets hold
every key and label they had; a second node is still kept out of the
directory. A user's own backup names there are written.

Nor does either write a file or folder the node keeps in its data
directory, by any path to it (".", "..", a linked directory, a second
name): the block and undo files and everything else in "blocks", the
chain state, the lock, the cookie, the peer, ban, pool and fee files, the
debug log, the key-value SQLite files, the onion key and the configuration
file, existing or not yet. The node then starts again on its chain; other
names in the data directory are the user's.

The same holds for the files the other networks keep in the same data
directory (the main network's in the directory itself, the test
network's in its folder), left there by a run of the program on each:
after each refused call the node is stopped and started again, and they
are as they were. So are every network's wallet files there, in the
network's folder and in its "wallets" folder: the default wallet, a wallet
of each -wallet name the node was given, the directory lock, the library's
log and the log folder.

And while a node of another network runs with its wallet directory
outside the data directory, neither call writes its wallet file, its lock,
its library's log or its log folder: the directory's lock tells that
another program holds them. That node, stopped and started again, holds
every key and label it had; a user's new file there is written."""

import base64
import os
import shutil
import socket
import stat
import subprocess

from test_framework.framework import FunctionalTest
from test_framework.node import RPCError, TestNode
from test_framework.util import assert_equal, short_socket_dir
from test_framework.wallet_secrets import assert_wallet_keeps, labelled_holdings

WALLET_MAGIC = b"\x62\x31\x05\x00"  # a Berkeley DB B-tree's magic at offset 12
SALVAGED = "b.dat.1700000000.bak"  # the form of the original a salvage keeps
MOVED_ASIDE = "database.1700000000.bak"  # logs the environment moved aside

WALLET_FILE = "is the file of the wallet b.dat"
OWN_FILE = "is the wallet file itself"
LOGS = "the folder of the wallet directory's database logs"
TEMPORARY = "has the name of a temporary file of the wallets or the database library in the wallet directory"
SALVAGE = "has the name under which a salvage keeps the original of a damaged wallet file"
LOCK = "is the lock file of the wallet directory"
LIBRARY_LOG = "is the database library's log of the wallet directory"

BLOCKS = "the folder of the node's block and undo files and its block index"
CHAIN_STATE = "the node's chain state database"

def assert_wallet_file(path):
    """path is a wallet file: a database file of the wallet's kind."""
    with open(path, "rb") as f:
        assert_equal(f.read(16)[12:16], WALLET_MAGIC)


def assert_backed_up(endpoint, targets):
    """backupwallet writes a wallet file at each of targets."""
    for target in targets:
        endpoint.backupwallet(target)
        assert_wallet_file(target)


def assert_refused(what, call, code, message):
    """call() is answered with the error code and message."""
    try:
        call()
        raise AssertionError("%s answered success" % what)
    except RPCError as e:
        assert_equal(e.code, code)
        assert_equal(e.message, message)


def assert_backup_refused(endpoint, target, named, reason):
    """backupwallet onto target is refused: the destination named is reason."""
    assert_refused("backupwallet onto %s" % target, lambda: endpoint.backupwallet(target), -4,
                   "Error: Wallet backup failed! The destination %s %s." % (named, reason))


def assert_dump_refused(endpoint, target, reason):
    """dumpwallet to target is refused: the destination is reason."""
    assert_refused("dumpwallet to %s" % target, lambda: endpoint.dumpwallet(target), -8,
                   "The destination %s %s; the wallet dump was not written" % (target, reason))


def make_socket(path):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.bind(path)
    s.close()


def state(path, live):
    """What a refused call must leave as it was: the kind and inode of what
    path names (None when nothing) and, unless the node itself writes it
    (live), its bytes."""
    try:
        st = os.lstat(path)
    except FileNotFoundError:
        return None
    data = None
    if stat.S_ISREG(st.st_mode) and not live:
        with open(path, "rb") as f:
            data = f.read()
    return (st.st_mode, st.st_ino, data)


class OtherNetworkNode(TestNode):
    """A node of the main network (network None) or the test network in
    the data directory datadir, another node's, its RPC on a port of its
    own."""

    def __init__(self, index, base_dir, datadir, network, extra_args=None):
        super().__init__(index, base_dir, extra_args)
        self.datadir = datadir
        self.network = network
        self.stdout_path = os.path.join(base_dir, "node%d-stdout.txt" % index)
        self.stderr_path = os.path.join(base_dir, "node%d-stderr.txt" % index)

    def folder(self):
        """The network's folder in the data directory (the main network's is the directory itself)."""
        if self.network is None:
            return self.datadir
        names = [d for d in os.listdir(self.datadir) if d.startswith("test") and
                 os.path.isdir(os.path.join(self.datadir, d))]
        assert_equal(len(names), 1)
        return os.path.join(self.datadir, names[0])

    def base_args(self):
        args = [a for a in super().base_args() if a != "-regtest"]
        return ([self.network] if self.network else []) + args + ["-connect=0"]

    def debug_log(self):
        try:
            with open(os.path.join(self.folder(), "debug.log"), "r", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def _auth_header(self):
        with open(os.path.join(self.folder(), ".cookie"), "r") as f:
            cookie = f.readline().strip()
        return "Basic " + base64.b64encode(cookie.encode()).decode()


class WalletBackupTargetsTest(FunctionalTest):
    num_nodes = 2

    def setup_nodes(self):
        self.nodes[0].start()
        self.nodes[0].wait_for_rpc()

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
            assert_wallet_file(path)
        assert_equal(node.stop(), 0)
        self.storage_files(node)
        self.node_files(node)

    def start_two(self, node):
        node.start(self.two_wallets)
        node.wait_for_rpc()
        return node.wallet("a.dat"), node.wallet("b.dat")

    def assert_whole_after_kill(self, node, trace):
        node.kill()
        a, b = self.start_two(node)
        for name, w in (("a.dat", a), ("b.dat", b)):
            assert_wallet_keeps(w, self.before[name], self.dump, "%s after %s and a kill" % (name, trace))
        return a, b

    def storage_files(self, node):
        top = os.path.join(self.tmpdir, "storage")
        wd = os.path.join(top, "wallets")
        os.makedirs(wd)
        self.dump = os.path.join(self.tmpdir, "dump.txt")
        # Region files in the environments' folders too.
        self.two_wallets = ["-walletdir=" + wd, "-privdb=0", "-keypool=5", "-wallet=a.dat", "-wallet=b.dat"]
        a, b = self.start_two(node)
        self.before = labelled_holdings((("a.dat", a), ("b.dat", b)), self.dump)
        assert self.before["a.dat"]["master"] != self.before["b.dat"]["master"]
        b_logs = os.path.join(wd, "database", "env.b.dat")
        assert os.path.exists(os.path.join(b_logs, "log.0000000001")), os.listdir(b_logs)
        assert os.path.exists(os.path.join(b_logs, "__db.001")), os.listdir(b_logs)

        # What a salvage and a failed open of earlier runs left.
        with open(os.path.join(wd, SALVAGED), "wb") as f:
            f.write(b"the original of a damaged b.dat")
        os.makedirs(os.path.join(wd, MOVED_ASIDE, "env.b.dat"))
        with open(os.path.join(wd, MOVED_ASIDE, "env.b.dat", "log.0000000001"), "wb") as f:
            f.write(b"logs b.dat may still need")
        # Other ways to the same files.
        linked = os.path.join(top, "linked")
        os.symlink(wd, linked)
        second_name = os.path.join(top, "second-name-of-b.dat")
        os.link(os.path.join(wd, "b.dat"), second_name)
        mounted = None
        if os.geteuid() == 0:
            mounted = os.path.join(top, "mounted")
            os.makedirs(mounted)
            if subprocess.call(["mount", "--bind", wd, mounted]) != 0:
                os.rmdir(mounted)
                mounted = None
        try:
            self.refused_targets(node, wd, linked, second_name, mounted)
        finally:
            if node.running():
                node.kill()
            if mounted is not None:
                subprocess.call(["umount", "-l", mounted])

    def refused_targets(self, node, wd, linked, second_name, mounted):
        j = os.path.join
        b_logs = j(wd, "database", "env.b.dat")
        # (target, the path the answer names, its reason)
        cases = [
            (j(wd, "b.dat"), None, WALLET_FILE),
            (j(wd, ".", "b.dat"), None, WALLET_FILE),
            (j(wd, "database", "..", "b.dat"), None, WALLET_FILE),
            (j(linked, "b.dat"), None, WALLET_FILE),
            (second_name, None, WALLET_FILE),
            (j(wd, "a.dat"), None, OWN_FILE),
            (j(b_logs, "log.0000000001"), None, LOGS),
            (j(b_logs, "log.0000000002"), None, LOGS),
            (j(b_logs, "__db.001"), None, LOGS),
            (j(b_logs, "fileids"), None, LOGS),
            (b_logs, j(b_logs, "a.dat"), LOGS),
            (j(wd, "database"), j(wd, "database", "a.dat"), LOGS),
            (j(linked, "database", "env.b.dat", "log.0000000001"), None, LOGS),
            (j(wd, MOVED_ASIDE, "env.b.dat", "log.0000000001"), None, LOGS),
            (j(wd, ".walletlock"), None, LOCK),
            (j(wd, "db.log"), None, LIBRARY_LOG),
            (j(wd, "b.dat.rewrite"), None, TEMPORARY),
            (j(wd, "__db.b.dat.rewrite"), None, TEMPORARY),
            (j(wd, "__db.b.dat"), None, TEMPORARY),
            (j(wd, "__db.001"), None, TEMPORARY),
            (j(wd, "b.dat.partial"), None, TEMPORARY),
            (j(wd, SALVAGED), None, SALVAGE),
        ]
        if mounted is not None:
            cases += [
                (j(mounted, "b.dat"), None, WALLET_FILE),
                (j(mounted, "database", "env.b.dat", "log.0000000001"), None, LOGS),
                (j(mounted, ".walletlock"), None, LOCK),
            ]
        a = node.wallet("a.dat")
        for target, named, reason in cases:
            named = named or target
            # The wallets' files and logs change as the node writes them.
            live = reason in (WALLET_FILE, OWN_FILE, LOGS, LIBRARY_LOG) and MOVED_ASIDE not in named
            before = state(named, live)
            try:
                a.backupwallet(target)
                raise AssertionError("backupwallet onto %s answered success" % target)
            except RPCError as e:
                assert_equal(e.code, -4)
                assert e.message.startswith("Error: Wallet backup failed! The destination %s " % named), e.message
                assert reason in e.message, (target, e.message)
            assert_equal(state(named, live), before)
            assert not os.path.lexists(named + ".partial"), named
            if reason == LOCK:
                # The lock still keeps a second node out of the directory.
                self.nodes[1].assert_start_fails(self.two_wallets, "Error initializing wallet database environment")
            a, _ = self.assert_whole_after_kill(node, "backupwallet onto %s" % target)

        # The dump makes only new files, and none where the storage makes
        # or deletes its own.
        for target, reason in ((j(b_logs, "log.0000000002"), LOGS), (j(wd, "database", "dump.txt"), LOGS),
                               (j(wd, "b.dat.rewrite"), TEMPORARY), (j(wd, "__db.b.dat.rewrite"), TEMPORARY),
                               (j(wd, "b.dat.1800000000.bak"), SALVAGE), (j(wd, "b.dat"), WALLET_FILE)):
            before = state(target, True)
            try:
                a.dumpwallet(target)
                raise AssertionError("dumpwallet to %s answered success" % target)
            except RPCError as e:
                assert_equal(e.code, -8)
                assert e.message.startswith("The destination %s " % target), e.message
                assert e.message.endswith(reason + "; the wallet dump was not written"), (target, e.message)
            assert_equal(state(target, True), before)
            a, _ = self.assert_whole_after_kill(node, "dumpwallet to %s" % target)

        # A user's own names in the wallet directory are written, and
        # written again.
        os.makedirs(j(wd, "mine"))
        for target in (j(wd, "backup-of-a.dat"), j(wd, "backup-of-a.dat"), j(wd, "a.dat.bak"), j(wd, "mine")):
            a.backupwallet(target)
        for path in (j(wd, "backup-of-a.dat"), j(wd, "a.dat.bak"), j(wd, "mine", "a.dat")):
            assert_wallet_file(path)
        a.dumpwallet(j(wd, "mine", "dump.txt"))
        assert os.path.isfile(j(wd, "mine", "dump.txt"))
        self.assert_whole_after_kill(node, "the backups")
        assert_equal(node.stop(), 0)

    def node_files(self, node):
        j = os.path.join
        conf = j(node.datadir, "yeltcoin.conf")
        with open(conf, "w") as f:
            f.write("# the user's settings\n")
        # A first run writes the files kept at shutdown (pool, fees, peers, bans).
        node.start()
        node.wait_for_rpc()
        assert_equal(node.stop(), 0)
        node.start()
        node.wait_for_rpc()
        net = j(node.datadir, "regtest")
        blocks = j(net, "blocks")
        tip = node.getbestblockhash()
        for name in ("blk00000.dat", "index"):
            assert os.path.exists(j(blocks, name)), os.listdir(blocks)
        for name in (".lock", ".cookie", "peers.dat", "banlist.dat", "mempool.dat", "fee_estimates.dat", "debug.log"):
            assert os.path.exists(j(net, name)), (name, os.listdir(net))
        top = j(self.tmpdir, "node-ways")
        os.makedirs(top)
        linked = j(top, "linked")
        os.symlink(node.datadir, linked)
        blocks_link = j(top, "blocks-link")
        os.symlink(blocks, blocks_link)
        second_cookie = j(top, "second-name-of-the-cookie")
        os.link(j(net, ".cookie"), second_cookie)

        def kept(what):
            return "is " + what

        def inside(folder, what):
            return "lies in %s, %s" % (folder, what)
        in_blocks = inside(blocks, BLOCKS)
        # (target, the path the answer names, its reason)
        cases = [
            (j(blocks, "blk00000.dat"), None, in_blocks),
            (j(blocks, "rev00000.dat"), None, in_blocks),
            (j(blocks, "blk00001.dat"), None, in_blocks),  # the next block file
            (j(blocks, "index", "CURRENT"), None, in_blocks),
            (blocks, j(blocks, "wallet.dat"), in_blocks),
            (j(net, ".", "blocks", "blk00000.dat"), None, in_blocks),
            (j(net, "chainstate", "..", "blocks", "blk00000.dat"), None, in_blocks),
            (j(linked, "regtest", "blocks", "blk00000.dat"), None, in_blocks),
            (j(blocks_link, "blk00000.dat"), None, in_blocks),
            (j(net, "chainstate", "CURRENT"), None, inside(j(net, "chainstate"), CHAIN_STATE)),
            (j(net, "chainstate"), j(net, "chainstate", "wallet.dat"), inside(j(net, "chainstate"), CHAIN_STATE)),
            (j(net, ".lock"), None, kept("the lock file of the node's data directory")),
            (j(linked, "regtest", ".lock"), None, kept("the lock file of the node's data directory")),
            (j(net, ".cookie"), None, kept("the node's RPC authentication cookie")),
            (second_cookie, None, kept("the node's RPC authentication cookie")),
            (j(net, "peers.dat"), None, kept("the node's file of peer addresses")),
            (j(net, "banlist.dat"), None, kept("the node's ban list")),
            (j(net, "mempool.dat"), None, kept("the node's saved memory pool")),
            (j(net, "fee_estimates.dat"), None, kept("the node's fee estimates")),
            (j(net, "onion_private_key"), None, kept("the node's onion service key")),
            (j(net, "debug.log"), None, kept("the node's debug log")),
            (j(net, "yeltcoin_node.db"), None, kept("the node's key-value SQLite database")),
            (j(net, "restored_index.db"), None, kept("the progress file of the node's key-value SQLite database")),
            (conf, None, kept("the node's configuration file")),
            (j(net, "..", "yeltcoin.conf"), None, kept("the node's configuration file")),
        ]
        for target, named, reason in cases:
            named = named or target
            # The log grows as the node runs.
            live = named.endswith("debug.log") or "index" in named or "chainstate" in named
            before = state(named, live)
            assert_backup_refused(node, target, named, reason)
            assert_equal(state(named, live), before)
            assert not os.path.lexists(named + ".partial"), named

        # The dump makes only new files, and none where the node makes its own.
        for target, reason in ((j(blocks, "blk00001.dat"), in_blocks),
                               (j(net, "chainstate", "dump.txt"), inside(j(net, "chainstate"), CHAIN_STATE)),
                               (j(net, "yeltcoin_node.db"), kept("the node's key-value SQLite database")),
                               (j(net, "mempool.dat"), kept("the node's saved memory pool"))):
            before = state(target, False)
            assert_dump_refused(node, target, reason)
            assert_equal(state(target, False), before)

        # The user's own names in the data directory are written.
        assert_backed_up(node, (j(net, "backup.dat"), j(node.datadir, "wallet-backup.dat"), j(net, "blocks.bak")))
        node.dumpwallet(j(net, "dump.txt"))
        assert os.path.isfile(j(net, "dump.txt"))

        # The next start finds its chain as it was.
        assert_equal(node.stop(), 0)
        node.start()
        node.wait_for_rpc()
        assert_equal(node.getbestblockhash(), tip)
        node.getnewaddress()
        assert_equal(node.stop(), 0)
        self.other_networks_files(node, tip)

    def other_network_run(self, node, args):
        """One run of the program on another network in this node's data
        directory, to the end of its block import, as a user may start it."""
        node.run_once(args + ["-datadir=" + node.datadir, "-server=0", "-listen=0", "-connect=0", "-dnsseed=0",
                              "-upnp=0", "-listenonion=0", "-discover=0", "-stopafterblockimport=1"],
                      expect_code=(0, 1))

    def other_networks_files(self, node, tip):
        j = os.path.join
        base = node.datadir
        # The program names the test network's folder: the one it adds.
        before = set(os.listdir(base))
        self.other_network_run(node, ["-testyelt"])
        added = [d for d in set(os.listdir(base)) - before if os.path.isdir(j(base, d)) and d != "wallets"]
        assert_equal(len(added), 1)
        test_net = j(base, added[0])
        self.other_network_run(node, [])
        networks = (("main", base), ("test", test_net))
        for _, folder in networks:
            for name in ("blocks", "chainstate", ".lock", "debug.log"):
                assert os.path.exists(j(folder, name)), (folder, name, os.listdir(folder))
            assert os.path.exists(j(folder, "blocks", "blk00000.dat")), os.listdir(j(folder, "blocks"))
            # What a longer run with its server and a wallet would have left too.
            for name in (".cookie", "peers.dat", "banlist.dat", "mempool.dat", "fee_estimates.dat",
                         "onion_private_key", "yeltcoin_node.db", "restored_index.db", j("blocks", "rev00000.dat")):
                if not os.path.exists(j(folder, name)):
                    with open(j(folder, name), "wb") as f:
                        f.write(b"left by a run on another network")
        linked = j(self.tmpdir, "node-ways", "linked")
        net = j(base, "regtest")

        def kept(what, network):
            return "is %s on the %s network" % (what, network)

        def inside(folder, what, network):
            return "lies in %s, %s on the %s network" % (folder, what, network)
        # (target, the path the answer names, its reason)
        cases = []
        for network, folder in networks:
            blocks = j(folder, "blocks")
            chainstate = j(folder, "chainstate")
            in_blocks = inside(blocks, BLOCKS, network)
            in_chainstate = inside(chainstate, CHAIN_STATE, network)
            cases += [
                (j(blocks, "blk00000.dat"), None, in_blocks),
                (j(blocks, "rev00000.dat"), None, in_blocks),
                (j(blocks, "blk00001.dat"), None, in_blocks),
                (j(blocks, "index", "CURRENT"), None, in_blocks),
                (blocks, j(blocks, "wallet.dat"), in_blocks),
                (j(chainstate, "CURRENT"), None, in_chainstate),
                (chainstate, j(chainstate, "wallet.dat"), in_chainstate),
                (j(folder, ".lock"), None, kept("the lock file of the node's data directory", network)),
                (j(folder, ".cookie"), None, kept("the node's RPC authentication cookie", network)),
                (j(folder, "peers.dat"), None, kept("the node's file of peer addresses", network)),
                (j(folder, "banlist.dat"), None, kept("the node's ban list", network)),
                (j(folder, "mempool.dat"), None, kept("the node's saved memory pool", network)),
                (j(folder, "fee_estimates.dat"), None, kept("the node's fee estimates", network)),
                (j(folder, "onion_private_key"), None, kept("the node's onion service key", network)),
                (j(folder, "debug.log"), None, kept("the node's debug log", network)),
                (j(folder, "yeltcoin_node.db"), None, kept("the node's key-value SQLite database", network)),
                (j(folder, "restored_index.db"), None,
                 kept("the progress file of the node's key-value SQLite database", network)),
            ]
        # Other ways to them: through this network's folder, a linked data directory.
        cases += [
            (j(net, "..", "blocks", "blk00000.dat"), None, inside(j(base, "blocks"), BLOCKS, "main")),
            (j(linked, "chainstate", "CURRENT"), None, inside(j(base, "chainstate"), CHAIN_STATE, "main")),
            (j(linked, os.path.basename(test_net), ".lock"), None,
             kept("the lock file of the node's data directory", "test")),
        ]
        node.start()
        node.wait_for_rpc()
        for target, named, reason in cases:
            # No node of theirs runs: nothing there changes, the logs included.
            self.refused_then_restart(node, node, target, named, reason, dump=False)
        for target, reason in ((j(base, "blocks", "blk00001.dat"), inside(j(base, "blocks"), BLOCKS, "main")),
                               (j(test_net, "chainstate", "dump.txt"),
                                inside(j(test_net, "chainstate"), CHAIN_STATE, "test"))):
            assert_dump_refused(node, target, reason)
            assert not os.path.lexists(target), target

        # The user's own names in the other networks' folders are written.
        assert_backed_up(node, (j(test_net, "backup.dat"), j(base, "blocks.bak")))
        assert_equal(node.getbestblockhash(), tip)
        assert_equal(node.stop(), 0)
        self.other_networks_wallets(node, networks)
        self.running_other_network(node)

    def refused_then_restart(self, node, endpoint, target, named, reason, args=None, dump=True):
        """backupwallet and dumpwallet (dump) onto target are refused with
        reason, and neither they nor a restart change what named is."""
        named = named or target
        before = state(named, False)
        assert_backup_refused(endpoint, target, named, reason)
        if dump and named == target:
            assert_dump_refused(endpoint, target, reason)
        assert_equal(state(named, False), before)
        assert not os.path.lexists(named + ".partial"), named
        assert_equal(node.stop(), 0)
        node.start(args)
        node.wait_for_rpc()
        assert_equal(state(named, False), before)
        assert not os.path.lexists(named + ".partial"), named

    def other_networks_wallets(self, node, networks):
        """Every network's wallet files in the data directory, as a run of
        each may keep them, whether they are there yet or not."""
        j = os.path.join
        base = node.datadir
        net = j(base, "regtest")
        extra = "extra.dat"
        args = ["-wallet=wallet.dat", "-wallet=" + extra]

        def kept(what, network):
            return "is %s of the %s network" % (what, network)

        # Each other network's run left its wallet in one of the two places.
        left = {}
        for network, folder in networks:
            found = [p for p in (j(folder, "wallet.dat"), j(folder, "wallets", "wallet.dat")) if os.path.isfile(p)]
            assert_equal(len(found), 1)
            left[network] = found[0]
            assert_wallet_file(found[0])
        # (target, the path the answer names, its reason)
        cases = []
        folders = list(networks) + [("regtest", net)]
        for network, folder in folders:
            for where in (folder, j(folder, "wallets")):
                if network == "regtest" and where == j(net, "wallets"):
                    continue  # this node's own wallet directory
                if not os.path.isdir(where):
                    os.makedirs(where)
                cases += [
                    (j(where, "wallet.dat"), None, kept("a wallet file", network)),
                    (j(where, extra), None, kept("a wallet file", network)),
                    (j(where, ".walletlock"), None, kept("the lock file of a wallet directory", network)),
                    (j(where, "db.log"), None, kept("the database library's log of a wallet directory", network)),
                ]
                logs = j(where, "database")
                logs_text = "the folder of the database logs of a wallet directory"
                if os.path.isdir(logs):
                    # A folder receives the wallet's name.
                    cases.append((logs, j(logs, "wallet.dat"), "lies in %s, %s of the %s network"
                                  % (logs, logs_text, network)))
                else:
                    cases.append((logs, None, kept(logs_text, network)))
        # Other ways to the main network's wallet: through this network's
        # folder, a linked data directory.
        main_wallet = os.path.relpath(left["main"], base)
        cases += [
            (j(net, "..", main_wallet), None, None),
            (j(self.tmpdir, "node-ways", "linked", main_wallet), None, None),
        ]
        node.start(args)
        node.wait_for_rpc()
        own = node.wallet("wallet.dat")
        for target, named, reason in cases:
            if reason is None:
                reason = kept("a wallet file", "main")
            self.refused_then_restart(node, own, target, named, reason, args)
            own = node.wallet("wallet.dat")
        # The user's own names beside them are written.
        assert_backed_up(own, (j(base, "wallets", "wallet-backup.dat"), j(net, "wallet-backup.dat")))
        assert_equal(node.stop(), 0)

    def running_other_network(self, node):
        """A node of the main network runs in the same data directory, its
        wallet directory outside it: what that node holds is refused."""
        j = os.path.join
        outside = j(self.tmpdir, "main-wallets")
        os.makedirs(outside)
        other = OtherNetworkNode(len(self.nodes), self.tmpdir, node.datadir, None,
                                 ["-walletdir=" + outside, "-privdb=0", "-keypool=5"])
        self.nodes.append(other)
        other.start()
        other.wait_for_rpc()
        dump = j(self.tmpdir, "main-dump.txt")
        before = labelled_holdings((("main", other),), dump)["main"]
        logs = j(outside, "database")
        assert os.path.isdir(logs), os.listdir(outside)
        env_logs = [j(logs, d) for d in os.listdir(logs)]
        assert env_logs, os.listdir(logs)
        held = "a wallet directory that another running program holds"
        cases = [
            (j(outside, "wallet.dat"), None, "is a wallet file of " + held),
            (j(outside, ".", "wallet.dat"), None, "is a wallet file of " + held),
            (j(outside, ".walletlock"), None, "is the lock file of " + held),
            (j(outside, "db.log"), None, "is the database library's log of " + held),
            (logs, j(logs, "wallet.dat"), "lies in %s, the folder of the database logs of %s" % (logs, held)),
            (j(env_logs[0], "log.0000000001"), None,
             "lies in %s, the folder of the database logs of %s" % (logs, held)),
        ]
        node.start()
        node.wait_for_rpc()
        for target, named, reason in cases:
            named = named or target
            assert_backup_refused(node, target, named, reason)
            assert not os.path.lexists(named + ".partial"), named
            # The running node's wallet, read again from its file.
            assert_equal(other.stop(), 0)
            other.start()
            other.wait_for_rpc()
            assert_wallet_keeps(other, before, dump, "the main network's wallet after backupwallet onto %s" % target)
        # A new name of the user's there is written.
        assert_backed_up(node, (j(outside, "regtest-backup.dat"),))
        assert_equal(node.stop(), 0)
        assert_equal(other.stop(), 0)


if __name__ == "__main__":
    WalletBackupTargetsTest().main()

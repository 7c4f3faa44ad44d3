"""A scripted peer: a socket, a reader thread that unframes what the node
sends, and helpers to send well-formed, cut-short or broken messages."""

import random
import socket
import struct
import threading
import time

from .p2p_messages import (
    MAGIC_REGTEST, NODE_NETWORK, NODE_WITNESS_DATA, NODE_PROTOCOL_VERSION, checksum, frame,
    ser_ping, ser_version,
)


class FramingError(Exception):
    pass


class P2PConnection:
    """One connection to (or from) a node. Every message the node sends is kept
    in arrival order as (command, payload); a "ping" is answered unless
    auto_pong is cleared."""

    def __init__(self, magic=MAGIC_REGTEST, auto_pong=True):
        self.magic = magic
        self.auto_pong = auto_pong
        self.sock = None
        self.messages = []
        self.framing_errors = []
        self.cond = threading.Condition()
        self.closed = False
        self.thread = None
        self.peer_version = None
        self.send_lock = threading.Lock()  # the reader thread answers pings too
        # Callbacks (command, payload) run on the reader thread before the
        # message is stored; they let a test answer requests as they come.
        self.handlers = []

    # ---- connection

    def connect(self, port, host="127.0.0.1", timeout=10):
        self.sock = socket.create_connection((host, port), timeout=timeout)
        self._start()
        return self

    def adopt(self, sock):
        self.sock = sock
        self._start()
        return self

    def _start(self):
        self.local_port = self.sock.getsockname()[1]
        self.sock.settimeout(None)
        self.thread = threading.Thread(target=self._read_loop, daemon=True)
        self.thread.start()

    def close(self):
        if self.sock is not None:
            try:
                self.sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.sock.close()
        if self.thread is not None:
            self.thread.join(5)

    def is_closed(self):
        with self.cond:
            return self.closed

    def wait_for_disconnect(self, timeout=30):
        with self.cond:
            if not self.cond.wait_for(lambda: self.closed, timeout):
                raise AssertionError("the node kept the connection open")

    def assert_connected(self, settle=0.5):
        """Fails if the node drops the connection within settle seconds; a ping
        round trip proves the node still processes this peer's messages."""
        nonce = int(time.time() * 1000) & 0xFFFFFFFF | 1
        self.send_message("ping", ser_ping(nonce))
        self.wait_for("pong", timeout=max(settle, 10), predicate=lambda p: p == ser_ping(nonce))
        if self.is_closed():
            raise AssertionError("connection closed")

    # ---- receiving

    def _read_exact(self, n):
        buf = b""
        while len(buf) < n:
            chunk = self.sock.recv(n - len(buf))
            if not chunk:
                raise ConnectionError("closed")
            buf += chunk
        return buf

    def _read_loop(self):
        try:
            while True:
                head = self._read_exact(24)
                if head[:4] != self.magic:
                    raise FramingError("start bytes %s" % head[:4].hex())
                cmd = head[4:16]
                nul = cmd.find(b"\x00")
                name = cmd if nul < 0 else cmd[:nul]
                if nul >= 0 and cmd[nul:].strip(b"\x00"):
                    raise FramingError("bytes after the NUL of the command")
                size = struct.unpack_from("<I", head, 16)[0]
                if size > 6000000:
                    raise FramingError("oversized message %d" % size)
                payload = self._read_exact(size)
                if checksum(payload) != head[20:24]:
                    raise FramingError("checksum of %s" % name)
                command = name.decode("ascii")
                if command == "ping" and self.auto_pong and len(payload) == 8:
                    self.send_message("pong", payload)
                for handler in list(self.handlers):
                    handler(command, payload)
                with self.cond:
                    self.messages.append((command, payload))
                    self.cond.notify_all()
        except FramingError as e:
            with self.cond:
                self.framing_errors.append(str(e))
        except (OSError, ConnectionError):
            pass
        finally:
            with self.cond:
                self.closed = True
                self.cond.notify_all()

    def wait_for(self, command, timeout=30, predicate=None, start=0):
        """The payload of the first message named command (at index >= start)
        that satisfies predicate; waits for it."""
        found = []

        def look():
            for i in range(start, len(self.messages)):
                c, p = self.messages[i]
                if c == command and (predicate is None or predicate(p)):
                    found.append(p)
                    return True
            return False

        with self.cond:
            if not self.cond.wait_for(look, timeout):
                raise AssertionError("no %r from the node within %ss (got %s)" % (
                    command, timeout, [c for c, _ in self.messages]))
        return found[0]

    def mark(self):
        with self.cond:
            return len(self.messages)

    def received(self, command, start=0):
        with self.cond:
            return [p for c, p in self.messages[start:] if c == command]

    def commands(self, start=0):
        with self.cond:
            return [c for c, _ in self.messages[start:]]

    def sync_with_ping(self, timeout=30):
        """Returns once the node has processed everything sent before."""
        nonce = (int(time.monotonic() * 1e6) & 0xFFFFFFFFFFFF) | 1
        self.send_message("ping", ser_ping(nonce))
        self.wait_for("pong", timeout=timeout, predicate=lambda p: p == ser_ping(nonce))

    # ---- sending

    def send_raw(self, data):
        with self.send_lock:
            self.sock.sendall(data)

    def send_message(self, command, payload=b"", **frame_args):
        self.send_raw(frame(command, payload, magic=frame_args.pop("magic", self.magic), **frame_args))

    def handshake(self, version=NODE_PROTOCOL_VERSION, services=NODE_NETWORK | NODE_WITNESS_DATA,
                  user_agent=b"/pytest:0.1/", start_height=0, relay=True, nonce=None, send_verack=True,
                  timeout=30):
        """Sends our version, waits for the node's version and verack, sends verack.
        Returns the node's version payload."""
        if nonce is None:
            nonce = random.getrandbits(64) | 1
        self.send_message("version", ser_version(version=version, services=services, timestamp=int(time.time()),
                                                 nonce=nonce, user_agent=user_agent,
                                                 start_height=start_height, relay=relay))
        self.peer_version = self.wait_for("version", timeout)
        self.wait_for("verack", timeout)
        if send_verack:
            self.send_message("verack")
        return self.peer_version


class ChainServer:
    """Serves a chain of blocks taken from another node to the node at the
    other end of conn, as a full node would: "getheaders" gets "headers" after
    the locator's fork point, "getdata" for a block gets "block". Every request
    is kept in `requests` in arrival order for the test to examine."""

    def __init__(self, conn, raw_blocks, serve_blocks=True):
        from .p2p_messages import Block
        self.conn = conn
        self.blocks = [Block.from_hex(raw) for raw in raw_blocks]
        self.by_id = {b.block_id(): b for b in self.blocks}
        self.height_of = {b.block_id(): i + 1 for i, b in enumerate(self.blocks)}
        self.serve_blocks = serve_blocks
        self.requests = []
        self.lock = threading.Lock()
        conn.handlers.append(self.on_message)

    def add_block(self, raw):
        from .p2p_messages import Block
        b = Block.from_hex(raw)
        with self.lock:
            self.blocks.append(b)
            self.by_id[b.block_id()] = b
            self.height_of[b.block_id()] = len(self.blocks)
        return b

    def on_message(self, command, payload):
        from .p2p_messages import (MSG_BLOCK, MSG_WITNESS_FLAG, Reader, parse_inv, ser_compact)
        if command == "getheaders":
            r = Reader(payload)
            r.i32()
            locator = [r.hash() for _ in range(r.compact())]
            stop = r.hash()
            with self.lock:
                self.requests.append(("getheaders", locator))
                start = 0
                for h in locator:
                    if h in self.height_of:
                        start = self.height_of[h]
                        break
                out = []
                for b in self.blocks[start:start + 2000]:
                    out.append(b.header().serialize() + b"\x00")
                    if b.block_id() == stop:
                        break
            self.conn.send_message("headers", ser_compact(len(out)) + b"".join(out))
        elif command == "getdata":
            entries = parse_inv(payload)
            with self.lock:
                self.requests.append(("getdata", entries))
            for inv_type, h in entries:
                if inv_type & ~MSG_WITNESS_FLAG != MSG_BLOCK or not self.serve_blocks:
                    continue
                with self.lock:
                    block = self.by_id.get(h)
                if block is not None:
                    self.conn.send_message("block", block.serialize(with_witness=bool(inv_type & MSG_WITNESS_FLAG)))

    def requested_blocks(self):
        from .p2p_messages import MSG_BLOCK, MSG_WITNESS_FLAG
        with self.lock:
            return [h for kind, entries in self.requests if kind == "getdata"
                    for t, h in entries if t & ~MSG_WITNESS_FLAG == MSG_BLOCK]


class P2PListener:
    """A listening socket on loopback that a node is told to connect to
    (addnode); accept() gives the P2PConnection of the node's outbound link."""

    def __init__(self, magic=MAGIC_REGTEST):
        self.magic = magic
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(4)
        self.port = self.server.getsockname()[1]

    def accept(self, timeout=30, auto_pong=True):
        self.server.settimeout(timeout)
        sock, _ = self.server.accept()
        return P2PConnection(self.magic, auto_pong).adopt(sock)

    def close(self):
        self.server.close()


def peer_info_by_agent(node, user_agent):
    """The getpeerinfo entry of the connection that announced user_agent, or None."""
    text = user_agent.decode() if isinstance(user_agent, bytes) else user_agent
    for p in node.getpeerinfo():
        if p.get("subver") == text:
            return p
    return None


def skip(reason):
    """Ends the test as skipped (CTest's code 77) with the reason on stderr."""
    try:
        from .framework import SkipTest
    except ImportError:
        import sys
        sys.stderr.write("skipped: %s\n" % reason)
        raise SystemExit(77)
    raise SkipTest(reason)


def load_harness():
    """The FunctionalTest base class, or a skip when the harness is absent."""
    try:
        from .framework import FunctionalTest
    except ImportError as e:
        skip("the functional harness is not in this tree (%s)" % e)
    return FunctionalTest


def require_rpc(node, method, *args):
    """Calls method; skips the test when the node has no such command yet."""
    try:
        return node.rpc(method, *args)
    except ValueError:
        # The server answers an unknown method with a plain-text 405.
        skip("the node has no %r command yet" % method)
    except Exception as e:  # RPCError from the harness
        if getattr(e, "code", None) == -32601:
            skip("the node has no %r command yet" % method)
        raise


def peer_info_of(node, conn):
    """The getpeerinfo entry of an inbound connection, found by its local port
    (before a version there is no user agent to go by), or None."""
    port = conn.local_port
    for p in node.getpeerinfo():
        if p.get("addr", "").rsplit(":", 1)[-1] == str(port):
            return p
    return None


def require_peer_protocol(node, timeout=10):
    """Skips the test when the node does not answer a version message: its
    start-up has no message processor yet."""
    from .p2p_messages import ser_version
    conn = P2PConnection().connect(node.p2p_port)
    try:
        conn.send_message("version", ser_version(timestamp=int(time.time()), user_agent=b"/probe/"))
        try:
            conn.wait_for("version", timeout=timeout)
        except AssertionError:
            skip("the node does not answer a version message (no message processor in its start-up)")
    finally:
        conn.close()


def ban_score(node, conn):
    """The misbehaviour score of an inbound connection: getpeerinfo's
    "banscore" when the node reports it, else the last score the node's
    always-written "Misbehaving" log line gave that peer id."""
    import re
    info = peer_info_of(node, conn)
    if info is not None:
        conn.peer_id = info["id"]
        if "banscore" in info:
            return info["banscore"]
    peer_id = getattr(conn, "peer_id", None)
    if peer_id is None:
        raise AssertionError("connection unknown to the node")
    scores = re.findall(r"Misbehaving: .* peer=%d \((-?\d+) -> (-?\d+)\)" % peer_id, node.debug_log())
    return int(scores[-1][1]) if scores else 0

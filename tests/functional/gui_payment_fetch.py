#!/usr/bin/env python3
"""The desktop program's fetch of payment requests from one merchant that
refuses to finish: yeltcoin-qt on regtest, offscreen, handed "r=" URIs by
second instances as a user's browser would. Seven replies are cut off for
their size while their error boxes stay open (nobody answers them); the
merchant, which counts its connections, sees every one of them closed, and
an eighth fetch from the same host still reaches it and brings a request
to the send page. The program then stops on the stop command with the
boxes still open."""

import os
import socket
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from gui_program import DesktopNode  # noqa: E402
from test_framework.address import regtest_key_hash_address  # noqa: E402
from test_framework.framework import FunctionalTest  # noqa: E402
from test_framework.util import assert_equal, wait_until  # noqa: E402

REFUSED = 7
PAYEE_HASH = b"\x42" * 20


def field(number, value):
    """One length-delimited field of the protobuf wire format."""
    assert len(value) < 128
    return bytes([number << 3 | 2, len(value)]) + value


def varint_field(number, value):
    out = bytes([number << 3])
    while True:
        low, value = value & 0x7F, value >> 7
        if value:
            out += bytes([low | 0x80])
        else:
            return out + bytes([low])


def unsigned_request():
    """A regtest request without signature for 0.01 coin to PAYEE_HASH."""
    script = b"\x76\xa9\x14" + PAYEE_HASH + b"\x88\xac"
    output = varint_field(1, 1000000) + field(2, script)
    details = field(1, b"regtest") + field(2, output) + varint_field(3, 1600000000)
    return field(2, b"none") + field(4, details)


class Merchant:
    """HTTP/1.1 on loopback, connections kept alive. "/big..." declares
    200000 bytes, sends 60000 and waits for more requests; "/good" sends a
    request and closes."""

    def __init__(self):
        self.lock = threading.Lock()
        self.open = 0
        self.paths = []
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(32)
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.accept, daemon=True).start()

    def counts(self):
        with self.lock:
            return self.open, list(self.paths)

    def accept(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    def serve(self, conn):
        with self.lock:
            self.open += 1
        try:
            pending = b""
            while True:
                while b"\r\n\r\n" not in pending:
                    data = conn.recv(4096)
                    if not data:
                        return
                    pending += data
                head, pending = pending.split(b"\r\n\r\n", 1)
                path = head.split(b" ")[1].decode()
                with self.lock:
                    self.paths.append(path)
                if path == "/good":
                    body = unsigned_request()
                    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/yeltcoin-paymentrequest\r\n"
                                 b"Connection: close\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
                    return
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/yeltcoin-paymentrequest\r\n"
                             b"Content-Length: 200000\r\n\r\n" + b"x" * 60000)
        except OSError:
            pass
        finally:
            conn.close()
            with self.lock:
                self.open -= 1


class GuiPaymentFetchTest(FunctionalTest):
    def setup_nodes(self):
        if not os.environ.get("YELT_QT_PROGRAM"):
            self.skip("YELT_QT_PROGRAM is not set (no desktop program in this build)")
        self.nodes = [DesktopNode(0, self.tmpdir, ["-debug=qt"])]

    def hand_off(self, url):
        """A second instance that hands the URI to the running one and exits."""
        node = self.nodes[0]
        home = os.path.join(node.datadir, "home")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_RUNTIME_DIR=node.runtime_dir)
        uri = "yeltcoin:?r=" + url.replace(":", "%3A").replace("/", "%2F")
        args = [os.environ["YELT_QT_PROGRAM"]] + node.base_args() + node.extra_args + [uri]
        done = subprocess.run(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        assert_equal(done.returncode, 0)

    def run_test(self):
        node = self.nodes[0]
        merchant = Merchant()
        base = "http://127.0.0.1:%d" % merchant.port
        node.start()
        node.wait_for_rpc(timeout=120)
        # The payment server takes URIs once the window is up.
        wait_until(lambda: "PaymentServer::initNetManager" in node.debug_log(), timeout=120)

        for i in range(1, REFUSED + 1):
            self.hand_off("%s/big%d" % (base, i))
            wait_until(lambda: "/big%d" % i in merchant.counts()[1], timeout=60)
            wait_until(lambda: node.debug_log().count("Payment request too large (200000 bytes") == i, timeout=60)
        # Refused, their boxes open: no connection is left to the merchant.
        wait_until(lambda: merchant.counts()[0] == 0, timeout=30)

        self.hand_off(base + "/good")
        payee = regtest_key_hash_address(PAYEE_HASH)
        wait_until(lambda: "Insecure payment request to " + payee in node.debug_log(), timeout=60)
        assert_equal(merchant.counts()[1], ["/big%d" % i for i in range(1, REFUSED + 1)] + ["/good"])

        node.rpc("stop")
        assert_equal(node.wait_for_exit(120), 0)


if __name__ == "__main__":
    GuiPaymentFetchTest().main()

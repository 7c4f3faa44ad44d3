#!/usr/bin/env python3
"""A request whose head has a field name that is not a token is answered 400
and its connection closed, before its body or its credentials are read: a
blank or a tab between a field's name and its colon ("Content-Length :
213", "Transfer-Encoding : chunked", any field), or another byte that a
proxy in front may trim as white space (a vertical tab, a form feed, 0x1c,
0x1f, 0x85, 0xa0, two of them). A body holding a second request with good
credentials is never run as the next request of the keep-alive connection,
whether the outer request shows credentials or not. A tab as the optional
white space after a field's colon is taken as a blank is: the value is read
and the body with it, never as the next request. A well-formed request on a
new connection is answered as usual afterwards."""

import json
import socket

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal


def exchange(port, data):
    """Sends data on a new connection and reads until the node closes it;
    everything it answered."""
    s = socket.create_connection(("127.0.0.1", port), timeout=120)
    s.sendall(data)
    reply = b""
    try:
        while True:
            part = s.recv(65536)
            if not part:
                break
            reply += part
    except ConnectionResetError:
        pass  # the node closed with the inner request unread
    s.close()
    return reply


class HttpFieldNamesTest(FunctionalTest):
    num_nodes = 1

    def run_test(self):
        node = self.nodes[0]
        auth = node._auth_header().encode()
        inner_body = json.dumps({"id": "inner", "method": "getblockcount", "params": []}).encode()
        inner = (b"POST / HTTP/1.1\r\nHost: x\r\nAuthorization: %s\r\nContent-Length: %d\r\n\r\n" %
                 (auth, len(inner_body))) + inner_body
        chunked_inner = b"%x\r\n%s\r\n0\r\n\r\n" % (len(inner), inner)
        cases = [
            (b"Content-Length : %d" % len(inner), inner),
            (b"Content-Length\t: %d" % len(inner), inner),
            (b"Content-Length \t : %d" % len(inner), inner),
            (b"content-length :%d" % len(inner), inner),
            (b"Transfer-Encoding : chunked", chunked_inner),
            (b"Transfer-Encoding\t: chunked", chunked_inner),
            # Any field, the length itself well formed.
            (b"X-Anything : y\r\nContent-Length: %d" % len(inner), inner),
        ]
        # Bytes that C's isspace() or Unicode calls white space.
        for odd in (b"\x0b", b"\x0c", b"\x1c", b"\x1f", b"\x85", b"\xa0", b"\xc2\xa0", b"\x0b\x0c", b"\x0c "):
            cases.append((b"Content-Length%s: %d" % (odd, len(inner)), inner))
            cases.append((b"Transfer-Encoding%s: chunked" % odd, chunked_inner))
        for field, body in cases:
            for credentials in (b"", b"Authorization : %s\r\n" % auth, b"Authorization: %s\r\n" % auth):
                head = b"POST / HTTP/1.1\r\nHost: x\r\n%s%s\r\n\r\n" % (credentials, field)
                reply = exchange(node.rpc_port, head + body)
                what = (field, credentials[:14])
                assert reply.startswith(b"HTTP/1.1 400 "), (what, reply[:200])
                # One answer, and the inner request was never run.
                assert_equal(reply.count(b"HTTP/1.1 "), 1)
                assert b"inner" not in reply, (what, reply)
                assert b"Bad header field: a field name must be" in reply, (what, reply)

        # A tab after the colon: the length and the coding are read, so the
        # body is this request's, whatever it holds.
        call = b"Authorization: %s\r\n" % auth
        chunked_call = b"%x\r\n%s\r\n0\r\n\r\n" % (len(inner_body), inner_body)
        for field, body in [(b"Content-Length:\t%d" % len(inner_body), inner_body),
                            (b"Content-Length: \t %d\t" % len(inner_body), inner_body),
                            (b"Transfer-Encoding:\tchunked", chunked_call)]:
            for credentials in (call, b"Authorization:\t%s\r\n" % auth):
                head = b"POST / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n%s%s\r\n\r\n" % (credentials, field)
                reply = exchange(node.rpc_port, head + body)
                assert reply.startswith(b"HTTP/1.1 200 "), (field, reply[:200])
                assert_equal(reply.count(b"HTTP/1.1 "), 1)
                assert b'"id":"inner"' in reply, (field, reply)
        # A well-formed request after them ends the connection.
        last_body = json.dumps({"id": "last", "method": "getblockcount", "params": []}).encode()
        last = (b"POST / HTTP/1.1\r\nHost: x\r\nConnection: close\r\nAuthorization: %s\r\nContent-Length: %d\r\n\r\n" %
                (auth, len(last_body))) + last_body
        for field, body in [(b"Content-Length:\t%d" % len(inner), inner),
                            (b"Transfer-Encoding:\tchunked", chunked_inner)]:
            for credentials in (b"", call):
                head = b"POST / HTTP/1.1\r\nHost: x\r\n%s%s\r\n\r\n" % (credentials, field)
                reply = exchange(node.rpc_port, head + body + last)
                what = (field, credentials[:14])
                # The outer request's answer, then at most the last one's:
                # the inner request was never run.
                assert reply.startswith(b"HTTP/1.1 500 " if credentials else b"HTTP/1.1 401 "), (what, reply[:200])
                assert b"inner" not in reply, (what, reply)
                assert reply.count(b"HTTP/1.1 ") == 1 or (reply.count(b"HTTP/1.1 ") == 2 and b'"id":"last"' in reply), \
                    (what, reply)

        # The same request with its fields well formed is answered.
        reply = exchange(node.rpc_port, b"POST / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                         b"Authorization: %s\r\nContent-Length: %d\r\n\r\n%s" % (auth, len(inner_body), inner_body))
        assert reply.startswith(b"HTTP/1.1 200 "), reply[:200]
        assert_equal(node.getblockcount(), 0)


if __name__ == "__main__":
    HttpFieldNamesTest().main()

#!/usr/bin/env python3
"""Template long polls never keep the other callers out: with more
`getblocktemplate_original` long polls than workers (the default 4), the
owner's calls on new connections are answered, a block ends every poll with
a template on the new tip, and `stop` is answered and ends the node while
another round of polls waits."""

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal, wait_until

from rpc_long_poll_stop import CALL_SECONDS, STOP_SECONDS, LongPoll

POLLS = 6
SERVER_TIMEOUT = 3600
# The secp256k1 generator point, compressed: any valid key makes an address.
KEY = "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"


class TemplateLongPollStopTest(FunctionalTest):
    num_nodes = 2
    extra_args = [["-rpcservertimeout=%d" % SERVER_TIMEOUT, "-debug=http"], []]

    def start_polls(self, node, first_id):
        longpollid = node.getblocktemplate_original()["longpollid"]
        polls = [LongPoll(node, first_id + i, "getblocktemplate_original", [{"longpollid": longpollid}])
                 for i in range(POLLS)]
        # Each is at a worker or in the queue, ahead of every call made from here on.
        for poll in polls:
            seen = b"Received a POST request for / from 127.0.0.1:%d\n" % poll.port
            wait_until(lambda: seen in node.debug_log().encode(), timeout=CALL_SECONDS)
        return polls

    def run_test(self):
        a, b = self.nodes
        a.rpc_timeout = CALL_SECONDS
        a.addnode("127.0.0.1:%d" % b.p2p_port, "onetry")
        wait_until(lambda: len(a.getpeerinfo()) == 1, timeout=30)
        address = a.createmultisig(1, [KEY])["address"]
        a.generatetoaddress(1, address)  # leave the initial download

        polls = self.start_polls(a, 0)
        for _ in range(3):
            assert_equal(a.getblockcount(), 1)
        tip = a.generatetoaddress(1, address)[0]
        for poll in polls:
            assert_equal(poll.reply()["previousblockhash"], tip)
            poll.close()

        polls = self.start_polls(a, POLLS)
        assert_equal(a.getblockcount(), 2)
        assert_equal(a.rpc("stop"), "Yeltcoin server stopping")
        assert_equal(a.wait_for_exit(STOP_SECONDS), 0)
        for poll in polls:
            poll.close()


if __name__ == "__main__":
    TemplateLongPollStopTest().main()

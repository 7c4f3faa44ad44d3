#!/usr/bin/env python3
"""Start-up failures: each bad option stops start-up with its message on
standard error and exit code 1, and the shutdown that follows skips what
was never built."""

import socket

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal

LONG_COMMENT = "x" * 250

CASES = [
    # Parameter checks, before the node starts anything.
    (["-prune=600", "-txindex=1"], "Prune mode is incompatible with -txindex.", False),
    (["-rpcserialversion=2"], "unknown rpcserialversion requested.", False),
    (["-rpcserialversion=-1"], "rpcserialversion must be non-negative.", False),
    (["-cryptonotepayee=nope"], "Invalid CryptoNote address in -cryptonotepayee: 'nope'", False),
    # Network objects, after the RPC server started.
    (["-uacomment=bad<comment>"], "User Agent comment (bad<comment>) contains unsafe characters.", True),
    (["-uacomment=" + LONG_COMMENT],
     "Total length of network version string (", True),
    (["-onlynet=carrierpigeon"], "Unknown network specified in -onlynet: 'carrierpigeon'", True),
    (["-dns=0", "-proxy=proxy.invalid"], "Invalid -proxy address or hostname: 'proxy.invalid'", True),
    (["-dns=0", "-onion=onion.invalid"], "Invalid -onion address or hostname: 'onion.invalid'", True),
    (["-dns=0", "-externalip=ext.invalid"], "Cannot resolve -externalip address: 'ext.invalid'", True),
    # The connection manager's options, after the chain state was loaded.
    (["-whitebind=127.0.0.1"], "Need to specify a port with -whitebind: '127.0.0.1'", True),
    (["-whitelist=not-a-subnet"], "Invalid netmask specified in -whitelist: 'not-a-subnet'", True),
    (["-bind=bind.invalid"], "Cannot resolve -bind address: 'bind.invalid'", True),
]


class StartupErrorsTest(FunctionalTest):
    def setup_nodes(self):
        pass

    def run_test(self):
        node = self.nodes[0]
        for args, message, started in CASES:
            err = node.assert_start_fails(args, message)
            assert err.startswith("Error: "), err
            log = node.debug_log()
            run = log.split("Yeltcoin Core version")[-1]
            if started:
                # Shutdown ran over the part that was built and finished.
                assert "Shutdown: In progress..." in run and "Shutdown: done" in run, (args, run[-2000:])
            else:
                assert "Shutdown: In progress..." not in run, (args, run[-2000:])

        # The RPC port is taken on both loopback addresses: the HTTP server
        # cannot bind and start-up stops.
        busy = []
        for family, host in ((socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")):
            s = socket.socket(family, socket.SOCK_STREAM)
            try:
                s.bind((host, node.rpc_port))
                s.listen(1)
                busy.append(s)
            except OSError:
                s.close()
        try:
            node.assert_start_fails([], "Unable to start HTTP server. See debug log for details.")
        finally:
            for s in busy:
                s.close()

        # After all of that the directory still starts cleanly.
        node.start([])
        node.wait_for_rpc()
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    StartupErrorsTest().main()

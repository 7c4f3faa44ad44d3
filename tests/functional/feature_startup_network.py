#!/usr/bin/env python3
"""The network settings start-up applies, as the network commands show them:
-onlynet, -proxy and -onion, the user agent with -uacomment, the service
bits, and -maxuploadtarget in MiB (clamped, never wrapped)."""

from test_framework.framework import FunctionalTest
from test_framework.util import assert_equal


def networks(node):
    return {n["name"]: n for n in node.getnetworkinfo()["networks"]}


class StartupNetworkTest(FunctionalTest):
    def setup_nodes(self):
        pass

    def restart(self, args):
        node = self.nodes[0]
        if node.running():
            assert_equal(node.stop(), 0)
        node.start(args)
        node.wait_for_rpc()
        return node

    def run_test(self):
        # Only IPv6, whatever the letter case.
        node = self.restart(["-onlynet=IPv6", "-uacomment=first", "-uacomment=second"])
        nets = networks(node)
        assert_equal([nets[n]["reachable"] for n in ("ipv4", "ipv6", "onion")], [False, True, False])
        info = node.getnetworkinfo()
        assert_equal(info["subversion"], "/YeltcoinCore:0.16.8(first; second)/")
        services = int(info["localservices"], 16)
        assert_equal(services & 0x1, 0x1)      # full blocks
        assert_equal(services & 0x400, 0x400)  # the initial service word

        # A proxy makes the onion network reachable; -onion=0 limits it again.
        node = self.restart(["-proxy=127.0.0.1:9050"])
        nets = networks(node)
        assert_equal(nets["onion"]["reachable"], True)
        assert_equal(nets["ipv4"]["proxy"], "127.0.0.1:9050")
        node = self.restart(["-proxy=127.0.0.1:9050", "-onion=0"])
        assert_equal(networks(node)["onion"]["reachable"], False)
        node = self.restart(["-proxy=0"])
        nets = networks(node)
        assert_equal((nets["onion"]["reachable"], nets["ipv4"]["proxy"]), (False, ""))

        # Upload target in MiB; an absurd value is held, not wrapped.
        node = self.restart(["-maxuploadtarget=5"])
        assert_equal(node.getnettotals()["uploadtarget"]["target"], 5 * 1048576)
        node = self.restart(["-maxuploadtarget=99999999999999999"])
        target = node.getnettotals()["uploadtarget"]["target"]
        assert target >= 5 * 1048576 and target % 1048576 == 0, target
        node = self.restart([])
        assert_equal(node.getnettotals()["uploadtarget"]["target"], 0)


if __name__ == "__main__":
    StartupNetworkTest().main()

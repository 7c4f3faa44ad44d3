#!/usr/bin/env python3
"""A call whose change the wallet file refused answers the wallet file's
error, and memory keeps nothing of the change: on a full disk (a small
tmpfs, filled up) and on a file that could not confirm an earlier write
(marked by syncs made to fail), importprunedfunds, removeprunedfunds,
abandontransaction of an unsent payment, move and addmultisigaddress each
answer the file's error (the disk is filled up, and the room left in the
log's last page taken by ever shorter labels), the wallet shows what it showed before, and after a
restart with room the file agrees. An import refused and then repeated with
room stores the transaction. Needs root for the mount; skipped otherwise."""

import os

from test_framework.failing_syncs import FailingSyncs
from test_framework.node import RPCError
from test_framework.util import assert_equal, fill_file_system
from test_framework.wallet_runs import KEPT_AT_STOP, FullDiskWalletTest, not_written, use_up_log_room

UNCONFIRMED = "The wallet file wallet.dat could not confirm a write"
POOL = 20


def refusal(node, method, *args):
    try:
        node.rpc(method, *args)
    except RPCError as e:
        return e.code, e.message
    raise AssertionError("%s was answered though the wallet file refused its change" % method)


def known(node, txid):
    try:
        node.gettransaction(txid)
        return True
    except RPCError as e:
        assert_equal(e.code, -5)
        return False


class PrunedImport:
    """A paying transaction the wallet does not hold, brought in with its proof."""
    name = "importprunedfunds"

    def prepare(self, test, node):
        return None

    def call(self, test, node, _):
        return ("importprunedfunds", test.pruned_hex, test.pruned_proof)

    def unchanged(self, test, node, _):
        assert not known(node, test.pruned)

    def with_room(self, test, node, _):
        # The repeat writes the transaction, whatever the refusal left behind.
        node.importprunedfunds(test.pruned_hex, test.pruned_proof)
        assert known(node, test.pruned)
        return True

    def after_restart(self, test, node, _, repeated):
        assert_equal(known(node, test.pruned), repeated)


class PrunedRemoval:
    """A mined transaction of the wallet, taken out."""
    name = "removeprunedfunds"

    def prepare(self, test, node):
        return node.getbalance()

    def call(self, test, node, _):
        return ("removeprunedfunds", test.kept)

    def unchanged(self, test, node, balance):
        assert known(node, test.kept)
        assert_equal(node.getbalance(), balance)

    def with_room(self, test, node, _):
        return False

    def after_restart(self, test, node, balance, _):
        self.unchanged(test, node, balance)


class Abandonment:
    """A payment never sent (-walletbroadcast=0), given up."""
    name = "abandontransaction"

    def prepare(self, test, node):
        txid = node.sendtoaddress(test.payee, 1)
        return txid, node.getbalance()

    def call(self, test, node, state):
        return ("abandontransaction", state[0])

    def unchanged(self, test, node, state):
        txid, balance = state
        entries = [t for t in node.listtransactions("*", 100) if t["txid"] == txid and t["category"] == "send"]
        assert entries and not any(t["abandoned"] for t in entries), entries
        # Its coins stay spent.
        assert_equal(node.getbalance(), balance)

    def with_room(self, test, node, _):
        return False

    def after_restart(self, test, node, state, _):
        self.unchanged(test, node, state)


class AccountMove:
    """An amount moved between accounts."""
    name = "move"

    def prepare(self, test, node):
        return node.listaccounts()[""]

    def call(self, test, node, _):
        return ("move", "", "savings", 1, 0, "for the trip " * 80)

    def unchanged(self, test, node, balance):
        accounts = node.listaccounts()
        assert "savings" not in accounts, accounts
        assert_equal(accounts[""], balance)

    def with_room(self, test, node, _):
        return False

    def after_restart(self, test, node, accounts, _):
        self.unchanged(test, node, accounts)


class MultisigAddress:
    """A script address of the wallet's keys, with its label."""
    name = "addmultisigaddress"

    def prepare(self, test, node):
        return node.createmultisig(1, test.multisig_keys)["address"]

    def call(self, test, node, _):
        return ("addmultisigaddress", 1, test.multisig_keys, "shared", "legacy")

    def unchanged(self, test, node, address):
        self.after_restart(test, node, address, False)

    def with_room(self, test, node, address):
        assert_equal(node.addmultisigaddress(1, test.multisig_keys, "shared", "legacy")["address"], address)
        return True

    def after_restart(self, test, node, address, repeated):
        assert_equal(node.validateaddress(address)["ismine"], repeated)
        assert_equal("shared" in node.listaccounts(), repeated)


CASES = [PrunedImport(), PrunedRemoval(), Abandonment(), AccountMove(), MultisigAddress()]


class WalletRefusedChangesTest(FullDiskWalletTest):
    cheap_pow = True
    wallets = ["wallet.dat"]

    def run_test(self):
        node = self.nodes[0]
        template = self.start_on_template(POOL)
        node.generate(101)
        # One payment the wallet keeps, and one it forgets again (as a pruned
        # node's wallet would never have seen it) for the import.
        self.kept = node.sendtoaddress(node.getnewaddress(), 4)
        self.pruned = node.sendtoaddress(node.getnewaddress(), 3)
        block = node.generate(1)[0]
        self.pruned_hex = node.gettransaction(self.pruned)["hex"]
        self.pruned_proof = node.gettxoutproof([self.pruned], block)
        node.removeprunedfunds(self.pruned)
        self.multisig_keys = [node.validateaddress(node.getnewaddress("", "legacy"))["pubkey"] for _ in range(16)]
        self.payee = node.getnewaddress()
        self.padding = node.getnewaddress()
        assert_equal(node.stop(), 0)

        for mode in ("full disk", "marked file"):
            for case in CASES:
                self.run(node, template, case, mode)

    def run(self, node, template, case, mode):
        walletdir = self.fresh_walletdir(template)
        args = self.wallet_args(walletdir, POOL, ["-walletbroadcast=0"])
        node.start(args)
        node.wait_for_rpc()
        state = case.prepare(self, node)

        if mode == "full disk":
            fill_file_system(self.mount, 0)
            use_up_log_room(node, "wallet.dat", self.padding)
            expected = not_written("wallet.dat")
        else:
            with FailingSyncs(self, node, "EIO", walletdir):
                code, message = refusal(node, "getnewaddress")
            assert message.startswith(UNCONFIRMED), message
            expected = UNCONFIRMED
        # Refused, and refused again when repeated: nothing of it stayed in memory.
        for _ in range(2):
            code, message = refusal(node, *case.call(self, node, state))
            assert_equal(code, -1)
            assert message.startswith(expected), (case.name, mode, message)
            case.unchanged(self, node, state)

        repeated = False
        if mode == "full disk":
            os.remove(os.path.join(self.mount, "filler"))
            repeated = case.with_room(self, node, state)
        node.expect_exit(2)
        code = node.stop()
        stop_err = node.stderr_text().strip()
        assert code == (2 if stop_err else 0), (case.name, mode, code, stop_err)
        if stop_err:
            assert stop_err.startswith(KEPT_AT_STOP), stop_err
        if os.path.exists(os.path.join(self.mount, "filler")):
            os.remove(os.path.join(self.mount, "filler"))

        node.start(args)
        node.wait_for_rpc()
        case.after_restart(self, node, state, repeated)
        if not repeated and case.with_room(self, node, state):
            assert_equal(node.stop(), 0)
            node.start(args)
            node.wait_for_rpc()
            case.after_restart(self, node, state, True)
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    WalletRefusedChangesTest().main()

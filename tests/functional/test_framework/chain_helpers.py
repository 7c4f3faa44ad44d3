"""Keys, amounts, mining and coins shared by the whole-node tests that
spend what they mine."""

import os
from decimal import Decimal

from test_framework.node import run_program

COIN = 100000000


def key_info(secret):
    """The keytool's lines for a 32-byte hex secret, as a dict: "address",
    "script", "wif" and the others it prints."""
    tool = os.path.join(os.environ["YELT_TOOLS_DIR"], "yelt_keytool")
    out = run_program([tool, secret]).stdout
    return dict(line.split(" ", 1) for line in out.strip().splitlines())


def pennik(value):
    """An amount in coins as the node returns it (a float), in pennik, exact."""
    return int(Decimal(repr(value)) * COIN)


def coins(pennik_count):
    """Pennik as the coin text with eight decimals the node reads."""
    return "%d.%08d" % divmod(pennik_count, COIN)


def generate(node, count, address):
    """Mines count blocks in calls of at most ten, so that no single call
    nears the client's time-out on a busy machine."""
    hashes = []
    while len(hashes) < count:
        hashes += node.generatetoaddress(min(10, count - len(hashes)), address)
    return hashes


def output_paying(tx, script_hex):
    """The first output of a verbose transaction that pays script_hex."""
    return [o for o in tx["vout"] if o["scriptPubKey"]["hex"] == script_hex][0]


def wallet_pool_keys(node, count=1, wallet="wallet.dat"):
    """Receiving keys of a stopped node's wallet, as dicts with "address"
    (key hash) and "witness" (version-0 witness), read from its key pool."""
    tool = os.path.join(os.environ["YELT_TOOLS_DIR"], "yelt_walletpool")
    wallets = os.path.join(node.datadir, "regtest", "wallets")
    out = run_program([tool, wallets, wallet, str(count)]).stdout
    keys = []
    for line in out.strip().splitlines():
        kind, text = line.split(" ", 1)
        if kind == "address":
            keys.append({"address": text})
        else:
            keys[-1][kind] = text
    return keys

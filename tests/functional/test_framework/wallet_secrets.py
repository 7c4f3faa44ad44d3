"""The secrets of a wallet as its dump gives them, and a search of files
for their raw bytes."""

import hashlib
import os

_ALPHABET = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"


def wif_secret(wif):
    """The 32-byte secret of a private key's text: base58check of a version
    byte, the secret and, for a compressed key, 0x01."""
    n = 0
    for c in wif:
        n = n * 58 + _ALPHABET.index(c)
    data = n.to_bytes((n.bit_length() + 7) // 8, "big")
    payload, check = data[:-4], data[-4:]
    assert hashlib.sha256(hashlib.sha256(payload).digest()).digest()[:4] == check, wif
    assert len(payload) in (33, 34), wif
    return payload[1:33]


def dumped_keys(endpoint, path):
    """(address, private key text, secret) of every key a wallet dumps."""
    endpoint.dumpwallet(path)
    keys = []
    with open(path) as f:
        for line in f:
            if not line.strip() or line.startswith("#") or " script=1 " in line:
                continue
            wif = line.split()[0]
            address = line.split("addr=")[1].split()[0].split(",")[0]
            keys.append((address, wif, wif_secret(wif)))
    os.remove(path)
    return keys


def files_holding(directory, secrets, skip):
    """{path: how many of the secrets it holds} for the regular files under
    directory that are not in skip."""
    found = {}
    for root, _, names in os.walk(directory):
        for name in names:
            path = os.path.join(root, name)
            if path in skip or not os.path.isfile(path):
                continue
            with open(path, "rb") as f:
                data = f.read()
            count = sum(1 for s in secrets if s in data)
            if count:
                found[path] = count
    return found


def wallet_holdings(endpoint, path):
    """What a wallet must keep through stops, kills and failed starts: the
    set of (address, private key text) of every key it dumps, with the
    label of each labelled address and its HD master key id."""
    keys = {(address, wif) for address, wif, _ in dumped_keys(endpoint, path)}
    labels = {}
    for account in endpoint.listaccounts(0, True):
        for address in endpoint.getaddressesbyaccount(account):
            labels[address] = account
    return {"keys": keys, "labels": labels, "master": endpoint.getwalletinfo().get("hdmasterkeyid")}


def labelled_holdings(wallets, path, labels=3):
    """{name: wallet_holdings} of each (name, endpoint) of wallets after it
    hands out labels addresses labelled "<name> label <i>"."""
    held = {}
    for name, endpoint in wallets:
        for i in range(labels):
            endpoint.getnewaddress("%s label %d" % (name, i))
        held[name] = wallet_holdings(endpoint, path)
    return held


def wallet_records(endpoint, path, addresses):
    """What a wallet holds, to compare before and after a crash: the private
    key texts and addresses of every key it dumps, the label of each of the
    given addresses and the ids of its transactions."""
    keys = dumped_keys(endpoint, path)
    return {
        "keys": {k[1] for k in keys},
        "addresses": {k[0] for k in keys},
        "labels": {a: endpoint.getaccount(a) for a in addresses},
        "txs": sorted(t["txid"] for t in endpoint.listtransactions("*", 100000)),
    }


def assert_wallet_keeps(endpoint, before, path, trace=""):
    """The wallet holds every key and label of before (it may hold more)."""
    now = wallet_holdings(endpoint, path)
    missing = before["keys"] - now["keys"]
    assert not missing, (trace, "keys missing", sorted(missing)[:5], len(missing))
    for address, label in before["labels"].items():
        assert now["labels"].get(address) == label, (trace, address, label, now["labels"].get(address))
    assert now["master"] == before["master"], (trace, before["master"], now["master"])

#!/usr/bin/env python3
"""Writes wallet_dump_golden.txt: the dump file that the golden test's wallet
must produce on regtest, written line by line from the dump format, with the
key texts, addresses and script ids computed here (curve arithmetic, hashes
and base58check in plain Python) rather than taken from the node's output.

The wallet (see tests/rpcwallet/dump_golden_tests.cpp):
  M  secret = BIP-32 test vector 4's seed, compressed: the HD master, path "m"
  A  secret 01*32, compressed, labels on its key-hash ("a b%") and its
     wrapped-witness address ("wrapped label")
  B  secret 02*32, uncompressed, in the key pool
  C  secret 03*32, compressed, path m/0'/0'/5'
  D  secret 04*32, compressed, path "m" (an inactive master)
  E  secret 05*32, compressed, no recorded time, its key-hash labelled ""
  R  1-of-2 multisig of A and C, script time 1489424800
The master key line re-versions BIP-32 test vector 4's published master
("m") from the xprv bytes to the regtest bytes 04358394.

Run: python3 tests/data/wallet_dump_golden.py > tests/data/wallet_dump_golden.txt
"""

import datetime
import hashlib
import json
import os

P = 2**256 - 2**32 - 977
N = 0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141
G = (0x79BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798,
     0x483ADA7726A3C4655DA4FBFC0E1108A8FD17B448A68554199C47D08FFB10D4B8)

B58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"

# regtest
PREFIX_KEY_HASH = 111
PREFIX_SCRIPT_HASH = 58
PREFIX_SECRET = 239
EXT_PRIVATE_REGTEST = bytes.fromhex("04358394")
GENESIS_ID = "dfd24aac33e9bdafe1df8cbc81ba6de9f5162a2a9c9f53dc57ae4a448bacc732"
GENESIS_TIME = 1582959692

MOCK_NOW = 1489449600  # 2017-03-14T00:00:00Z


def point_add(a, b):
    if a is None:
        return b
    if b is None:
        return a
    if a[0] == b[0] and (a[1] + b[1]) % P == 0:
        return None
    if a == b:
        lam = 3 * a[0] * a[0] * pow(2 * a[1], P - 2, P) % P
    else:
        lam = (b[1] - a[1]) * pow(b[0] - a[0], P - 2, P) % P
    x = (lam * lam - a[0] - b[0]) % P
    return (x, (lam * (a[0] - x) - a[1]) % P)


def point_mul(k):
    result, addend = None, G
    while k:
        if k & 1:
            result = point_add(result, addend)
        addend = point_add(addend, addend)
        k >>= 1
    return result


def pubkey(secret, compressed):
    x, y = point_mul(int.from_bytes(secret, "big"))
    if compressed:
        return bytes([2 + (y & 1)]) + x.to_bytes(32, "big")
    return b"\x04" + x.to_bytes(32, "big") + y.to_bytes(32, "big")


def sha256(b):
    return hashlib.sha256(b).digest()


def hash160(b):
    return hashlib.new("ripemd160", sha256(b)).digest()


def b58check(payload):
    data = payload + sha256(sha256(payload))[:4]
    n = int.from_bytes(data, "big")
    text = ""
    while n:
        n, r = divmod(n, 58)
        text = B58[r] + text
    zeros = len(data) - len(data.lstrip(b"\x00"))
    return "1" * zeros + text


def b58decode_check(text):
    n = 0
    for c in text:
        n = n * 58 + B58.index(c)
    zeros = len(text) - len(text.lstrip("1"))
    data = b"\x00" * zeros + n.to_bytes((n.bit_length() + 7) // 8, "big")
    assert sha256(sha256(data[:-4]))[:4] == data[-4:]
    return data[:-4]


def wif(secret, compressed):
    return b58check(bytes([PREFIX_SECRET]) + secret + (b"\x01" if compressed else b""))


def key_hash_address(pub):
    return b58check(bytes([PREFIX_KEY_HASH]) + hash160(pub))


def script_hash_address(script):
    return b58check(bytes([PREFIX_SCRIPT_HASH]) + hash160(script))


def witness_program(pub):
    return b"\x00\x14" + hash160(pub)


def wrapped_address(pub):
    return script_hash_address(witness_program(pub))


def dump_time(t):
    return datetime.datetime.fromtimestamp(t, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def escape(text):
    out = ""
    for b in text.encode():
        out += chr(b) if 0x21 <= b <= 0x7F and b != 0x25 else "%%%02x" % b
    return out


def master_line():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "bip32.json")) as f:
        vectors = json.load(f)["vectors"]
    vector = next(v for v in vectors if v["name"].endswith("Test vector 4"))
    xprv = next(c["ext_prv"] for c in vector["chains"] if c["chain"] == "m")
    raw = b58decode_check(xprv)
    assert raw[:4] == bytes.fromhex("0488ade4") and len(raw) == 78
    return vector["seed"], b58check(EXT_PRIVATE_REGTEST + raw[4:])


def main():
    seed_hex, master_text = master_line()
    keys = {
        "M": (bytes.fromhex(seed_hex), True),
        "A": (bytes([1]) * 32, True),
        "B": (bytes([2]) * 32, False),
        "C": (bytes([3]) * 32, True),
        "D": (bytes([4]) * 32, True),
        "E": (bytes([5]) * 32, True),
    }
    pubs = {name: pubkey(s, c) for name, (s, c) in keys.items()}
    ids = {name: hash160(pub) for name, pub in pubs.items()}

    t0 = 1489424400  # 2017-03-13T17:00:00Z
    estimated = GENESIS_TIME - 7200  # no recorded time: the genesis block (144 below the tip or less), less two hours
    lines = {
        "M": (t0, "hdmaster=1", wrapped_address(pubs["M"]), " hdkeypath=m"),
        "A": (t0 + 100, "label=" + escape("wrapped label"),
              key_hash_address(pubs["A"]) + "," + wrapped_address(pubs["A"]), ""),
        "B": (t0 + 100, "reserve=1", key_hash_address(pubs["B"]), ""),
        "C": (t0 + 200, "change=1", wrapped_address(pubs["C"]), " hdkeypath=m/0'/0'/5'"),
        "D": (t0 + 300, "inactivehdmaster=1", wrapped_address(pubs["D"]), " hdkeypath=m"),
        "E": (estimated, "label=", key_hash_address(pubs["E"]), ""),
    }
    order = sorted(lines, key=lambda name: (lines[name][0], ids[name]))

    out = "# Wallet dump created by Yeltcoin @VERSION@\n"
    out += "# * Created on %s\n" % dump_time(MOCK_NOW)
    out += "# * Best block at time of backup was 0 (%s),\n" % GENESIS_ID
    out += "#   mined on %s\n" % dump_time(GENESIS_TIME)
    out += "\n"
    out += "# extended private masterkey: %s\n\n" % master_text
    for name in order:
        t, marker, addresses, path = lines[name]
        secret, compressed = keys[name]
        out += "%s %s %s # addr=%s%s\n" % (wif(secret, compressed), dump_time(t), marker, addresses, path)
    out += "\n"

    multisig = b"\x51\x21" + pubs["A"] + b"\x21" + pubs["C"] + b"\x52\xae"
    scripts = [(multisig, dump_time(t0 + 400))]
    # Every compressed key's witness program is a redeem script of the store, without a time.
    for name in ("M", "A", "C", "D", "E"):
        scripts.append((witness_program(pubs[name]), "0"))
    for script, time in sorted(scripts, key=lambda s: hash160(s[0])):
        out += "%s %s script=1 # addr=%s\n" % (script.hex(), time, script_hash_address(script))
    out += "\n"
    out += "# End of dump\n"
    print(out, end="")


if __name__ == "__main__":
    main()

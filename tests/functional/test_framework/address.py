"""Regtest address text for tests: base58check of a version byte and a hash."""

import hashlib

_ALPHABET = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"
REGTEST_KEY_HASH_PREFIX = 111


def base58check(payload):
    data = payload + hashlib.sha256(hashlib.sha256(payload).digest()).digest()[:4]
    n = int.from_bytes(data, "big")
    text = ""
    while n > 0:
        n, r = divmod(n, 58)
        text = _ALPHABET[r] + text
    zeros = len(data) - len(data.lstrip(b"\0"))
    return "1" * zeros + text


def regtest_key_hash_address(key_hash=b"\x11" * 20):
    """A regtest pay-to-key-hash address for a 20-byte key hash (nobody needs
    to spend from it)."""
    assert len(key_hash) == 20
    return base58check(bytes([REGTEST_KEY_HASH_PREFIX]) + key_hash)

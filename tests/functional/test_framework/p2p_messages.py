"""Wire forms of the peer protocol, written for the tests.

Everything here is built from the protocol's own rules, independently of the
node's C++ serialisers, so that a test that reads what the node sends checks
the node rather than the same code twice. Hashes are kept as 32 raw bytes in
wire order; `hash_hex` gives the reversed hex text that RPC shows.
"""

import hashlib
import struct

MAGIC_REGTEST = bytes([0xFA, 0xBF, 0xB5, 0xDA])

NODE_NETWORK = 1
NODE_UTXO_QUERY = 2
NODE_BLOOM_FILTER = 4
NODE_WITNESS_DATA = 8
NODE_NETWORK_LIMITED = 1024

INITIAL_PROTOCOL_VERSION = 209
MIN_PEER_PROTOCOL_VERSION = 70002
NODE_PROTOCOL_VERSION = 70015

MSG_TX = 1
MSG_BLOCK = 2
MSG_FILTERED_BLOCK = 3
MSG_CMPCT_BLOCK = 4
MSG_WITNESS_FLAG = 1 << 30

REJECT_MALFORMED = 0x01
REJECT_INVALID = 0x10
REJECT_OBSOLETE = 0x11
REJECT_DUPLICATE = 0x12
REJECT_NONSTANDARD = 0x40

MAX_PEER_MESSAGE_SIZE = 6000000
MAX_SIZE = 0x02000000


# ---------------------------------------------------------------- hashes

def sha256(b):
    return hashlib.sha256(b).digest()


def dsha256(b):
    return sha256(sha256(b))


def hash160(b):
    return hashlib.new("ripemd160", sha256(b)).digest()


def checksum(payload):
    return dsha256(payload)[:4]


_KECCAK_RC = [
    0x0000000000000001, 0x0000000000008082, 0x800000000000808A, 0x8000000080008000,
    0x000000000000808B, 0x0000000080000001, 0x8000000080008081, 0x8000000000008009,
    0x000000000000008A, 0x0000000000000088, 0x0000000080008009, 0x000000008000000A,
    0x000000008000808B, 0x800000000000008B, 0x8000000000008089, 0x8000000000008003,
    0x8000000000008002, 0x8000000000000080, 0x000000000000800A, 0x800000008000000A,
    0x8000000080008081, 0x8000000000008080, 0x0000000080000001, 0x8000000080008008,
]
_KECCAK_ROT = [
    [0, 36, 3, 41, 18], [1, 44, 10, 45, 2], [62, 6, 43, 15, 61],
    [28, 55, 25, 21, 56], [27, 20, 39, 8, 14],
]
_M64 = (1 << 64) - 1


def _rol64(v, n):
    return ((v << n) | (v >> (64 - n))) & _M64 if n else v


def _keccak_f(a):
    for rc in _KECCAK_RC:
        c = [a[x][0] ^ a[x][1] ^ a[x][2] ^ a[x][3] ^ a[x][4] for x in range(5)]
        d = [c[(x - 1) % 5] ^ _rol64(c[(x + 1) % 5], 1) for x in range(5)]
        a = [[a[x][y] ^ d[x] for y in range(5)] for x in range(5)]
        b = [[0] * 5 for _ in range(5)]
        for x in range(5):
            for y in range(5):
                b[y][(2 * x + 3 * y) % 5] = _rol64(a[x][y], _KECCAK_ROT[x][y])
        a = [[b[x][y] ^ ((~b[(x + 1) % 5][y]) & b[(x + 2) % 5][y]) for y in range(5)] for x in range(5)]
        a[0][0] ^= rc
    return a


def keccak256(data):
    """Keccak-256 with the original padding (domain byte 0x01), as block ids use."""
    rate = 136
    msg = bytearray(data)
    msg.append(0x01)
    while len(msg) % rate:
        msg.append(0)
    msg[-1] |= 0x80
    a = [[0] * 5 for _ in range(5)]
    for off in range(0, len(msg), rate):
        block = msg[off:off + rate]
        for i in range(rate // 8):
            x, y = i % 5, i // 5
            a[x][y] ^= struct.unpack_from("<Q", block, 8 * i)[0]
        a = _keccak_f(a)
    out = b""
    for i in range(4):
        out += struct.pack("<Q", a[i % 5][i // 5])
    return out


def siphash24(k0, k1, data):
    """SipHash-2-4 of a byte string under two 64-bit keys; returns the 64-bit word."""
    v0 = k0 ^ 0x736F6D6570736575
    v1 = k1 ^ 0x646F72616E646F6D
    v2 = k0 ^ 0x6C7967656E657261
    v3 = k1 ^ 0x7465646279746573

    def rounds(v0, v1, v2, v3, n):
        for _ in range(n):
            v0 = (v0 + v1) & _M64
            v1 = _rol64(v1, 13) ^ v0
            v0 = _rol64(v0, 32)
            v2 = (v2 + v3) & _M64
            v3 = _rol64(v3, 16) ^ v2
            v0 = (v0 + v3) & _M64
            v3 = _rol64(v3, 21) ^ v0
            v2 = (v2 + v1) & _M64
            v1 = _rol64(v1, 17) ^ v2
            v2 = _rol64(v2, 32)
        return v0, v1, v2, v3

    n = len(data)
    full = n - n % 8
    for off in range(0, full, 8):
        m = struct.unpack_from("<Q", data, off)[0]
        v3 ^= m
        v0, v1, v2, v3 = rounds(v0, v1, v2, v3, 2)
        v0 ^= m
    last = (n & 0xFF) << 56
    for i, byte in enumerate(data[full:]):
        last |= byte << (8 * i)
    v3 ^= last
    v0, v1, v2, v3 = rounds(v0, v1, v2, v3, 2)
    v0 ^= last
    v2 ^= 0xFF
    v0, v1, v2, v3 = rounds(v0, v1, v2, v3, 4)
    return v0 ^ v1 ^ v2 ^ v3


def murmur3(seed, data):
    """32-bit MurmurHash3 (x86), the hash of the peer Bloom filters."""
    c1, c2 = 0xCC9E2D51, 0x1B873593
    h = seed & 0xFFFFFFFF
    n = len(data)
    for off in range(0, n - n % 4, 4):
        k = struct.unpack_from("<I", data, off)[0]
        k = (k * c1) & 0xFFFFFFFF
        k = ((k << 15) | (k >> 17)) & 0xFFFFFFFF
        k = (k * c2) & 0xFFFFFFFF
        h ^= k
        h = ((h << 13) | (h >> 19)) & 0xFFFFFFFF
        h = (h * 5 + 0xE6546B64) & 0xFFFFFFFF
    tail = data[n - n % 4:]
    k = 0
    for i, byte in enumerate(tail):
        k |= byte << (8 * i)
    if tail:
        k = (k * c1) & 0xFFFFFFFF
        k = ((k << 15) | (k >> 17)) & 0xFFFFFFFF
        k = (k * c2) & 0xFFFFFFFF
        h ^= k
    h ^= n
    h ^= h >> 16
    h = (h * 0x85EBCA6B) & 0xFFFFFFFF
    h ^= h >> 13
    h = (h * 0xC2B2AE35) & 0xFFFFFFFF
    h ^= h >> 16
    return h


def hash_hex(h):
    """Display text of a 32-byte hash (reversed byte order)."""
    return h[::-1].hex()


def hex_hash(text):
    return bytes.fromhex(text)[::-1]


# ---------------------------------------------------------------- primitive forms

class Reader:
    """A bounded reader over one payload; running out raises EOFError."""

    def __init__(self, data):
        self.data = bytes(data)
        self.pos = 0

    def read(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise EOFError("end of data")
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def remaining(self):
        return len(self.data) - self.pos

    def u8(self):
        return self.read(1)[0]

    def u16(self):
        return struct.unpack("<H", self.read(2))[0]

    def u32(self):
        return struct.unpack("<I", self.read(4))[0]

    def i32(self):
        return struct.unpack("<i", self.read(4))[0]

    def u64(self):
        return struct.unpack("<Q", self.read(8))[0]

    def i64(self):
        return struct.unpack("<q", self.read(8))[0]

    def hash(self):
        return self.read(32)

    def compact(self):
        first = self.u8()
        if first < 253:
            return first
        if first == 253:
            v = self.u16()
            low = 253
        elif first == 254:
            v = self.u32()
            low = 0x10000
        else:
            v = self.u64()
            low = 0x100000000
        if v < low:
            raise ValueError("non-canonical compact size")
        return v

    def varbytes(self):
        return self.read(self.compact())

    def cn_varint(self):
        value, shift = 0, 0
        while True:
            b = self.u8()
            value |= (b & 0x7F) << shift
            if not b & 0x80:
                return value
            shift += 7
            if shift > 63:
                raise ValueError("varint too long")


def ser_compact(n):
    if n < 253:
        return bytes([n])
    if n <= 0xFFFF:
        return b"\xfd" + struct.pack("<H", n)
    if n <= 0xFFFFFFFF:
        return b"\xfe" + struct.pack("<I", n)
    return b"\xff" + struct.pack("<Q", n)


def ser_varbytes(b):
    return ser_compact(len(b)) + bytes(b)


def ser_cn_varint(v):
    out = bytearray()
    while True:
        byte = v & 0x7F
        v >>= 7
        if v:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def ser_hash_list(hashes):
    return ser_compact(len(hashes)) + b"".join(hashes)


def ser_address(services, ip=b"\x00" * 16, port=0, time=None):
    """A peer address: 26 bytes, or 30 with the leading time field."""
    head = struct.pack("<I", time) if time is not None else b""
    return head + struct.pack("<Q", services) + ip + struct.pack(">H", port)


def ipv4_mapped(a, b, c, d):
    return b"\x00" * 10 + b"\xff\xff" + bytes([a, b, c, d])


def read_address(r, with_time):
    time = r.u32() if with_time else None
    services = r.u64()
    ip = r.read(16)
    port = struct.unpack(">H", r.read(2))[0]
    return {"time": time, "services": services, "ip": ip, "port": port}


# ---------------------------------------------------------------- transactions

class TxIn:
    def __init__(self, prev_hash=b"\x00" * 32, prev_n=0xFFFFFFFF, script_sig=b"", sequence=0xFFFFFFFF):
        self.prev_hash = prev_hash
        self.prev_n = prev_n
        self.script_sig = script_sig
        self.sequence = sequence
        self.witness = []


class TxOut:
    def __init__(self, value=0, script_pubkey=b""):
        self.value = value
        self.script_pubkey = script_pubkey


class Tx:
    def __init__(self):
        self.version = 1
        self.vin = []
        self.vout = []
        self.locktime = 0

    @classmethod
    def parse(cls, r):
        tx = cls()
        tx.version = r.i32()
        n_in = r.compact()
        witness = False
        if n_in == 0:
            flag = r.u8()
            if flag != 1:
                raise ValueError("bad witness flag")
            witness = True
            n_in = r.compact()
        for _ in range(n_in):
            txin = TxIn(r.hash(), r.u32())
            txin.script_sig = r.varbytes()
            txin.sequence = r.u32()
            tx.vin.append(txin)
        for _ in range(r.compact()):
            tx.vout.append(TxOut(r.i64(), r.varbytes()))
        if witness:
            for txin in tx.vin:
                txin.witness = [r.varbytes() for _ in range(r.compact())]
        tx.locktime = r.u32()
        return tx

    @classmethod
    def from_hex(cls, text):
        return cls.parse(Reader(bytes.fromhex(text)))

    def has_witness(self):
        return any(txin.witness for txin in self.vin)

    def serialize(self, with_witness=True):
        witness = with_witness and self.has_witness()
        out = struct.pack("<i", self.version)
        if witness:
            out += b"\x00\x01"
        out += ser_compact(len(self.vin))
        for txin in self.vin:
            out += txin.prev_hash + struct.pack("<I", txin.prev_n) + ser_varbytes(txin.script_sig)
            out += struct.pack("<I", txin.sequence)
        out += ser_compact(len(self.vout))
        for txout in self.vout:
            out += struct.pack("<q", txout.value) + ser_varbytes(txout.script_pubkey)
        if witness:
            for txin in self.vin:
                out += ser_compact(len(txin.witness)) + b"".join(ser_varbytes(w) for w in txin.witness)
        out += struct.pack("<I", self.locktime)
        return out

    def txid(self):
        return dsha256(self.serialize(with_witness=False))

    def wtxid(self):
        return dsha256(self.serialize(with_witness=True))

    def hex(self):
        return self.serialize().hex()


# An output anyone can spend: pay to the script hash of OP_TRUE, redeemed by
# pushing that one-byte script. Tests build transactions with it without keys.
OP_TRUE_SCRIPT = b"\x51"
P2SH_TRUE_SCRIPT = b"\xa9\x14" + hash160(OP_TRUE_SCRIPT) + b"\x87"
P2SH_TRUE_SCRIPT_SIG = b"\x01" + OP_TRUE_SCRIPT

_B58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"


def base58check(payload):
    data = payload + dsha256(payload)[:4]
    n = int.from_bytes(data, "big")
    text = ""
    while n:
        n, rem = divmod(n, 58)
        text = _B58[rem] + text
    pad = len(data) - len(data.lstrip(b"\x00"))
    return "1" * pad + text


def p2sh_true_address(prefix=58):
    """The regtest script-hash address of the anyone-can-spend output."""
    return base58check(bytes([prefix]) + hash160(OP_TRUE_SCRIPT))


def spend_true_outputs(prevouts, n_outputs=1, fee=10000):
    """A transaction spending (txid bytes, index, value) outputs of the
    anyone-can-spend script into n_outputs equal outputs of the same script."""
    tx = Tx()
    total = 0
    for prev_hash, prev_n, value in prevouts:
        tx.vin.append(TxIn(prev_hash, prev_n, P2SH_TRUE_SCRIPT_SIG, 0xFFFFFFFE))
        total += value
    share = (total - fee) // n_outputs
    for _ in range(n_outputs):
        tx.vout.append(TxOut(share, P2SH_TRUE_SCRIPT))
    return tx


# ---------------------------------------------------------------- headers and blocks

class CryptoNotePart:
    FIELDS = ("major", "minor", "timestamp", "prev_id", "nonce", "merkle_root", "tx_count")

    def __init__(self, major=0, minor=0, timestamp=0, prev_id=b"\x00" * 32, nonce=0,
                 merkle_root=b"\x00" * 32, tx_count=0):
        self.major = major
        self.minor = minor
        self.timestamp = timestamp
        self.prev_id = prev_id
        self.nonce = nonce
        self.merkle_root = merkle_root
        self.tx_count = tx_count

    @classmethod
    def parse_blob(cls, blob):
        r = Reader(blob)
        cn = cls(r.cn_varint(), r.cn_varint(), r.cn_varint(), r.hash(), r.u32(), r.hash(), r.cn_varint())
        if r.remaining():
            raise ValueError("trailing bytes in the CryptoNote part")
        return cn

    def blob(self):
        return (ser_cn_varint(self.major) + ser_cn_varint(self.minor) + ser_cn_varint(self.timestamp)
                + self.prev_id + struct.pack("<I", self.nonce) + self.merkle_root
                + ser_cn_varint(self.tx_count))


class BlockHeader:
    """Header as it travels: 112 fixed bytes, then the CryptoNote part as a
    compact-size prefixed blob."""

    def __init__(self):
        self.version = 0
        self.prev = b"\x00" * 32
        self.merkle_root = b"\x00" * 32
        self.time = 0
        self.bits = 0
        self.nonce = 0
        self.hash_ovc = b"\x00" * 32
        self.cn_blob = b""

    @classmethod
    def parse(cls, r):
        h = cls()
        h.version = r.i32()
        h.prev = r.hash()
        h.merkle_root = r.hash()
        h.time = r.u32()
        h.bits = r.u32()
        h.nonce = r.u32()
        h.hash_ovc = r.hash()
        h.cn_blob = r.varbytes()
        return h

    def fixed_bytes(self):
        return (struct.pack("<i", self.version) + self.prev + self.merkle_root
                + struct.pack("<III", self.time, self.bits, self.nonce) + self.hash_ovc)

    def serialize(self):
        return self.fixed_bytes() + ser_varbytes(self.cn_blob)

    def link_hash(self):
        return dsha256(self.fixed_bytes()[:80])

    def cn(self):
        return CryptoNotePart.parse_blob(self.cn_blob)

    def block_id(self):
        """The id peers name the block by: Keccak of the CryptoNote blob, or all
        ones when the CryptoNote part does not commit to the first 80 bytes."""
        try:
            linked = self.cn().prev_id == self.link_hash()
        except (EOFError, ValueError):
            linked = False
        return keccak256(self.cn_blob) if linked else b"\xff" * 32


class Block(BlockHeader):
    def __init__(self):
        super().__init__()
        self.vtx = []

    @classmethod
    def parse(cls, r):
        head = BlockHeader.parse(r)
        b = cls()
        b.__dict__.update(head.__dict__)
        b.vtx = [Tx.parse(r) for _ in range(r.compact())]
        return b

    @classmethod
    def from_hex(cls, text):
        r = Reader(bytes.fromhex(text))
        b = cls.parse(r)
        if r.remaining():
            raise ValueError("trailing bytes after the block")
        return b

    def header(self):
        h = BlockHeader()
        for k in ("version", "prev", "merkle_root", "time", "bits", "nonce", "hash_ovc", "cn_blob"):
            setattr(h, k, getattr(self, k))
        return h

    def serialize(self, with_witness=True):
        return (BlockHeader.serialize(self) + ser_compact(len(self.vtx))
                + b"".join(tx.serialize(with_witness) for tx in self.vtx))


def merkle_root(hashes):
    level = list(hashes)
    if not level:
        return b"\x00" * 32
    while len(level) > 1:
        if len(level) % 2:
            level.append(level[-1])
        level = [dsha256(level[i] + level[i + 1]) for i in range(0, len(level), 2)]
    return level[0]


def block_merkle_root(block):
    """The header's merkle root: the root over the transaction ids paired
    with hashOVC, so the id commits to both."""
    return dsha256(merkle_root([tx.txid() for tx in block.vtx]) + block.hash_ovc)


def extract_partial_merkle(n_tx, hashes, flag_bytes):
    """Walks a partial merkle proof; returns (root, [(position, txid)])."""
    bits = [(flag_bytes[i // 8] >> (i % 8)) & 1 for i in range(len(flag_bytes) * 8)]
    state = {"bit": 0, "hash": 0}
    matches = []

    def width(h):
        return (n_tx + (1 << h) - 1) >> h

    def node(h, pos):
        if state["bit"] >= len(bits):
            raise ValueError("proof runs out of flag bits")
        flag = bits[state["bit"]]
        state["bit"] += 1
        if h == 0 or not flag:
            if state["hash"] >= len(hashes):
                raise ValueError("proof runs out of hashes")
            value = hashes[state["hash"]]
            state["hash"] += 1
            if h == 0 and flag:
                matches.append((pos, value))
            return value
        left = node(h - 1, 2 * pos)
        right = node(h - 1, 2 * pos + 1) if 2 * pos + 1 < width(h - 1) else left
        return dsha256(left + right)

    height = 0
    while width(height) > 1:
        height += 1
    root = node(height, 0)
    if state["hash"] != len(hashes) or (state["bit"] + 7) // 8 != len(flag_bytes):
        raise ValueError("proof leaves unused data")
    return root, matches


class BloomFilter:
    """A peer transaction filter as a light client would build it."""

    def __init__(self, n_bytes, n_hash_funcs, tweak=0, flags=0):
        self.data = bytearray(n_bytes)
        self.n_hash_funcs = n_hash_funcs
        self.tweak = tweak
        self.flags = flags

    def insert(self, element):
        for i in range(self.n_hash_funcs):
            bit = murmur3((i * 0xFBA4C795 + self.tweak) & 0xFFFFFFFF, element) % (len(self.data) * 8)
            self.data[bit >> 3] |= 1 << (bit & 7)

    def payload(self):
        return ser_varbytes(bytes(self.data)) + struct.pack("<IIB", self.n_hash_funcs, self.tweak, self.flags)


# ---------------------------------------------------------------- compact blocks

def short_id_keys(header_bytes, nonce):
    digest = sha256(header_bytes + struct.pack("<Q", nonce))
    return struct.unpack_from("<QQ", digest, 0)


def short_id(keys, tx_hash):
    return siphash24(keys[0], keys[1], tx_hash) & 0xFFFFFFFFFFFF


class CompactBlock:
    def __init__(self):
        self.header = BlockHeader()
        self.nonce = 0
        self.short_ids = []
        self.prefilled = []  # (absolute index, Tx)

    @classmethod
    def parse(cls, r):
        c = cls()
        c.header = BlockHeader.parse(r)
        c.nonce = r.u64()
        for _ in range(r.compact()):
            low = r.u32()
            high = r.u16()
            c.short_ids.append(low | (high << 32))
        last = -1
        for _ in range(r.compact()):
            last += 1 + r.compact()
            c.prefilled.append((last, Tx.parse(r)))
        return c

    @classmethod
    def from_block(cls, block, nonce, use_wtxid=False):
        c = cls()
        c.header = block.header()
        c.nonce = nonce
        c.prefilled = [(0, block.vtx[0])]
        keys = c.keys()
        for tx in block.vtx[1:]:
            c.short_ids.append(short_id(keys, tx.wtxid() if use_wtxid else tx.txid()))
        return c

    def keys(self):
        return short_id_keys(self.header.serialize(), self.nonce)

    def serialize(self, with_witness=True):
        out = self.header.serialize() + struct.pack("<Q", self.nonce) + ser_compact(len(self.short_ids))
        for sid in self.short_ids:
            out += struct.pack("<I", sid & 0xFFFFFFFF) + struct.pack("<H", (sid >> 32) & 0xFFFF)
        out += ser_compact(len(self.prefilled))
        last = -1
        for index, tx in self.prefilled:
            out += ser_compact(index - last - 1) + tx.serialize(with_witness)
            last = index
        return out


def ser_getblocktxn(block_hash, indexes):
    out = block_hash + ser_compact(len(indexes))
    last = -1
    for i in indexes:
        out += ser_compact(i - last - 1)
        last = i
    return out


def parse_getblocktxn(r):
    block_hash = r.hash()
    indexes, offset = [], 0
    for _ in range(r.compact()):
        index = r.compact() + offset
        indexes.append(index)
        offset = index + 1
    return block_hash, indexes


# ---------------------------------------------------------------- message payloads

def ser_version(version=NODE_PROTOCOL_VERSION, services=NODE_NETWORK | NODE_WITNESS_DATA, timestamp=0,
                nonce=0x1234567890ABCDEF, user_agent=b"/pytest:0.1/", start_height=0, relay=True,
                recv_services=NODE_NETWORK, cut_after=None):
    """A "version" payload; cut_after names the last field kept, for cut-short forms."""
    fields = [
        ("version", struct.pack("<i", version)),
        ("services", struct.pack("<Q", services)),
        ("time", struct.pack("<q", timestamp)),
        ("addr_recv", ser_address(recv_services)),
        ("addr_from", ser_address(services)),
        ("nonce", struct.pack("<Q", nonce)),
        ("user_agent", ser_varbytes(user_agent)),
        ("start_height", struct.pack("<i", start_height)),
        ("relay", b"\x01" if relay else b"\x00"),
    ]
    out = b""
    for name, data in fields:
        out += data
        if name == cut_after:
            break
    return out


def parse_version(payload):
    r = Reader(payload)
    v = {"version": r.i32(), "services": r.u64(), "time": r.i64(), "addr_recv": read_address(r, False)}
    v["addr_from"] = read_address(r, False)
    v["nonce"] = r.u64()
    v["user_agent"] = r.varbytes()
    v["start_height"] = r.i32()
    v["relay"] = r.u8() if r.remaining() else 1
    return v


def ser_inv(entries):
    """entries: list of (type, 32-byte hash)."""
    return ser_compact(len(entries)) + b"".join(struct.pack("<I", t) + h for t, h in entries)


def parse_inv(payload):
    r = Reader(payload)
    return [(r.u32(), r.hash()) for _ in range(r.compact())]


def ser_locator(hashes, stop=b"\x00" * 32, version=NODE_PROTOCOL_VERSION):
    return struct.pack("<i", version) + ser_hash_list(hashes) + stop


def parse_headers(payload):
    r = Reader(payload)
    out = []
    for _ in range(r.compact()):
        out.append(BlockHeader.parse(r))
        r.compact()  # transaction count, always 0
    return out


def ser_headers(headers):
    return ser_compact(len(headers)) + b"".join(h.serialize() + b"\x00" for h in headers)


def parse_reject(payload):
    r = Reader(payload)
    rej = {"message": r.varbytes().decode("ascii", "replace"), "code": r.u8(),
           "reason": r.varbytes().decode("ascii", "replace"), "hash": None}
    if r.remaining() >= 32:
        rej["hash"] = r.hash()
    return rej


def ser_ping(nonce):
    return struct.pack("<Q", nonce)


def ser_sendcmpct(announce, version):
    return bytes([1 if announce else 0]) + struct.pack("<Q", version)


def parse_sendcmpct(payload):
    r = Reader(payload)
    return r.u8(), r.u64()


def parse_merkleblock(payload):
    r = Reader(payload)
    header = BlockHeader.parse(r)
    n_tx = r.u32()
    hashes = [r.hash() for _ in range(r.compact())]
    flags = r.varbytes()
    return header, n_tx, hashes, flags


def parse_addr(payload):
    r = Reader(payload)
    return [read_address(r, True) for _ in range(r.compact())]


def frame(command, payload, magic=MAGIC_REGTEST, bad_checksum=False, size=None):
    """One framed message; size and bad_checksum forge broken headers."""
    cmd = command.encode("ascii") if isinstance(command, str) else command
    cmd = cmd[:12].ljust(12, b"\x00")
    check = checksum(payload)
    if bad_checksum:
        check = bytes([check[0] ^ 0xFF]) + check[1:]
    return magic + cmd + struct.pack("<I", len(payload) if size is None else size) + check + payload

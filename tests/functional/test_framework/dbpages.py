"""The records a wallet file's leaf pages list, read from its bytes as the
database library lays them out, independently of the program's own reader:
what a file torn by a crash still holds.

The first page names the page size at byte 20. Every page: its own number
at byte 8, the count of listed items at byte 20, its kind at byte 25 (5: a
leaf of the btree), then the places of its items, two bytes each, from
byte 26. A leaf lists key, value, key, value...; an item is its length (two
bytes), a kind byte (1: the bytes follow on the page; its top bit: the item
is deleted) and its bytes."""

import struct

PAGE_SIZE_AT = 20
NUMBER_AT = 8
ITEMS_AT = 20
KIND_AT = 25
ITEM_LIST_AT = 26
LEAF = 5
ON_PAGE = 1


def _item(page, at):
    if at + 3 > len(page):
        return None
    length, kind = struct.unpack_from("<HB", page, at)
    if kind != ON_PAGE or at + 3 + length > len(page):
        return None
    return page[at + 3:at + 3 + length]


def page_size(data):
    return struct.unpack_from("<I", data, PAGE_SIZE_AT)[0]


def _leaf_items(data):
    """(page number, its offset in data, the page, [(key at, value at), ...])
    of every leaf page whose header names it and whose item list fits."""
    size = page_size(data)
    for number in range(len(data) // size):
        base = number * size
        page = data[base:base + size]
        if page[KIND_AT] != LEAF or struct.unpack_from("<I", page, NUMBER_AT)[0] != number:
            continue
        items, = struct.unpack_from("<H", page, ITEMS_AT)
        if ITEM_LIST_AT + 2 * items > size:
            continue
        places = struct.unpack_from("<%dH" % items, page, ITEM_LIST_AT)
        yield number, base, page, list(zip(places[0::2], places[1::2]))


def leaf_pages(data):
    """{page number: [(key, value), ...]} of every leaf page whose header
    names it, with the records it lists but for deleted ones; a value kept
    on pages of its own is None."""
    pages = {}
    for number, _, page, places in _leaf_items(data):
        pages[number] = [(key, _item(page, value_at)) for key, value_at in
                         ((_item(page, key_at), value_at) for key_at, value_at in places)
                         if key is not None]
    return pages


def listed_records(data):
    """{key: value} of every record listed on a leaf page whose header
    names it, but for deleted ones; a value kept on pages of its own is
    None. Where two pages list one key, the first page's value is taken."""
    records = {}
    for listed in leaf_pages(data).values():
        for key, value in listed:
            records.setdefault(key, value)
    return records


def record_key(kind, *parts):
    """A record's key as the wallet writes it: the kind and each part (bytes
    as they stand; str with a length before it)."""
    out = bytes([len(kind)]) + kind.encode()
    for part in parts:
        if isinstance(part, str):
            part = part.encode()
            out += bytes([len(part)])
        out += part
    return out


def ckey_secrets(data):
    """(offset in data of the 48-byte encrypted secret, public key) of every
    "ckey" record a leaf page lists: its value is the secret's length (one
    byte, 48) and the secret, so a test can damage one key in place."""
    prefix = record_key("ckey")
    found = []
    for _, base, page, places in _leaf_items(data):
        for key_at, value_at in places:
            key = _item(page, key_at)
            value = _item(page, value_at)
            if key is None or value is None or not key.startswith(prefix):
                continue
            if len(value) == 49 and value[0] == 48:
                found.append((base + value_at + 4, key[len(prefix) + 1:]))
    return found


def value_offset(data, key):
    """The offset in data of the value bytes of the record listed under
    key on a leaf page (the first page that lists it), so a test can damage
    a field of one record in place; None when no page lists it there."""
    for _, base, page, places in _leaf_items(data):
        for key_at, value_at in places:
            if _item(page, key_at) == key and _item(page, value_at) is not None:
                return base + value_at + 3
    return None


def records_in_place(data, prefix):
    """{key: (offset in data of the key's bytes, offset of the value's bytes,
    value, whether the records before and after it on its page begin with
    prefix too)} of every record a leaf page lists whose key begins with
    prefix: so a test can damage one byte of a chosen record where it lies,
    and choose one whose neighbours tell whether the damage broke the
    page's order."""
    found = {}
    for _, base, page, places in _leaf_items(data):
        listed = []
        for key_at, value_at in places:
            key = _item(page, key_at)
            value = _item(page, value_at)
            listed.append((base + key_at + 3, key, base + value_at + 3, value))
        for i, (key_at, key, value_at, value) in enumerate(listed):
            if key is None or value is None or not key.startswith(prefix):
                continue
            between = 0 < i < len(listed) - 1 and all(
                (listed[j][1] or b"").startswith(prefix) for j in (i - 1, i + 1))
            found[key] = (key_at, value_at, value, between)
    return found

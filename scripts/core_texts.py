#!/usr/bin/env python3
"""Makes src/qt/corvynstrings.cpp: every text the node hands to its
translation call, as QT_TRANSLATE_NOOP entries of the context "corvyn-core",
so that lupdate puts them into the translations and the desktop program
finds them (TranslateCoreText looks each text up as the node passed it).

The texts are read from the C++ sources under src/: the arguments of
TranslateString and of the small helpers that pass their first parameter
straight on to it (a file's own T, TF or Progress). An argument may be
string literals, a constant defined as string literals, a choice between
such (a ? b : c) or a field of a table walked by a range-for over a const
array of plain records. Any other argument is a text made at run time,
which no translation can match: the script names each such call and
fails, so that it is changed into a literal or a known exception here.

  core_texts.py [--root REPO]            rewrites src/qt/corvynstrings.cpp
  core_texts.py [--root REPO] --check    fails when the file is not current
  core_texts.py [--root REPO] --list     prints the texts, one a line
"""

import argparse
import os
import re
import sys

OUTPUT = os.path.join('src', 'qt', 'corvynstrings.cpp')
CONTEXT = 'corvyn-core'
BASE_HELPER = 'TranslateString'

# Calls whose argument is made at run time on purpose. Each entry: the file
# (from the repository root), the argument as written, why it stays.
RUNTIME_ARGUMENTS = {}

HEADER = '''\
// The node's texts that reach the user through its translation call, for
// lupdate: the desktop program looks them up under "corvyn-core" exactly as
// the node passes them (TranslateCoreText). Made by scripts/core_texts.py;
// run it again when a core text changes, then refresh the translations.
#include <QtGlobal>

#include <cstddef>

extern const char* const g_coreTranslatableTexts[];
extern const std::size_t g_coreTranslatableTextCount;

const char* const g_coreTranslatableTexts[] = {
'''

FOOTER = '''\
};
const std::size_t g_coreTranslatableTextCount = sizeof(g_coreTranslatableTexts) / sizeof(g_coreTranslatableTexts[0]);
'''

SIMPLE_ESCAPES = {'n': '\n', 't': '\t', 'r': '\r', 'a': '\a', 'b': '\b', 'f': '\f', 'v': '\v',
                  '\\': '\\', "'": "'", '"': '"', '?': '?'}


class Token:
    __slots__ = ('kind', 'value', 'line')

    def __init__(self, kind, value, line):
        self.kind = kind
        self.value = value
        self.line = line

    def __repr__(self):
        return f'{self.kind}:{self.value!r}'


def decode_literal(body):
    """The bytes of a C++ narrow string literal's body, as text (UTF-8)."""
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != '\\':
            out += c.encode('utf-8')
            i += 1
            continue
        n = body[i + 1]
        if n in SIMPLE_ESCAPES:
            out += SIMPLE_ESCAPES[n].encode('ascii')
            i += 2
        elif n == 'x':
            m = re.match(r'[0-9a-fA-F]+', body[i + 2:])
            out.append(int(m.group(0), 16) & 0xff)
            i += 2 + len(m.group(0))
        elif n in '01234567':
            m = re.match(r'[0-7]{1,3}', body[i + 1:])
            out.append(int(m.group(0), 8) & 0xff)
            i += 1 + len(m.group(0))
        else:
            raise ValueError(f'unknown escape \\{n}')
    return out.decode('utf-8')


TOKEN_RE = re.compile(r'''
    (?P<ws>[ \t\r\f\v]+) |
    (?P<nl>\n) |
    (?P<linecomment>//[^\n]*) |
    (?P<blockcomment>/\*.*?\*/) |
    (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^(\s]{0,16})\((?P<rawbody>.*?)\)(?P=delim)") |
    (?P<str>(?P<prefix>u8|u|U|L)?"(?P<body>(?:[^"\\\n]|\\.)*)") |
    (?P<char>(?:u8|u|U|L)?'(?:[^'\\\n]|\\.)*') |
    (?P<id>[A-Za-z_]\w*) |
    (?P<num>\.?[0-9](?:[0-9A-Za-z_.']|[eEpP][+-])*) |
    (?P<punct>::|->|&&|\|\||<<|>>|.)
''', re.VERBOSE | re.DOTALL)


def tokenize(text):
    tokens = []
    line = 1
    pos = 0
    while pos < len(text):
        m = TOKEN_RE.match(text, pos)
        kind = m.lastgroup
        value = m.group(0)
        if kind == 'raw':
            tokens.append(Token('str', m.group('rawbody'), line))
        elif kind == 'str':
            # Only narrow literals reach the translation call.
            tokens.append(Token('str' if m.group('prefix') in (None, 'u8') else 'widestr',
                                decode_literal(m.group('body')), line))
        elif kind in ('id', 'num', 'punct', 'char'):
            tokens.append(Token(kind, value, line))
        line += value.count('\n')
        pos = m.end()
    return tokens


def matching(tokens, i):
    """The index of the bracket that closes the one at i."""
    pairs = {'(': ')', '[': ']', '{': '}'}
    opening = tokens[i].value
    closing = pairs[opening]
    depth = 0
    for j in range(i, len(tokens)):
        v = tokens[j].value if tokens[j].kind == 'punct' else None
        if v == opening:
            depth += 1
        elif v == closing:
            depth -= 1
            if depth == 0:
                return j
    raise ValueError(f'unbalanced {opening} at line {tokens[i].line}')


def split_top(tokens, separators):
    """Splits a token run at the separators that sit outside any bracket."""
    parts = [[]]
    depth = 0
    for t in tokens:
        if t.kind == 'punct' and t.value in '([{':
            depth += 1
        elif t.kind == 'punct' and t.value in ')]}':
            depth -= 1
        if depth == 0 and t.kind == 'punct' and t.value in separators:
            parts.append([])
            continue
        parts[-1].append(t)
    return parts


def call_arguments(tokens, open_index):
    close = matching(tokens, open_index)
    inner = tokens[open_index + 1:close]
    return split_top(inner, (',',)) if inner else [], close


def text_of(tokens):
    return ' '.join(t.value if t.kind != 'str' else '"..."' for t in tokens)


class SourceFile:
    def __init__(self, root, relative):
        self.relative = relative
        with open(os.path.join(root, relative), encoding='utf-8') as f:
            self.tokens = tokenize(f.read())
        self.helpers = set()      # this file's own wrappers of the translation call
        self.wrapper_bodies = []  # (first, last, parameter) of every wrapper's body

    def constants(self):
        """NAME -> text for every const or constexpr NAME defined as string literals."""
        found = {}
        toks = self.tokens
        for i, t in enumerate(toks):
            if t.kind != 'id' or i + 1 >= len(toks):
                continue
            j = i + 1
            if toks[j].value == '[' and j + 1 < len(toks) and toks[j + 1].value == ']':
                j += 2
            if toks[j].value != '=' and toks[j].value != '{':
                continue
            k = j + 1
            texts = []
            while k < len(toks) and toks[k].kind == 'str':
                texts.append(toks[k].value)
                k += 1
            if not texts or k >= len(toks) or toks[k].value not in (';', '}'):
                continue
            # The statement that declares it must make it constant.
            back = i - 1
            constant = False
            while back >= 0 and toks[back].value not in (';', '{', '}'):
                if toks[back].value in ('const', 'constexpr'):
                    constant = True
                back -= 1
            if constant:
                found.setdefault(t.value, set()).add(''.join(texts))
        return found


def find_wrappers(files, global_helpers):
    """Adds to each file (or, for headers, to every file) the functions that
    pass their first parameter, a const char*, on to a translation helper."""
    changed = True
    while changed:
        changed = False
        for f in files:
            toks = f.tokens
            known = global_helpers | f.helpers
            for i in range(len(toks) - 6):
                if toks[i].kind != 'id' or toks[i + 1].value != '(':
                    continue
                name = toks[i].value
                if name in known:
                    continue
                args, close = call_arguments(toks, i + 1)
                if not args:
                    continue
                first = [t.value for t in args[0]]
                if first[:3] != ['const', 'char', '*'] or len(first) != 4:
                    continue
                parameter = first[3]
                body = close + 1
                while body < len(toks) and toks[body].value not in ('{', ';'):
                    body += 1
                if body >= len(toks) or toks[body].value != '{':
                    continue
                end = matching(toks, body)
                for j in range(body, end):
                    if toks[j].kind == 'id' and toks[j].value in known and toks[j + 1].value == '(':
                        inner, _ = call_arguments(toks, j + 1)
                        if inner and [t.value for t in inner[0]] == [parameter]:
                            f.wrapper_bodies.append((body, end, parameter))
                            if f.relative.endswith('.h'):
                                global_helpers.add(name)
                            else:
                                f.helpers.add(name)
                            changed = True
                            break
                if changed:
                    break
            if changed:
                break


class Extractor:
    def __init__(self, root, files):
        self.root = root
        self.files = files
        self.constants = {}
        for f in files:
            for name, values in f.constants().items():
                self.constants.setdefault(name, {})[f.relative] = values
        self.unresolved = []

    def constant(self, f, name):
        defined = self.constants.get(name, {})
        values = defined.get(f.relative)
        if values is None:
            values = set().union(*defined.values()) if defined else set()
        return sorted(values) if len(values) == 1 else None

    def table_field(self, f, at, variable, field):
        """The texts of field over the rows of the array that a range-for at
        or before position at walks as variable."""
        toks = f.tokens
        for i in range(at, -1, -1):
            if toks[i].value != 'for' or toks[i + 1].value != '(':
                continue
            header = [t.value for t in toks[i + 2:matching(toks, i + 1)]]
            if variable not in header or ':' not in header:
                continue
            colon = header.index(':')
            if header[colon - 1] != variable or len(header) != colon + 2:
                return None
            table = header[colon + 1]
            record = [v for v in header[:colon - 1] if v not in ('const', '&')]
            return self.table_column(f, table, record[-1] if record else None, field)
        return None

    def table_column(self, f, table, record, field):
        toks = f.tokens
        rows = None
        for i, t in enumerate(toks[:-4]):
            if t.value == table and toks[i + 1].value == '[' and toks[i + 2].value == ']' and toks[i + 3].value == '=':
                if record is None or record == 'auto':
                    record = toks[i - 1].value
                start = i + 4
                rows = split_top(toks[start + 1:matching(toks, start)], (',',))
                break
        if rows is None or record is None:
            return None
        index = self.field_index(f, record, field)
        if index is None:
            return None
        texts = []
        for row in rows:
            if not row:
                continue
            if row[0].value != '{':
                return None
            cells = split_top(row[1:-1], (',',))
            if index >= len(cells):
                return None
            cell = cells[index]
            if [t.value for t in cell] == ['nullptr']:
                continue
            if not cell or any(t.kind != 'str' for t in cell):
                return None
            texts.append(''.join(t.value for t in cell))
        return texts

    def field_index(self, f, record, field):
        toks = f.tokens
        for i, t in enumerate(toks[:-2]):
            if t.value in ('struct', 'class') and toks[i + 1].value == record and toks[i + 2].value == '{':
                members = split_top(toks[i + 3:matching(toks, i + 2)], (';',))
                names = []
                for member in members:
                    declarator = split_top(member, ('=',))[0]
                    ids = [m.value for m in declarator if m.kind == 'id']
                    if ids and '(' not in [m.value for m in declarator]:
                        names.append(ids[-1])
                return names.index(field) if field in names else None
        return None

    def resolve(self, f, at, arg):
        if arg and all(t.kind == 'str' for t in arg):
            return [''.join(t.value for t in arg)]
        choice = split_top(arg, ('?',))
        if len(choice) == 2:
            branches = split_top(choice[1], (':',))
            if len(branches) == 2:
                left, right = self.resolve(f, at, branches[0]), self.resolve(f, at, branches[1])
                return None if left is None or right is None else left + right
        values = [t.value for t in arg]
        if len(values) == 1 and arg[0].kind == 'id':
            return self.constant(f, values[0])
        if len(values) == 3 and values[1] == '::' and arg[2].kind == 'id':
            return self.constant(f, values[2])
        if len(values) == 3 and values[1] == '.' and arg[0].kind == 'id' and arg[2].kind == 'id':
            return self.table_field(f, at, values[0], values[2])
        if len(values) == 4 and values[0] == '(' and values[3] == ')':
            return self.resolve(f, at, arg[1:3])
        return None

    def texts(self, global_helpers):
        found = []
        for f in self.files:
            toks = f.tokens
            helpers = global_helpers | f.helpers
            for i, t in enumerate(toks[:-1]):
                if t.kind != 'id' or t.value not in helpers or toks[i + 1].value != '(':
                    continue
                if i > 0 and toks[i - 1].value in ('.', '->'):
                    continue
                args, _ = call_arguments(toks, i + 1)
                if not args or not args[0]:
                    continue
                first = args[0]
                if first[0].value in ('const', 'char'):
                    continue  # its own declaration or definition
                values = [x.value for x in first]
                if len(values) == 1 and any(a <= i <= b and p == values[0] for a, b, p in f.wrapper_bodies):
                    continue  # a wrapper handing on its parameter
                resolved = self.resolve(f, i, first)
                if resolved is None:
                    written = text_of(first)
                    if written not in RUNTIME_ARGUMENTS.get(f.relative, {}):
                        self.unresolved.append(f'{f.relative}:{t.line}: {t.value}({written}) is no fixed text')
                    continue
                found.extend(resolved)
        unique = []
        seen = set()
        for text in found:
            if text not in seen:
                seen.add(text)
                unique.append(text)
        return unique


def source_files(root):
    result = []
    for folder, dirs, names in os.walk(os.path.join(root, 'src')):
        dirs.sort()
        for name in sorted(names):
            if name.endswith(('.cpp', '.h')):
                relative = os.path.relpath(os.path.join(folder, name), root)
                if relative != OUTPUT:
                    result.append(relative)
    return result


def cpp_literal(text):
    out = []
    for c in text:
        if c == '\\':
            out.append('\\\\')
        elif c == '"':
            out.append('\\"')
        elif c == '\n':
            out.append('\\n')
        elif c == '\t':
            out.append('\\t')
        elif ord(c) < 0x20:
            out.append(f'\\{ord(c):03o}')
        else:
            out.append(c)
    return '"' + ''.join(out) + '"'


def render(texts):
    lines = [HEADER]
    for text in texts:
        lines.append(f'    QT_TRANSLATE_NOOP("{CONTEXT}", {cpp_literal(text)}),\n')
    lines.append(FOOTER)
    return ''.join(lines)


def extract(root):
    files = [SourceFile(root, relative) for relative in source_files(root)]
    global_helpers = {BASE_HELPER}
    find_wrappers(files, global_helpers)
    extractor = Extractor(root, files)
    texts = extractor.texts(global_helpers)
    return texts, extractor.unresolved


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument('--check', action='store_true', help='fail when the committed file is not current')
    mode.add_argument('--list', action='store_true', help='print the texts')
    options = parser.parse_args()
    root = os.path.abspath(options.root)

    texts, unresolved = extract(root)
    for problem in unresolved:
        print(problem, file=sys.stderr)
    if options.list:
        for text in texts:
            print(cpp_literal(text))
        return 1 if unresolved else 0

    wanted = render(texts)
    path = os.path.join(root, OUTPUT)
    if options.check:
        try:
            with open(path, encoding='utf-8') as f:
                current = f.read()
        except OSError:
            current = None
        if current != wanted:
            print(f'{OUTPUT} is not current: run scripts/core_texts.py and refresh the translations',
                  file=sys.stderr)
            return 1
        if unresolved:
            print('texts made at run time cannot be translated: pass a fixed text', file=sys.stderr)
            return 1
        print(f'{OUTPUT}: {len(texts)} texts, current')
        return 0

    with open(path, 'w', encoding='utf-8') as f:
        f.write(wanted)
    print(f'{OUTPUT}: {len(texts)} texts')
    return 1 if unresolved else 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/env python3
"""Checks that every library's includes run downward.

Reads the target list the build writes (cmake/YeltLayering.cmake: one line
per target with its folder, sources and declared link libraries) and every
#include of those sources and headers. It fails when

  - the declared link libraries between the project's own targets form a
    cycle, or
  - a target includes a header of a project target that it does not depend
    on, directly or through others (the offending line is printed), or
  - a target includes a header under the include folder that no target
    lists as its own.

Only includes that resolve to a file under the include folder count; system
and third-party headers are ignored. A quoted include is looked for beside
the including file first, as the compiler does.

A known exception is allowed only when a list (--exceptions) names it, one
line each: the including file (from the source root), the included header
(as written in the include) and, after a '#', why it stays. An entry that
no include matches any more fails too, so the list cannot go stale.

  check_layering.py --targets BUILD/layering/targets.txt \
                    --source-root REPO --include-dir REPO/src \
                    [--exceptions REPO/scripts/layering_exceptions.txt]
"""

import argparse
import os
import re
import sys

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SCANNED_SUFFIXES = ('.h', '.hpp', '.hh', '.inl', '.ipp', '.c', '.cc', '.cpp', '.cxx', '.S')


class Target:
    def __init__(self, name, kind, source_dir, sources, links):
        self.name = name
        self.kind = kind
        self.source_dir = source_dir
        self.sources = sources
        self.links = links


def split_list(text):
    return [item for item in text.split(';') if item]


def read_targets(path):
    targets = {}
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line:
                continue
            fields = line.split('\t')
            if len(fields) != 5:
                raise SystemExit(f'{path}:{number}: expected 5 tab-separated fields, got {len(fields)}')
            name, kind, source_dir, sources, links = fields
            files = []
            for source in split_list(sources):
                if not os.path.isabs(source):
                    source = os.path.join(source_dir, source)
                files.append(os.path.realpath(source))
            targets[name] = Target(name, kind, source_dir, files, split_list(links))
    return targets


def own_links(target, targets):
    """The declared link libraries that are targets of this build."""
    result = []
    for link in target.links:
        # Object libraries may be named through their objects' expression.
        link = re.sub(r'^\$<TARGET_OBJECTS:(.*)>$', r'\1', link)
        if link in targets and link != target.name and link not in result:
            result.append(link)
    return result


def find_cycles(graph):
    """One cycle (as a closed list of names) for each strongly connected
    group of more than one target, or a target that links itself."""
    index = {}
    low = {}
    stack = []
    on_stack = set()
    groups = []
    counter = [0]

    def visit(start):
        # Iterative Tarjan, so a long chain cannot exhaust Python's stack.
        work = [(start, iter(graph[start]))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, edges = work[-1]
            advanced = False
            for nxt in edges:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter[0]
                    counter[0] += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(graph[nxt])))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                groups.append(group)

    for name in sorted(graph):
        if name not in index:
            visit(name)

    cycles = []
    for group in groups:
        members = set(group)
        if len(group) == 1 and group[0] not in graph[group[0]]:
            continue
        # The shortest way inside the group from its first name back to it.
        first = sorted(group)[0]
        came_from = {}
        queue = [first]
        path = None
        while queue and path is None:
            node = queue.pop(0)
            for nxt in graph[node]:
                if nxt == first:
                    back = []
                    while node != first:
                        back.append(node)
                        node = came_from[node]
                    path = [first] + back[::-1] + [first]
                    break
                if nxt in members and nxt not in came_from:
                    came_from[nxt] = node
                    queue.append(nxt)
        cycles.append(path)
    return cycles


def closure(name, graph):
    seen = set()
    todo = [name]
    while todo:
        node = todo.pop()
        for nxt in graph[node]:
            if nxt not in seen:
                seen.add(nxt)
                todo.append(nxt)
    seen.add(name)
    return seen


def under(path, folder):
    return path == folder or path.startswith(folder + os.sep)


def resolve(include, quoted, including_file, include_dir):
    candidates = []
    if quoted:
        candidates.append(os.path.join(os.path.dirname(including_file), include))
    candidates.append(os.path.join(include_dir, include))
    for candidate in candidates:
        if os.path.isfile(candidate):
            real = os.path.realpath(candidate)
            if under(real, include_dir):
                return real
    return None


def read_exceptions(path):
    allowed = {}
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            text, _, reason = line.partition('#')
            fields = text.split()
            if not fields:
                continue
            if len(fields) != 2 or not reason.strip():
                raise SystemExit(f'{path}:{number}: expected "FILE HEADER # reason"')
            allowed[(fields[0], fields[1])] = f'{path}:{number}'
    return allowed


def check(targets, source_root, include_dir, out, allowed=None):
    allowed = dict(allowed or {})
    used = set()
    graph = {name: own_links(t, targets) for name, t in targets.items()}
    problems = 0

    for cycle in find_cycles(graph):
        out.write('dependency cycle: ' + ' -> '.join(cycle) + '\n')
        problems += 1

    owners = {}
    for target in targets.values():
        for source in target.sources:
            owners.setdefault(source, set()).add(target.name)

    def rel(path):
        return os.path.relpath(path, source_root)

    for name in sorted(targets):
        reachable = closure(name, graph)
        scanned = set()
        for source in targets[name].sources:
            if source in scanned or not source.endswith(SCANNED_SUFFIXES):
                continue
            scanned.add(source)
            if not under(source, source_root) or not os.path.isfile(source):
                continue
            with open(source, encoding='utf-8', errors='replace') as f:
                lines = f.readlines()
            for number, line in enumerate(lines, 1):
                match = INCLUDE_RE.match(line)
                if not match:
                    continue
                header = resolve(match.group(2), match.group(1) == '"', source, include_dir)
                if header is None:
                    continue
                held_by = owners.get(header)
                where = f'{rel(source)}:{number}: {line.strip()}'
                if not held_by:
                    out.write(f'{where}\n    {rel(header)} belongs to no library\n')
                    problems += 1
                elif not held_by & reachable:
                    key = (rel(source), match.group(2))
                    if key in allowed:
                        used.add(key)
                        continue
                    libs = ', '.join(sorted(held_by))
                    out.write(f'{where}\n    {name} includes a header of {libs} '
                              f'but does not depend on it\n')
                    problems += 1
    for key in sorted(set(allowed) - used):
        out.write(f'{allowed[key]}: exception {key[0]} -> {key[1]} matches no include; remove it\n')
        problems += 1
    return problems


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--targets', required=True, help='the target list the build wrote')
    parser.add_argument('--source-root', required=True, help='only files under this folder are read')
    parser.add_argument('--include-dir', required=True, help='the folder project includes are named from')
    parser.add_argument('--exceptions', help='known exceptions, each with its reason')
    args = parser.parse_args(argv)

    source_root = os.path.realpath(args.source_root)
    include_dir = os.path.realpath(args.include_dir)
    targets = read_targets(args.targets)
    if not any(under(s, include_dir) for t in targets.values() for s in t.sources):
        sys.stderr.write(f'no target has a source under {include_dir}: wrong target list?\n')
        return 2
    allowed = read_exceptions(args.exceptions) if args.exceptions else {}
    problems = check(targets, source_root, include_dir, sys.stdout, allowed)
    if problems:
        sys.stdout.write(f'layering: {problems} problem(s)\n')
        return 1
    sys.stdout.write(f'layering: {len(targets)} targets, includes run downward\n')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))

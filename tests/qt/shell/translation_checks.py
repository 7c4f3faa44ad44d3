#!/usr/bin/env python3
"""Checks of the program's translation sources, run by CTest.

  translation_checks.py sources --lupdate LUPDATE --qt-dir REPO/src/qt
        Runs lupdate over the GUI's sources (as the target
        yelt_qt_update_translations does) into a copy of every
        locale/yeltcoin_<lang>.ts and fails when a source text has no entry
        yet, when an entry's text is used nowhere any more, or when an entry
        is unfinished or obsolete: every text the program shows, its own and
        the node's (corvynstrings.cpp), has its translation.

  translation_checks.py core-texts --script REPO/scripts/core_texts.py
        --fixture DIR
        Runs the extraction of the node's texts on a small tree and compares
        what it finds with what the tree holds: texts behind helpers,
        constants, choices and table fields are found, each once, and a text
        made at run time is named as an error.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def messages(path):
    """(context, source, comment) -> translation type ("" when finished)."""
    found = {}
    for context in ET.parse(path).getroot().iter('context'):
        name = context.findtext('name')
        for message in context.iter('message'):
            key = (name, message.findtext('source'), message.findtext('comment') or '')
            translation = message.find('translation')
            kind = translation.get('type', '') if translation is not None else 'missing'
            if not kind and not ''.join(translation.itertext()).strip():
                kind = 'empty'
            found[key] = kind
    return found


def describe(key):
    context, source, comment = key
    return f'{context}: {source!r}' + (f' ({comment})' if comment else '')


def check_sources(options):
    locale = os.path.join(options.qt_dir, 'locale')
    sources = sorted(f for f in os.listdir(locale) if f.startswith('yeltcoin_') and f.endswith('.ts'))
    if not sources:
        print(f'no yeltcoin_*.ts in {locale}')
        return 1
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for name in sources:
            committed = os.path.join(locale, name)
            refreshed = os.path.join(tmp, name)
            shutil.copyfile(committed, refreshed)
            run = subprocess.run([options.lupdate, '.', '-extensions', 'cpp,h,ui', '-no-obsolete', '-locations',
                                  'none', '-ts', refreshed], cwd=options.qt_dir, capture_output=True, text=True)
            if run.returncode != 0:
                print(run.stdout + run.stderr)
                return 1
            before, after = messages(committed), messages(refreshed)
            for key in sorted(set(after) - set(before)):
                failures.append(f'{name}: no entry for {describe(key)}')
            for key in sorted(set(before) - set(after)):
                failures.append(f'{name}: {describe(key)} is used nowhere any more')
            for key, kind in sorted(before.items()):
                if kind:
                    failures.append(f'{name}: {kind} {describe(key)}')
            print(f'{name}: {len(before)} messages')
    for failure in failures:
        print(failure)
    if failures:
        print('refresh the sources (cmake --build BUILD --target yelt_qt_update_translations) and translate')
        return 1
    return 0


# What the fixture tree of core-texts holds, in the order of its files.
FIXTURE_TEXTS = [
    '"Loading \\"things\\"...\\n"',
    '"%s of %d"',
    '"Fixture Core"',
    '"Quick"',
    '"Slow"',
    '"First row\'s text"',
    '"Third row\'s text"',
    '"Through a shared helper"',
    '"From the desktop program"',
]
FIXTURE_ERRORS = ['src/node/start.cpp:44: TranslateString(made . c_str ( )) is no fixed text']


def check_core_texts(options):
    run = subprocess.run([sys.executable, options.script, '--root', options.fixture, '--list'],
                         capture_output=True, text=True)
    failures = []
    listed = run.stdout.splitlines()
    if listed != FIXTURE_TEXTS:
        failures.append('texts found:\n  ' + '\n  '.join(listed) + '\nexpected:\n  ' + '\n  '.join(FIXTURE_TEXTS))
    errors = run.stderr.splitlines()
    if errors != FIXTURE_ERRORS:
        failures.append('errors:\n  ' + '\n  '.join(errors) + '\nexpected:\n  ' + '\n  '.join(FIXTURE_ERRORS))
    if run.returncode == 0:
        failures.append('a text made at run time did not fail the extraction')
    for failure in failures:
        print(failure)
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    commands = parser.add_subparsers(dest='command', required=True)
    sources = commands.add_parser('sources')
    sources.add_argument('--lupdate', required=True)
    sources.add_argument('--qt-dir', required=True)
    core = commands.add_parser('core-texts')
    core.add_argument('--script', required=True)
    core.add_argument('--fixture', required=True)
    options = parser.parse_args()
    return check_sources(options) if options.command == 'sources' else check_core_texts(options)


if __name__ == '__main__':
    sys.exit(main())

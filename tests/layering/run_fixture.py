#!/usr/bin/env python3
"""Runs the layering check on a copy of the fixture tree, configured by CMake
as the real tree is, and tells whether it judged the case rightly.

  run_fixture.py CASE --check SCRIPT --cmake CMAKE --generator GEN --cxx CXX
                      --cmake-dir REPO/cmake

Cases:
  passes           the tree as it stands (transitive and quoted includes) passes
  back_include     low includes a header of high: fails, naming that line
  cycle            low also links high: fails, naming the cycle
  unowned_header   an include of a header no library lists fails
  exception        a listed exception lets the back-include pass
  stale_exception  an exception that matches no include fails
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, 'fixture')
BACK_INCLUDE = '#include <high/high.h>'


def plant_back_include(tree):
    path = os.path.join(tree, 'src', 'low', 'low.cpp')
    with open(path, encoding='utf-8') as f:
        lines = f.read().splitlines()
    lines.insert(1, BACK_INCLUDE)
    with open(path, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')
    return 'src/low/low.cpp:2: ' + BACK_INCLUDE


def run(args, tree, cmake_defs=(), exceptions=None):
    build = os.path.join(tree, 'build')
    configure = [args.cmake, '-S', tree, '-B', build, '-G', args.generator,
                 f'-DCMAKE_CXX_COMPILER={args.cxx}', f'-DYELT_CMAKE_DIR={args.cmake_dir}']
    configure += list(cmake_defs)
    done = subprocess.run(configure, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        sys.stdout.write(done.stdout)
        raise SystemExit('configuring the fixture failed')
    command = [sys.executable, args.check,
               '--targets', os.path.join(build, 'layering', 'targets.txt'),
               '--source-root', tree, '--include-dir', os.path.join(tree, 'src')]
    if exceptions is not None:
        listing = os.path.join(tree, 'exceptions.txt')
        with open(listing, 'w', encoding='utf-8') as f:
            f.write(exceptions)
        command += ['--exceptions', listing]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    sys.stdout.write(done.stdout)
    return done.returncode, done.stdout


def expect(condition, message):
    if not condition:
        raise SystemExit('FAILED: ' + message)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('case')
    parser.add_argument('--check', required=True)
    parser.add_argument('--cmake', required=True)
    parser.add_argument('--generator', required=True)
    parser.add_argument('--cxx', required=True)
    parser.add_argument('--cmake-dir', required=True)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix='layering-')
    try:
        tree = os.path.join(work, 'tree')
        shutil.copytree(FIXTURE, tree)
        if args.case == 'passes':
            code, out = run(args, tree)
            expect(code == 0, 'the fixture as it stands should pass')
            expect('4 targets' in out, 'every fixture library should be read')
        elif args.case == 'back_include':
            line = plant_back_include(tree)
            code, out = run(args, tree)
            expect(code == 1, 'a back-include should fail')
            expect(line in out, f'the report should name "{line}"')
            expect('yelt_low includes a header of yelt_high' in out, 'the report should name both libraries')
            expect('1 problem' in out, 'only the planted line is wrong')
        elif args.case == 'cycle':
            code, out = run(args, tree, ['-DFIXTURE_CYCLE=ON'])
            expect(code == 1, 'a dependency cycle should fail')
            expect('dependency cycle: yelt_high -> yelt_mid -> yelt_low -> yelt_high' in out,
                   'the report should name the cycle')
        elif args.case == 'unowned_header':
            os.makedirs(os.path.join(tree, 'src', 'loose'))
            with open(os.path.join(tree, 'src', 'loose', 'loose.h'), 'w', encoding='utf-8') as f:
                f.write('#pragma once\n')
            with open(os.path.join(tree, 'src', 'mid', 'mid.cpp'), 'a', encoding='utf-8') as f:
                f.write('#include <loose/loose.h>\n')
            code, out = run(args, tree)
            expect(code == 1, 'an include of a header of no library should fail')
            expect('src/loose/loose.h belongs to no library' in out, 'the report should name the header')
        elif args.case == 'exception':
            plant_back_include(tree)
            code, out = run(args, tree, exceptions='src/low/low.cpp high/high.h # kept on purpose\n')
            expect(code == 0, 'a listed exception should pass')
        elif args.case == 'stale_exception':
            code, out = run(args, tree, exceptions='src/low/low.cpp high/high.h # kept on purpose\n')
            expect(code == 1, 'an exception that matches nothing should fail')
            expect('matches no include' in out, 'the report should say the exception is stale')
        else:
            raise SystemExit(f'unknown case {args.case}')
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.stdout.write(f'{args.case}: ok\n')
    return 0


if __name__ == '__main__':
    sys.exit(main())

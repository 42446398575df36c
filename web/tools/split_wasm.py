#!/usr/bin/env python3
"""Splits the page's wasm in two, so the first frame waits only for the code it runs.

split_wasm.py WASM_SPLIT ORIG FUNCS PRIMARY DEFERRED

ORIG is the linked module with its function names (emcc -sSPLIT_MODULE --profiling-funcs leaves
it as qiongzhou.wasm.orig). FUNCS names, one a line, the functions the page ran up to its first
frame and in the seconds after it (scripts/web_split_profile.mjs records them): they stay in
PRIMARY, which the page downloads before its first frame. Every other function goes to DEFERRED,
which the page fetches right after it (web/page/loader.js); until it is in, a call into one of
them loads it on the spot (Module.loadSplitModule), so nothing the list left out can fail, it is
only slower. Neither output keeps the names.

A name the module no longer has (the code changed since the list was recorded) is counted and
said; a list that fits the module badly only moves code into the second download.
"""
import pathlib
import subprocess
import sys


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    tool, orig, funcs, primary, deferred = sys.argv[1], *map(pathlib.Path, sys.argv[2:])
    listed = [line for line in funcs.read_text(encoding='utf-8').splitlines() if line and not line.startswith('#')]
    if not listed:
        sys.exit(f'split_wasm: {funcs} names no function')
    # the features emscripten's output uses (mutable globals for the stack pointer, sign extension)
    names = pathlib.Path(str(primary) + '.funcs')
    names.write_text(''.join(n + '\n' for n in listed), encoding='utf-8')
    cmd = [tool, '--enable-mutable-globals', '--enable-sign-ext', str(orig),
           '--keep-funcs=@' + str(names), '-o1', str(primary) + '.tmp', '-o2', str(deferred) + '.tmp']
    run = subprocess.run(cmd, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f'split_wasm: {" ".join(cmd)} failed:\n{run.stderr}')
    missing = [line for line in run.stderr.splitlines() if line.startswith('warning: function ') and line.endswith('does not exist')]
    other = [line for line in run.stderr.splitlines() if line not in missing and line.strip()]
    for line in other:
        print(f'split_wasm: {line}')
    names.unlink()
    pathlib.Path(str(primary) + '.tmp').replace(primary)
    pathlib.Path(str(deferred) + '.tmp').replace(deferred)
    a, b = primary.stat().st_size, deferred.stat().st_size
    note = ''
    if missing:
        note = (f'; {len(missing)} of the {len(listed)} listed functions are no longer in the module '
                f'(refresh the list: node scripts/web_split_profile.mjs)')
    print(f'split_wasm: {primary.name} {a // 1024} KB before the first frame, {deferred.name} {b // 1024} KB after it{note}')


if __name__ == '__main__':
    main()

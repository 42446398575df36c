#!/usr/bin/env python3
"""Lays out the page's files.

stage ASSETS STAGE: the data package's folder: the pictures as they are, and each sound as a
  silent WAV of the same length (the engine reads clip lengths from the files; the page plays the
  real sounds through Web Audio after the first frame, so they stay out of the first download).
finish OUT: writes OUT/sw.js from its template with every file of the build and a version taken
  from their contents.
"""
import hashlib
import json
import pathlib
import shutil
import struct
import sys


def silent_copy(src: pathlib.Path, dst: pathlib.Path):
    data = bytearray(src.read_bytes())
    # zero the samples of every data chunk, keep every header
    pos = 12
    while pos + 8 <= len(data):
        cid = bytes(data[pos:pos + 4])
        size = struct.unpack_from('<I', data, pos + 4)[0]
        body = pos + 8
        if cid == b'data':
            end = min(body + size, len(data))
            data[body:end] = bytes(end - body)
        pos = body + size + (size & 1)
    dst.write_bytes(bytes(data))


def stage(assets: pathlib.Path, out: pathlib.Path):
    if out.exists():
        shutil.rmtree(out)
    (out / 'pictures').mkdir(parents=True)
    (out / 'sounds').mkdir()
    (out / 'fonts').mkdir()
    for p in sorted((assets / 'pictures').glob('*.png')):
        shutil.copy2(p, out / 'pictures' / p.name)
    for p in sorted((assets / 'sounds').glob('*.wav')):
        silent_copy(p, out / 'sounds' / p.name)


def finish(out: pathlib.Path, template: pathlib.Path):
    skip = {'sw.js', 'qiongzhou-headless', 'qiongzhou-node.js', 'qiongzhou-node.wasm'}
    files, digest = [], hashlib.sha256()
    roots = ['index.html', 'manifest.webmanifest', 'qiongzhou.js', 'qiongzhou.wasm', 'qiongzhou.data',
             'icons', 'sounds', 'fonts']
    for r in roots:
        p = out / r
        paths = sorted(x for x in p.rglob('*') if x.is_file()) if p.is_dir() else [p]
        for f in paths:
            if not f.exists():
                sys.exit(f'page_files: {f} is missing')
            rel = f.relative_to(out).as_posix()
            if rel in skip:
                continue
            files.append(rel)
            digest.update(rel.encode() + b'\0' + f.read_bytes())
    files.insert(0, './')
    text = template.read_text(encoding='utf-8')
    text = text.replace('@QZ_VERSION@', digest.hexdigest()[:16]).replace('@QZ_FILES@', json.dumps(files, indent=2))
    (out / 'sw.js').write_text(text, encoding='utf-8')


def main():
    if len(sys.argv) == 4 and sys.argv[1] == 'stage':
        stage(pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3]))
    elif len(sys.argv) == 4 and sys.argv[1] == 'finish':
        finish(pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3]))
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()

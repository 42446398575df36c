#!/usr/bin/env python3
"""Lays out the page's files.

stage ASSETS STAGE: the data package's folder: the pictures as they are, and each sound as a
  silent WAV of the same length (the engine reads clip lengths from the files; the page plays the
  real sounds through Web Audio after the first frame, so they stay out of the first download).
finish OUT: writes OUT/sw.js from its template with every file of the build and a version taken
  from their contents.
serve OUT: writes OUT/served.json, the files web/serve.mjs may serve (the page's files and sw.js),
  and a gzip copy of each that shrinks under OUT/gz/, so the server never compresses.
"""
import gzip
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


def page_files(out: pathlib.Path):
    """The page's files under OUT, as paths relative to it."""
    skip = {'sw.js', 'qiongzhou-headless', 'qiongzhou-node.js', 'qiongzhou-node.wasm'}
    files = []
    roots = ['index.html', 'manifest.webmanifest', 'qiongzhou.js', 'qiongzhou.wasm', 'qiongzhou.data',
             'icons', 'sounds', 'fonts']
    for r in roots:
        p = out / r
        paths = sorted(x for x in p.rglob('*') if x.is_file()) if p.is_dir() else [p]
        for f in paths:
            if not f.exists():
                sys.exit(f'page_files: {f} is missing')
            rel = f.relative_to(out).as_posix()
            if rel not in skip:
                files.append(rel)
    return files


def finish(out: pathlib.Path, template: pathlib.Path):
    files, digest = page_files(out), hashlib.sha256()
    for rel in files:
        digest.update(rel.encode() + b'\0' + (out / rel).read_bytes())
    files.insert(0, './')
    text = template.read_text(encoding='utf-8')
    text = text.replace('@QZ_VERSION@', digest.hexdigest()[:16]).replace('@QZ_FILES@', json.dumps(files, indent=2))
    (out / 'sw.js').write_text(text, encoding='utf-8')


def serve(out: pathlib.Path):
    files = page_files(out) + ['sw.js']
    gz_dir = out / 'gz'
    zipped = []
    for rel in files:
        src, dst = out / rel, gz_dir / (rel + '.gz')
        if pathlib.PurePosixPath(rel).suffix in ('.png', '.gz'):
            continue  # already compressed
        if not dst.exists() or dst.stat().st_mtime_ns < src.stat().st_mtime_ns:
            data = gzip.compress(src.read_bytes(), compresslevel=9, mtime=0)
            dst.parent.mkdir(parents=True, exist_ok=True)
            tmp = dst.with_name(dst.name + '.tmp')
            tmp.write_bytes(data)
            tmp.replace(dst)
        if dst.stat().st_size < src.stat().st_size * 0.9:
            zipped.append(rel)
    tmp = out / 'served.json.tmp'
    tmp.write_text(json.dumps({'files': files, 'gzip': zipped}, indent=1), encoding='utf-8')
    tmp.replace(out / 'served.json')


def main():
    if len(sys.argv) == 4 and sys.argv[1] == 'stage':
        stage(pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3]))
    elif len(sys.argv) == 4 and sys.argv[1] == 'finish':
        finish(pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3]))
    elif len(sys.argv) == 3 and sys.argv[1] == 'serve':
        serve(pathlib.Path(sys.argv[2]))
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()

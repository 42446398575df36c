#!/usr/bin/env node
// Serves the built page (build-web/) as static files, gzip-compressed where the browser accepts it.
//   node web/serve.mjs [--root DIR] [--host ADDRESS] [--port N] [--quiet]
// Listens on 127.0.0.1:8730 unless told otherwise; --host 0.0.0.0 lets a phone on the same
// network reach it. Stops on SIGINT/SIGTERM.
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const opts = { root: path.join(here, '..', 'build-web'), host: '127.0.0.1', port: 8730, quiet: false };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; ++i) {
  const a = argv[i];
  if (a === '--root') opts.root = argv[++i];
  else if (a === '--host') opts.host = argv[++i];
  else if (a === '--port') opts.port = Number(argv[++i]);
  else if (a === '--quiet') opts.quiet = true;
  else { console.error(`serve: unknown argument ${a}`); process.exit(2); }
}
if (!Number.isInteger(opts.port) || opts.port < 0 || opts.port > 65535) {
  console.error('serve: --port takes a number from 0 to 65535');
  process.exit(2);
}
const root = path.resolve(opts.root);
if (!fs.existsSync(path.join(root, 'index.html'))) {
  console.error(`serve: no index.html in ${root}; build first (./scripts/web.sh --build-only)`);
  process.exit(1);
}

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.webmanifest': 'application/manifest+json',
  '.json': 'application/json', '.png': 'image/png', '.wav': 'audio/wav', '.otf': 'font/otf', '.txt': 'text/plain; charset=utf-8',
};
const gzipCache = new Map();  // path -> { mtime, body }

function send(req, res, file, stat) {
  const type = types[path.extname(file)] || 'application/octet-stream';
  const headers = { 'Content-Type': type, 'Cache-Control': 'no-cache', 'X-Content-Type-Options': 'nosniff' };
  const gzip = /\bgzip\b/.test(req.headers['accept-encoding'] || '') && !type.startsWith('image/');
  let body;
  if (gzip) {
    let hit = gzipCache.get(file);
    if (!hit || hit.mtime !== stat.mtimeMs) {
      hit = { mtime: stat.mtimeMs, body: zlib.gzipSync(fs.readFileSync(file), { level: 9 }) };
      gzipCache.set(file, hit);
    }
    body = hit.body;
    headers['Content-Encoding'] = 'gzip';
    headers['Vary'] = 'Accept-Encoding';
  } else {
    body = fs.readFileSync(file);
  }
  headers['Content-Length'] = body.length;
  res.writeHead(200, headers);
  res.end(req.method === 'HEAD' ? undefined : body);
}

const server = http.createServer((req, res) => {
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    res.writeHead(405, { Allow: 'GET, HEAD' });
    return res.end();
  }
  let rel;
  try {
    rel = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  } catch {
    res.writeHead(400);
    return res.end();
  }
  if (rel.endsWith('/')) rel += 'index.html';
  const file = path.resolve(root, '.' + rel);
  // nothing outside the build folder, and not the node runner
  if (!(file === root || file.startsWith(root + path.sep)) || /qiongzhou-(node|headless)/.test(file)) {
    res.writeHead(404);
    return res.end();
  }
  fs.stat(file, (err, stat) => {
    if (err || !stat.isFile()) {
      res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
      return res.end('not found\n');
    }
    send(req, res, file, stat);
  });
});

server.listen(opts.port, opts.host, () => {
  const { port } = server.address();
  if (opts.quiet) {
    console.log(`serving ${root} on http://${opts.host}:${port}/`);
    return;
  }
  console.log(`穹舟个人数据终端: http://${opts.host === '0.0.0.0' ? '127.0.0.1' : opts.host}:${port}/`);
  if (opts.host === '0.0.0.0' || opts.host === '::') {
    for (const addrs of Object.values(os.networkInterfaces()))
      for (const a of addrs || []) if (a.family === 'IPv4' && !a.internal) console.log(`  from a phone on this network: http://${a.address}:${port}/`);
  }
  console.log('Ctrl+C stops it.');
});
for (const sig of ['SIGINT', 'SIGTERM']) process.on(sig, () => server.close(() => process.exit(0)));

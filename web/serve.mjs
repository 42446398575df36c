#!/usr/bin/env node
// Serves the built page (build-web/): only the files the build lists in served.json, brotli or gzip copies
// made at build time where the browser accepts them.
//   node web/serve.mjs [--root DIR] [--host ADDRESS] [--port N] [--quiet] [--cues FILE [--osc PORT]]
// Listens on 127.0.0.1:8730 unless told otherwise; --host 0.0.0.0 lets a phone on the same
// network reach it. Stops on SIGINT/SIGTERM. With --cues it relays cues to every prop and serves
// the control page /control (web/relay.mjs); --osc is its OSC port (default 8731).
//
// Other parts hook in through createPageServer's answer: `routes` maps a path to a handler of its
// own (req, res), `files` takes more paths of the folder to serve, `server` is the http.Server
// (for 'upgrade'), and `headers()` gives the security headers every answer carries.
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import crypto from 'node:crypto';
import { pipeline } from 'node:stream';
import { fileURLToPath, pathToFileURL } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.webmanifest': 'application/manifest+json',
  '.json': 'application/json', '.png': 'image/png', '.wav': 'audio/wav', '.otf': 'font/otf', '.txt': 'text/plain; charset=utf-8',
};
const MAX_INDEX = 1 << 20;  // index.html is read whole for its inline hashes

function accepts(header, coding) {
  for (const part of String(header || '').split(',')) {
    const [name, ...params] = part.trim().split(';').map((s) => s.trim());
    if (name !== coding && name !== '*') continue;
    const q = params.find((p) => p.startsWith('q='));
    return !q || Number(q.slice(2)) > 0;
  }
  return false;
}

export function createPageServer({ root }) {
  root = path.resolve(root);
  const realRoot = fs.realpathSync(root);
  const routes = new Map();   // path -> handler(req, res) of another part
  const files = new Set();    // paths under root given by other parts
  let listed = { mtime: -1, files: new Set(), gzip: new Set(), br: new Set() };
  let inline = { key: '', hashes: [] };

  // the list the build wrote; read again when a rebuild rewrites it
  async function servedList() {
    const file = path.join(root, 'served.json');
    try {
      const st = await fs.promises.stat(file);
      if (st.mtimeMs !== listed.mtime) {
        const data = JSON.parse(await fs.promises.readFile(file, 'utf8'));
        listed = { mtime: st.mtimeMs, files: new Set(data.files || []), gzip: new Set(data.gzip || []),
                   br: new Set(data.br || []) };
      }
    } catch {
      // a list being rewritten or gone: keep the last one read
    }
    return listed;
  }

  function csp(host) {
    // a weather service of the user's choosing is asked over http(s); a relay talks back over ws
    const self = /^[A-Za-z0-9.\-]+(:\d+)?$|^\[[0-9A-Fa-f:.]+\](:\d+)?$/.test(host || '') ? ` ws://${host} wss://${host}` : '';
    const hashes = inline.hashes.map((h) => ` '${h}'`).join('');
    return [
      "default-src 'self'",
      `script-src 'self' 'wasm-unsafe-eval'${hashes}`,
      `style-src 'self'${hashes}`,
      "img-src 'self' data: blob:", "font-src 'self' data: blob:", "media-src 'self' data: blob:",
      `connect-src 'self'${self} http: https:`,
      "worker-src 'self'", "manifest-src 'self'", "object-src 'none'", "base-uri 'none'",
      "form-action 'none'", "frame-ancestors 'none'",
    ].join('; ');
  }

  function headers(req, extra = {}) {
    return {
      'Content-Security-Policy': csp(req.headers.host),
      'X-Frame-Options': 'DENY',
      'Referrer-Policy': 'no-referrer',
      'X-Content-Type-Options': 'nosniff',
      'Cross-Origin-Resource-Policy': 'same-origin',
      ...extra,
    };
  }

  function answer(req, res, status, text) {
    if (res.headersSent) return res.destroy();
    const body = text ? text + '\n' : '';
    res.writeHead(status, headers(req, { 'Content-Type': 'text/plain; charset=utf-8', 'Content-Length': Buffer.byteLength(body),
                                         'Cache-Control': 'no-store', ...(status === 405 ? { Allow: 'GET, HEAD' } : {}) }));
    res.end(req.method === 'HEAD' ? undefined : body);
  }

  // Opens a file of the folder for reading: a regular file, reached through no link that leaves
  // the folder. Gives { fd, stat } or { status }.
  async function openInside(rel) {
    const full = path.join(root, rel);
    let real;
    try { real = await fs.promises.realpath(full); } catch (e) {
      return { status: e.code === 'ENOENT' || e.code === 'ENOTDIR' ? 404 : 403 };
    }
    if (!real.startsWith(realRoot + path.sep)) return { status: 403 };
    let handle;
    try {
      // no FIFO or device holds the server up, and the checked path is the one opened
      handle = await fs.promises.open(real, fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW | fs.constants.O_NONBLOCK);
    } catch (e) {
      return { status: e.code === 'ENOENT' ? 404 : e.code === 'EACCES' || e.code === 'ELOOP' ? 403 : 500 };
    }
    try {
      const stat = await handle.stat();
      if (!stat.isFile()) { await handle.close(); return { status: 403 }; }
      return { handle, stat };
    } catch {
      await handle.close().catch(() => {});
      return { status: 500 };
    }
  }

  async function inlineHashes(handle, stat) {
    const key = `${stat.ino}:${stat.size}:${stat.mtimeMs}`;
    if (inline.key === key) return;
    if (stat.size > MAX_INDEX) throw new Error('index.html is too big');
    const text = (await handle.readFile()).toString('utf8');
    const hashes = [];
    for (const m of text.matchAll(/<(script|style)(\s[^>]*)?>([\s\S]*?)<\/\1>/gi)) {
      if (/\bsrc\s*=/i.test(m[2] || '') || !m[3]) continue;
      hashes.push('sha256-' + crypto.createHash('sha256').update(m[3], 'utf8').digest('base64'));
    }
    inline = { key, hashes };
  }

  async function sendFile(req, res, rel, gzipOk, brOk) {
    const src = await openInside(rel);
    if (src.status) return answer(req, res, src.status, src.status === 404 ? 'not found' : 'refused');
    let { handle, stat } = src;
    const extra = { 'Content-Type': types[path.extname(rel)] || 'application/octet-stream', 'Cache-Control': 'no-cache' };
    try {
      if (rel === 'index.html') await inlineHashes(handle, stat);
      // brotli where the build made a copy and the browser takes it (a quarter smaller), else gzip
      for (const [coding, ext, ok] of [['br', '.br', brOk], ['gzip', '.gz', gzipOk]]) {
        if (!ok || !accepts(req.headers['accept-encoding'], coding)) continue;
        extra.Vary = 'Accept-Encoding';
        const copy = await openInside(path.posix.join('gz', rel + ext));
        // a copy older than its file (a rebuild under way) is not sent
        if (copy.handle && copy.stat.mtimeMs >= stat.mtimeMs) {
          await handle.close();
          ({ handle } = copy);
          extra['Content-Encoding'] = coding;
          extra.ETag = `"${stat.size.toString(36)}-${Math.floor(stat.mtimeMs).toString(36)}-${ext.slice(1)}"`;
          stat = copy.stat;
          break;
        } else if (copy.handle) await copy.handle.close();
      }
    } catch (e) {
      await handle.close().catch(() => {});
      throw e;
    }
    extra.ETag ||= `"${stat.size.toString(36)}-${Math.floor(stat.mtimeMs).toString(36)}"`;
    if (req.headers['if-none-match'] === extra.ETag) {
      await handle.close();
      res.writeHead(304, headers(req, { ETag: extra.ETag, 'Cache-Control': 'no-cache', ...(extra.Vary ? { Vary: extra.Vary } : {}) }));
      return res.end();
    }
    extra['Content-Length'] = stat.size;
    res.writeHead(200, headers(req, extra));
    if (req.method === 'HEAD') { await handle.close(); return res.end(); }
    const stream = handle.createReadStream({ start: 0, end: Math.max(stat.size - 1, 0), autoClose: true });
    if (stat.size === 0) { stream.destroy(); return res.end(); }
    // a file cut short or a client gone: the answer ends there, the server goes on
    pipeline(stream, res, (err) => { if (!err && stream.bytesRead < stat.size) res.destroy(); });
  }

  async function handle(req, res) {
    if (req.method !== 'GET' && req.method !== 'HEAD') return answer(req, res, 405, 'GET or HEAD only');
    if (!req.url.startsWith('/')) return answer(req, res, 400, 'bad request');
    let pathname;
    try { pathname = decodeURIComponent(new URL(req.url, 'http://page').pathname); } catch {
      return answer(req, res, 400, 'bad request');
    }
    if (/[\0-\x1f\\]/.test(pathname)) return answer(req, res, 400, 'bad request');
    const route = routes.get(pathname);
    if (route) return route(req, res);
    const rel = pathname === '/' ? 'index.html' : pathname.slice(1);
    const list = await servedList();
    if (!list.files.has(rel) && !files.has(rel)) return answer(req, res, 404, 'not found');
    return sendFile(req, res, rel, list.gzip.has(rel), list.br.has(rel));
  }

  const server = http.createServer((req, res) => {
    res.on('error', () => {});
    Promise.resolve().then(() => handle(req, res)).catch((e) => {
      console.error(`serve: ${req.method} ${JSON.stringify(req.url)}: ${e && e.message}`);
      try { answer(req, res, 500, 'the server failed on this request'); } catch { res.destroy(); }
    });
  });
  // a request the parser refuses gets a 400 where the socket still takes one
  server.on('clientError', (err, socket) => {
    if (socket.writable && !socket.destroyed) {
      const status = err.code === 'HPE_HEADER_OVERFLOW' ? '431 Request Header Fields Too Large' : '400 Bad Request';
      socket.end(`HTTP/1.1 ${status}\r\nConnection: close\r\nContent-Length: 0\r\nX-Frame-Options: DENY\r\n` +
                 "Content-Security-Policy: default-src 'none'; frame-ancestors 'none'\r\n\r\n");
    } else socket.destroy();
  });
  return { server, routes, files, headers, root };
}

async function startRelay(page, opts) {
  const { attachRelay } = await import('./relay.mjs');
  try {
    const relay = attachRelay(page, { sheetPath: opts.cues, host: opts.host, oscPort: opts.osc });
    console.log(`relay: cues over OSC on udp://${opts.host}:${await relay.oscPort}, the control page on /control`);
    return relay;
  } catch (e) {
    console.error(`serve: ${e.message}`);
    process.exit(1);
  }
}

async function main() {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const opts = { root: path.join(here, '..', 'build-web'), host: '127.0.0.1', port: 8730, quiet: false, cues: '', osc: 8731 };
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    if (a === '--root' && i + 1 < argv.length) opts.root = argv[++i];
    else if (a === '--host' && i + 1 < argv.length) opts.host = argv[++i];
    else if (a === '--port' && i + 1 < argv.length) opts.port = Number(argv[++i]);
    else if (a === '--quiet') opts.quiet = true;
    else if (a === '--cues' && i + 1 < argv.length) opts.cues = argv[++i];
    else if (a === '--osc' && i + 1 < argv.length) opts.osc = Number(argv[++i]);
    else { console.error(`serve: unknown argument ${a}`); process.exit(2); }
  }
  if (!Number.isInteger(opts.port) || opts.port < 0 || opts.port > 65535) {
    console.error('serve: --port takes a number from 0 to 65535');
    process.exit(2);
  }
  if (!Number.isInteger(opts.osc) || opts.osc < 0 || opts.osc > 65535) {
    console.error('serve: --osc takes a number from 0 to 65535');
    process.exit(2);
  }
  const root = path.resolve(opts.root);
  if (!fs.existsSync(path.join(root, 'index.html')) || !fs.existsSync(path.join(root, 'served.json'))) {
    console.error(`serve: no index.html or served.json in ${root}; build first (./scripts/web.sh --build-only)`);
    process.exit(1);
  }
  const page = createPageServer({ root });
  const { server } = page;
  const relay = opts.cues ? await startRelay(page, opts) : null;
  server.on('error', (e) => { console.error(`serve: ${e.message}`); process.exit(1); });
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
  for (const sig of ['SIGINT', 'SIGTERM']) process.on(sig, () => { relay?.close(); server.close(() => process.exit(0)); server.closeAllConnections(); });
}

if (process.argv[1] && import.meta.url === pathToFileURL(fs.realpathSync(process.argv[1])).href) main();

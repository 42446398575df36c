#!/usr/bin/env node
// The page server against hostile requests: every one is answered, nothing but the page's files
// leaves the folder, and the server still answers afterwards.
//   node tests/web/serve_test.mjs [--build DIR]
// Runs on a fixture folder; with --build (a browser build) it also asks the real build for the
// build tree's own files and checks the gzip copies. A build not there is left out, unless
// QZ_REQUIRE_WEB=1.
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { execFileSync } from 'node:child_process';
import { startServer } from './browser_kit.mjs';

const args = process.argv.slice(2);
let build = args[0] === '--build' ? args[1] : null;
let failures = 0;
if (build && !fs.existsSync(path.join(build, 'served.json'))) {
  if (process.env.QZ_REQUIRE_WEB === '1') { console.log(`FAIL: no browser build in ${build}`); process.exit(1); }
  console.log(`(no browser build in ${build}: the fixture only)`);
  build = null;
}
function check(ok, what) {
  if (!ok) { failures++; console.log(`FAIL: ${what}`); }
}

// one raw request; the whole answer as it came
function raw(url, bytes, timeoutMs = 5000) {
  const { hostname, port } = new URL(url);
  return new Promise((resolve) => {
    const sock = net.connect(Number(port), hostname);
    const parts = [];
    const timer = setTimeout(() => { sock.destroy(); resolve({ status: 0, text: 'no answer in time' }); }, timeoutMs);
    sock.on('data', (d) => parts.push(d));
    sock.on('error', () => {});
    sock.on('close', () => {
      clearTimeout(timer);
      const buf = Buffer.concat(parts);
      const head = buf.subarray(0, Math.max(buf.indexOf('\r\n\r\n'), 0)).toString('latin1');
      const m = /^HTTP\/1\.1 (\d{3})/.exec(head);
      const headers = {};
      for (const line of head.split('\r\n').slice(1)) {
        const i = line.indexOf(':');
        if (i > 0) headers[line.slice(0, i).toLowerCase()] = line.slice(i + 1).trim();
      }
      resolve({ status: m ? Number(m[1]) : 0, headers, body: buf.subarray(buf.indexOf('\r\n\r\n') + 4), text: head });
    });
    sock.write(bytes);
  });
}
const get = (url, target, extra = '') =>
  raw(url, `GET ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\n${extra}Connection: close\r\n\r\n`);

// ---- the fixture: a page of three files, and all that must not be served beside it
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qz-serve-'));
const page = path.join(dir, 'page');
const outside = path.join(dir, 'outside');
fs.mkdirSync(path.join(page, 'icons'), { recursive: true });
fs.mkdirSync(path.join(page, 'gz'));
fs.mkdirSync(outside);
fs.writeFileSync(path.join(outside, 'secret.txt'), 'the shadow file\n');
fs.writeFileSync(path.join(outside, 'x.png'), 'outside picture');
const inlineScript = '\n  var Module = {};\n';
fs.writeFileSync(path.join(page, 'index.html'),
                 `<!doctype html><style>body{margin:0}</style><script>${inlineScript}</script><script src="a.js"></script>`);
const script = 'console.log("the page");\n'.repeat(200);
fs.writeFileSync(path.join(page, 'a.js'), script);
fs.writeFileSync(path.join(page, 'gz', 'a.js.gz'), zlib.gzipSync(script));
fs.writeFileSync(path.join(page, 'sw.js'), '// worker\n');
fs.writeFileSync(path.join(page, 'empty.txt'), '');
fs.writeFileSync(path.join(page, 'CMakeCache.txt'), 'CMAKE_HOME=/work\n');
fs.writeFileSync(path.join(page, 'build.ninja'), 'rule cc\n');
fs.symlinkSync(path.join(outside, 'secret.txt'), path.join(page, 'shadow.txt'));
fs.symlinkSync('a.js', path.join(page, 'same.js'));             // a link that stays inside
fs.symlinkSync('/usr/include', path.join(page, 'include'));
fs.symlinkSync(path.join(outside, 'x.png'), path.join(page, 'icons', 'out.png'));
fs.symlinkSync('nowhere', path.join(page, 'dangling.js'));
fs.symlinkSync('loop.js', path.join(page, 'loop.js'));
fs.mkdirSync(path.join(page, 'adir'));
execFileSync('mkfifo', [path.join(page, 'fifo.js')]);
fs.writeFileSync(path.join(page, 'served.json'), JSON.stringify({
  files: ['index.html', 'a.js', 'sw.js', 'empty.txt', 'same.js', 'shadow.txt', 'icons/out.png', 'dangling.js',
          'loop.js', 'adir', 'fifo.js', 'gone.js'],
  gzip: ['a.js'],
}));

const server = await startServer(page);
const url = server.url;
try {
  // [what is sent, the status it must get]
  const table = [
    ['GET /%00 HTTP/1.1', 400], ['GET /%00index.html HTTP/1.1', 400], ['GET /index.html%00.js HTTP/1.1', 400],
    ['GET /% HTTP/1.1', 400], ['GET /%ZZ HTTP/1.1', 400], ['GET /%c0%ae HTTP/1.1', 400],
    ['GET ../../etc/passwd HTTP/1.1', 400], ['GET * HTTP/1.1', 400], ['GET http://evil/index.html HTTP/1.1', 400],
    ['GET /..%2f..%2fetc%2fpasswd HTTP/1.1', 404], ['GET /%2e%2e/outside/secret.txt HTTP/1.1', 404],
    ['GET //etc/passwd HTTP/1.1', 404], ['GET /a.js%5c..%5cCMakeCache.txt HTTP/1.1', 400],
    ['GET /CMakeCache.txt HTTP/1.1', 404], ['GET /build.ninja HTTP/1.1', 404], ['GET /served.json HTTP/1.1', 404],
    ['GET /gz/a.js.gz HTTP/1.1', 404], ['GET /include/stdio.h HTTP/1.1', 404], ['GET /outside/secret.txt HTTP/1.1', 404],
    ['GET /shadow.txt HTTP/1.1', 403], ['GET /icons/out.png HTTP/1.1', 403], ['GET /loop.js HTTP/1.1', 403],
    ['GET /dangling.js HTTP/1.1', 404], ['GET /gone.js HTTP/1.1', 404], ['GET /adir HTTP/1.1', 403],
    ['GET /fifo.js HTTP/1.1', 403], ['GET /a.js/ HTTP/1.1', 404],
    ['POST / HTTP/1.1', 405], ['DELETE /a.js HTTP/1.1', 405], ['OPTIONS * HTTP/1.1', 405], ['PUT /a.js HTTP/1.1', 405],
    ['GET /same.js HTTP/1.1', 200], ['GET /empty.txt HTTP/1.1', 200], ['GET /?x=%00 HTTP/1.1', 200],
    ['GET /index.html#frag HTTP/1.1', 200], ['HEAD /a.js HTTP/1.1', 200],
  ];
  for (const [line, want] of table) {
    const r = await raw(url, `${line}\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`);
    check(r.status === want, `${JSON.stringify(line)} answered ${r.status || r.text}, not ${want}`);
    check(!r.body || !r.body.includes('the shadow file'), `${JSON.stringify(line)} gave the file outside`);
    if (r.status) check(r.headers['x-frame-options'] === 'DENY' && /frame-ancestors 'none'/.test(r.headers['content-security-policy'] || ''),
                        `${JSON.stringify(line)} came without the security headers`);
  }
  // what the parser itself refuses
  const broken = [
    ['garbage', '\x00\x01\x02 nothing\r\n\r\n', 400],
    ['a header line too long', `GET / HTTP/1.1\r\nHost: x\r\nX-Long: ${'a'.repeat(70000)}\r\n\r\n`, 431],
    ['a bad header', 'GET / HTTP/1.1\r\nHost: x\r\nBad Header\r\n\r\n', 400],
    ['two lengths', 'GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab', 400],
  ];
  for (const [what, bytes, want] of broken) {
    const r = await raw(url, bytes);
    check(r.status === want, `${what} answered ${r.status || r.text}, not ${want}`);
  }
  // a client that goes away in the middle of an answer, many times over
  for (let i = 0; i < 20; ++i) {
    const { port } = new URL(url);
    await new Promise((resolve) => {
      const s = net.connect(Number(port), '127.0.0.1', () => { s.write('GET /a.js HTTP/1.1\r\nHost: x\r\n\r\n'); s.destroy(); resolve(); });
      s.on('error', resolve);
    });
  }

  // the page and its headers
  const home = await get(url, '/');
  check(home.status === 200 && home.body.toString().includes('<script src="a.js">'), `/ answered ${home.status}`);
  const policy = home.headers['content-security-policy'] || '';
  const hash = 'sha256-' + (await import('node:crypto')).createHash('sha256').update(inlineScript).digest('base64');
  check(policy.includes(`'${hash}'`), `the policy does not allow the inline script: ${policy}`);
  check(/script-src[^;]*'wasm-unsafe-eval'/.test(policy) && !/'unsafe-inline'|'unsafe-eval'/.test(policy),
        `the policy does not fit the page: ${policy}`);
  check(/connect-src 'self' ws:\/\/127\.0\.0\.1 wss:\/\/127\.0\.0\.1/.test(policy), `no way back to this server: ${policy}`);
  check(home.headers['referrer-policy'] === 'no-referrer', 'no Referrer-Policy');
  // a Host header cannot write the policy
  const injected = await get(url, '/', '').then(() => raw(url, "GET / HTTP/1.1\r\nHost: x; script-src *\r\nConnection: close\r\n\r\n"));
  check(!/script-src \*/.test(injected.headers['content-security-policy'] || ''), 'the Host header went into the policy');
  // the gzip copy, sent only where asked for
  const zipped = await get(url, '/a.js', 'Accept-Encoding: br, gzip\r\n');
  check(zipped.headers['content-encoding'] === 'gzip' && zlib.gunzipSync(zipped.body).toString() === script,
        'a.js was not sent as its gzip copy');
  const plain = await get(url, '/a.js', 'Accept-Encoding: gzip;q=0\r\n');
  check(!plain.headers['content-encoding'] && plain.body.toString() === script, 'gzip;q=0 still got gzip');
  // a copy older than its file is not sent
  const later = new Date(Date.now() + 5000);
  fs.utimesSync(path.join(page, 'a.js'), later, later);
  const stale = await get(url, '/a.js', 'Accept-Encoding: gzip\r\n');
  check(!stale.headers['content-encoding'] && stale.body.toString() === script, 'a stale gzip copy was sent');
  // asked again with its tag, the file is not sent again
  const tag = plain.headers.etag;
  const again = await get(url, '/a.js', `If-None-Match: ${stale.headers.etag}\r\n`);
  check(tag && again.status === 304, `a known file was sent again (${again.status})`);

  // the build's own folder, where there is one
  if (build) {
    const b = await startServer(build);
    try {
      for (const p of ['/CMakeCache.txt', '/build.ninja', '/libqz_web.a', '/include/glm/glm.hpp', '/qiongzhou-node.js',
                       '/qiongzhou-headless', '/stage/assets/pictures/later.txt', '/chars/interface.txt', '/chars/first.otf']) {
        const r = await get(b.url, p);
        check(r.status === 404, `the build's ${p} answered ${r.status}`);
      }
      for (const p of ['/', '/qiongzhou.js', '/qiongzhou.wasm', '/first.pack', '/sw.js', '/manifest.webmanifest', '/fonts/gb2312.otf']) {
        const r = await get(b.url, p, 'Accept-Encoding: gzip\r\n');
        check(r.status === 200, `the page's ${p} answered ${r.status}`);
        if (p !== '/manifest.webmanifest') check(r.headers['content-encoding'] === 'gzip', `the page's ${p} came uncompressed`);
      }
    } finally { await b.stop(); }
  }

  // after all of it, the server still answers
  const last = await get(url, '/a.js');
  check(last.status === 200, `the server no longer answers (${last.status || last.text})`);
} finally {
  await server.stop();
  fs.rmSync(dir, { recursive: true, force: true });
}
if (failures) { console.log(`${failures} failed`); process.exit(1); }
console.log('the page server answered every request');

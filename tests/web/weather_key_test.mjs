#!/usr/bin/env node
// The weather key stays out of the browser's files: a key in the address is not taken, the page
// takes it in its settings form (#settings), the weather service gets it, and after the browser
// closes the key is nowhere in its profile but the page's own storage.
//   node tests/web/weather_key_test.mjs --root build-web [--shot FILE]
// Exits 77 (skipped) when the build or chromium is missing, unless QZ_REQUIRE_WEB=1.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { browserTest, startBrowser, startServer, waitFirstFrame, query, until } from './browser_kit.mjs';

const { args, skip, check, finish } = browserTest('weather_key_test', { shot: null });

const TYPED = 'k7Q2typedIntoTheForm9x';
const IN_ADDRESS = 'k3Z8givenInTheAddress5w';
// a weather service on this machine that notes the keys it is asked with
const keys = [];
const weather = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  keys.push(url.searchParams.get('key'));
  res.writeHead(404, { 'Access-Control-Allow-Origin': '*' });
  res.end();
});
await new Promise((r) => weather.listen(0, '127.0.0.1', r));
const host = `http://127.0.0.1:${weather.address().port}`;

const server = await startServer(args.root);
const { browser, page, close } = await startBrowser(skip, { width: 844, height: 390, scale: 3 });
const profile = (browser.process().spawnargs.find((a) => a.startsWith('--user-data-dir=')) || '').slice('--user-data-dir='.length);
const pageSettings = () => page.evaluate(() => localStorage.getItem('qiongzhou/page-settings') || '');
try {
  // a key in the address is taken off it and not kept; the host is kept
  await page.goto(`${server.url}?weather-host=${encodeURIComponent(host)}&weather-key=${IN_ADDRESS}`, { waitUntil: 'load' });
  await waitFirstFrame(page);
  check(!page.url().includes(IN_ADDRESS), `the key is taken off the address bar (${page.url()})`);
  const kept = await pageSettings();
  check(!kept.includes(IN_ADDRESS) && kept.includes(host), `a key in the address is not kept, the host is (${kept})`);

  // the page's settings form takes the key
  await page.goto(`${server.url}#settings`, { waitUntil: 'load' });
  check(await page.waitForSelector('#qz-settings-key', { timeout: 10000 }).then(() => true, () => false), '#settings opens the page settings');
  check(await page.$eval('#qz-settings-host', (e) => e.value) === host, 'which show the kept host');
  check(await page.$eval('#qz-settings-key', (e) => e.type) === 'password', 'and a field for the key that shows dots');
  await page.type('#qz-settings-key', TYPED);
  if (args.shot) await page.screenshot({ path: args.shot });
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#qz-settings-save')]);
  check(!page.url().includes('#settings') && !page.url().includes(TYPED), `saving closes them and reloads (${page.url()})`);
  check((await pageSettings()).includes(TYPED), 'the key is kept in the page storage');
  await waitFirstFrame(page);
  await query(page, 'pref-set CITYNAME text 北京\nscreen 3');
  check(await until(page, 'expect IPLocationExample.text_service = 气象服务暂时无法连接，再次打开本界面时将重试', 15000),
        'the weather panel asks the service');
  check(keys.length > 0 && keys.every((k) => k === TYPED), `with the typed key (${JSON.stringify(keys)})`);
  // opened again, the form does not show the key
  await page.goto(`${server.url}#settings`, { waitUntil: 'load' });
  await page.waitForSelector('#qz-settings-key', { timeout: 10000 });
  check(await page.$eval('#qz-settings-key', (e) => e.value) === '', 'the form never fills the key back in');
  await page.goto(server.url, { waitUntil: 'load' });
  await waitFirstFrame(page);
} finally {
  await browser.close().catch(() => {});
  weather.close();
  await server.stop();
}

// every file of the profile but the page's own storage
const found = [];
const needles = [Buffer.from(TYPED), Buffer.from(TYPED, 'utf16le')];
function walk(dir) {
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) {
      if (e.name !== 'Local Storage' && e.name !== 'IndexedDB') walk(p);
    } else if (e.isFile()) {
      const data = fs.readFileSync(p);
      if (needles.some((n) => data.includes(n))) found.push(path.relative(profile, p));
    }
  }
}
if (check(profile !== '' && fs.existsSync(profile), `the browser profile is there (${profile})`)) walk(profile);
check(found.length === 0, `the key is in no history, session or cache file (${found.join(', ') || 'none'})`);
await close();
finish('the weather key stays in the page storage');

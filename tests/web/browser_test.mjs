#!/usr/bin/env node
// The page in a real browser, in one engine: Debian's chromium (headless), firefox-esr or WebKit
// (see browser_kit.mjs). Serves the build on 127.0.0.1 (every other host is unreachable, which a
// server on 127.0.0.2 checks) and shows that
//   - the page loads and its first frame is drawn (not background),
//   - a tap on 菜单 opens the side menu,
//   - text typed into a settings field through the hidden input is saved and survives a reload,
//   - the weather service is asked through the page's fetch, and a redirect is a failure there
//     as in the native client (its target is never asked),
//   - the page works offline after the first load (the server is stopped),
// keeping a screenshot.
// A step the engine cannot take is named with the reason and not counted as passed.
//   node tests/web/browser_test.mjs --root build-web --shot FILE [--engine chromium|firefox|webkit]
// Exits 77 (skipped) when the build or the browser is missing, unless QZ_REQUIRE_WEB=1.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { browserTest, startBrowser, startServer, startForbidden, waitFirstFrame, query, pointOf, pageStats, until, tap,
  closeAbout } from './browser_kit.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const { args, skip, check, notRun, finish } = browserTest('browser_test', {
  shot: 'web-shot.png', engine: process.env.QZ_ENGINE || 'chromium',
});
const E = args.engine;

fs.mkdirSync(path.dirname(path.resolve(args.shot)), { recursive: true });
const server = await startServer(args.root);
const forbidden = await startForbidden();
const b = await startBrowser(skip, { engine: E });
const { page, close } = b;
// a tap, named by what the engine could send
async function tapAt(p) { return `(${await tap(b, p.x, p.y)})`; }
try {
  // ---- first load
  await page.goto(server.url, { waitUntil: 'load' });
  const first = await waitFirstFrame(page);
  check(first !== null, `first frame drawn (${first && first.toFixed(0)} ms after navigation)`);
  const stats = await pageStats(page);
  check(stats.lit > 0.05 && stats.colours > 20,
        `the frame shows the terminal, not background (${(stats.lit * 100).toFixed(1)}% lit, ${stats.colours} colours)`);
  const facts = await page.evaluate(() => window.qzEngineFacts());
  console.log(`engine facts (${E}): ${JSON.stringify(facts)}`);
  const reached = await page.evaluate((u) => fetch(u, { cache: 'no-store' }).then((r) => `answered ${r.status}`, () => 'failed'), forbidden.url);
  check(reached === 'failed' && forbidden.hits.length === 0,
        `a host other than 127.0.0.1 is unreachable (a fetch to 127.0.0.2 ${reached}, it saw ${forbidden.hits.length} requests)`);

  // the about notice at the first start, then the menu
  await new Promise((r) => setTimeout(r, 3000));  // as a user reads it
  check(await closeAbout(b), 'the about notice of the first start closes');
  let p = await pointOf(page, 'UIcontroller.leftBtn');
  check(p !== null, 'the 菜单 button is on screen');
  const label = (await query(page, 'get UIcontroller.leftBtn text')).replace(/\s/g, '');
  check(label === '菜单', `the button reads 菜单 (${JSON.stringify(label)})`);
  let how = await tapAt(p);
  check(await until(page, 'expect UIcontroller.leftBtn active = false', 3000), `a tap ${how} on 菜单 hides the button`);
  check(await until(page, 'expect UIcontroller.leftUI position = 0.000,540.000,0.000', 3000),
        'and slides the side menu open: ' + (await query(page, 'get UIcontroller.leftUI position')).trim());

  // ---- typing into a settings field through the hidden input. The home screen first: it fills
  // in the first-run profile, which the form needs whole before it saves.
  p = await pointOf(page, '@身份信息');
  check(p !== null, 'the menu offers 身份信息');
  await tapAt(p);
  check(await until(page, 'expect UIcontroller.currentUIid = 0'), 'which opens the home screen');
  await until(page, 'expect UIcontroller.leftBtn active = true', 3000);
  await new Promise((r) => setTimeout(r, 700));
  p = await pointOf(page, 'UIcontroller.leftBtn');
  await tapAt(p);
  await until(page, 'expect UIcontroller.leftUI position = 0.000,540.000,0.000', 3000);
  p = await pointOf(page, '@系统设置');
  check(p !== null, 'the menu offers 系统设置');
  if (p) await tapAt(p);
  check(await until(page, 'expect UIcontroller.currentUIid = 1'), 'which opens the settings form');
  await until(page, 'expect Setting.input_svName active = true');
  await new Promise((r) => setTimeout(r, 500));  // the form's fields fade in
  p = await pointOf(page, 'Setting.input_svName');
  check(p !== null, 'the settings form shows its fields');
  how = await tapAt(p);
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'qz-input', { timeout: 5000 }).catch(() => {});
  check(await page.evaluate(() => document.activeElement && document.activeElement.id === 'qz-input'),
        `a tap ${how} on the field gives the hidden input the keyboard`);
  check(await until(page, 'expect Setting.input_svName focused = true', 3000), 'and the field the focus');
  await page.evaluate(() => { const el = document.getElementById('qz-input'); el.select(); });
  await page.keyboard.press('Backspace');
  const typed = '星港终端';
  await page.keyboard.type(typed);
  check(await until(page, `expect Setting.input_svName = ${typed}`, 3000),
        `the field shows what was typed (${(await query(page, 'get Setting.input_svName')).trim()})`);
  await page.screenshot({ path: args.shot.replace(/\.png$/, '') + '-typing.png' });
  p = await pointOf(page, 'Setting:btn_save');
  await tapAt(p);
  check(await until(page, 'expect UIcontroller.currentUIid = 0'), 'saving returns to the home screen');

  // ---- the weather service through the page: a stand-in on this machine that first answers the
  // geocoding with a redirect (to an address that would answer), then directly
  const fixture = (name) => fs.readFileSync(path.join(here, '..', 'weather', 'fixtures', name));
  const hits = { geo: 0, moved: 0, cast: 0 };
  let redirect = true;
  const weather = http.createServer((req, res) => {
    const at = new URL(req.url, 'http://127.0.0.1').pathname;
    const headers = { 'Access-Control-Allow-Origin': '*', 'Content-Type': 'text/xml; charset=utf-8' };
    if (at === '/v3/geocode/geo' && redirect) {
      ++hits.geo;
      res.writeHead(302, { ...headers, Location: `http://127.0.0.1:${weather.address().port}/moved/geo` });
      return res.end();
    }
    const body = at === '/v3/geocode/geo' ? (++hits.geo, fixture('geocode_beijing.xml'))
               : at === '/moved/geo' ? (++hits.moved, fixture('geocode_beijing.xml'))
               : at === '/v3/weather/weatherInfo' ? (++hits.cast, fixture('forecast_beijing.xml')) : null;
    if (!body) { res.writeHead(404, headers); return res.end(); }
    res.writeHead(200, headers);
    res.end(body);
  });
  await new Promise((r) => weather.listen(0, '127.0.0.1', r));
  try {
    const host = `http://127.0.0.1:${weather.address().port}`;
    // the key as the page's settings form keeps it (never in the address)
    await page.evaluate(() => localStorage.setItem('qiongzhou/page-settings', JSON.stringify({ 'weather-key': '4f0c7e1d9b36a28e5c7f0d4b2e19a6c3' })));
    await page.goto(`${server.url}?weather-host=${encodeURIComponent(host)}`, { waitUntil: 'load' });
    await waitFirstFrame(page);
    await query(page, 'pref-set CITYNAME text 北京\nscreen 3');
    check(await until(page, 'expect IPLocationExample.text_service = 气象服务暂时无法连接，再次打开本界面时将重试', 15000),
          `a redirected lookup is a failure on the panel (${(await query(page, 'get IPLocationExample.text_service')).trim()})`);
    check(hits.geo > 0 && hits.moved === 0 && hits.cast === 0,
          `the redirect is not followed (asked: ${JSON.stringify(hits)})`);
    check(await until(page, 'expect IPLocationExample.text_day1_weather = 暂无数据', 5000), 'and the day cards say no data is coming');
    redirect = false;
    await query(page, 'screen 0\nscreen 3');
    check(await until(page, 'expect IPLocationExample.text_day1temp = 12°', 15000),
          `answered directly, the forecast fills the panel (${(await query(page, 'get IPLocationExample.text_day1temp')).trim()})`);
    await page.screenshot({ path: args.shot.replace(/\.png$/, '') + '-weather.png' });
  } finally {
    await new Promise((r) => weather.close(r));
  }

  // ---- the service worker has the whole build
  const sw = await page.evaluate(() => !!navigator.serviceWorker);
  const noWorker = E === 'webkit'
    ? 'WebKitGTK gives an automation session no service worker (navigator.serviceWorker is absent)'
    : 'this browser has no navigator.serviceWorker';
  if (!sw) notRun('the offline copy kept by the service worker', noWorker);
  if (sw) await page.waitForFunction(async () => {
    const reg = await navigator.serviceWorker.ready;
    return !!reg.active && !!navigator.serviceWorker.controller;
  }, { timeout: 30000 }).catch(() => {});
  const cached = !sw ? 0 : await page.evaluate(async () => {
    const keys = await caches.keys();
    let n = 0;
    for (const k of keys) n += (await (await caches.open(k)).keys()).length;
    return n;
  });
  if (sw) check(cached > 10, `the service worker keeps the build (${cached} files)`);

  // ---- reload: the saved text is still there
  await page.reload({ waitUntil: 'load' });
  check((await waitFirstFrame(page)) !== null, 'the page draws again after a reload');
  const prefs = await query(page, 'prefs');
  check(prefs.includes('"SOFTWAVENAME"') && prefs.includes(typed), 'the saved text survives the reload');

  // ---- offline: the server is gone (and the network off where the engine can do that), the
  // page still opens
  await server.stop();
  if (!sw) {
    notRun('opening with no network', noWorker);
  } else {
    if (b.can.offline === true) await page.setOfflineMode(true);
    else notRun('the network switched off (the server is stopped only)', b.can.offline);
    await page.reload({ waitUntil: 'load' });
    const offline = await waitFirstFrame(page);
    check(offline !== null, 'with no network the page still opens and draws');
    check((await query(page, 'prefs')).includes(typed), 'offline, the saved text is there too');
    if (b.can.offline === true) await page.setOfflineMode(false);
  }
  await new Promise((r) => setTimeout(r, 2500));
  fs.mkdirSync(path.dirname(path.resolve(args.shot)), { recursive: true });
  await page.screenshot({ path: args.shot });
  check(fs.existsSync(args.shot), `screenshot kept: ${args.shot}`);
} catch (e) {
  check(false, `the browser run: ${e && e.stack || e}`);
} finally {
  await close();
  await server.stop();
  await forbidden.stop();
}
finish();

#!/usr/bin/env node
// The control page and a phone page in headless chromium, on the page server with its relay:
// the key asked once, a cue fired from the control page changing the phone page's screen, and
// the phone page joining again by itself after the relay dropped it.
//   node tests/web/control_test.mjs [--root build-web] [--shot FILE.png]
// Exits 77 (skipped) when there is no browser build or no chromium.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { browserTest, startBrowser, waitFirstFrame, query, until } from './browser_kit.mjs';
import { createPageServer } from '../../web/serve.mjs';
import { attachRelay } from '../../web/relay.mjs';

const { args, skip, check, finish } = browserTest('control_test', { shot: '' }, { needs: 'served.json' });
const root = path.resolve(args.root);
const { shot } = args;

const KEY = 'control-page-test-key';
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qz-control-'));
const sheetPath = path.join(dir, 'cues.toml');
fs.writeFileSync(sheetPath, `key = "${KEY}"\n\n[cues.alarm]\nlines = ["screen 5"]\n\n[cues.home]\nlines = ["screen 0"]\n`);

async function waitFor(fn, what, timeout = 15000) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    if (await fn()) return true;
    await new Promise((r) => setTimeout(r, 50));
  }
  check(false, `${what} (timed out)`);
  return false;
}

const page = createPageServer({ root });
const relay = attachRelay(page, { sheetPath, oscPort: 0, log: (l) => console.log(l) });
await new Promise((r) => page.server.listen(0, '127.0.0.1', r));
const url = `http://127.0.0.1:${page.server.address().port}/`;
const kit = await startBrowser(skip);
try {
  const phone = kit.page;
  await phone.goto(`${url}?prop=phone-1`);
  check((await waitFirstFrame(phone)) !== null, 'the phone page draws its first frame');
  const domBefore = await phone.evaluate(() => document.body.innerHTML.length);
  await waitFor(() => [...relay.props.values()].some((p) => p.name === 'phone-1'), 'the phone page joins the relay');
  // joined, the page keeps its animation frames (a cue's answer comes sooner)
  await new Promise((r) => setTimeout(r, 500));
  check(await phone.evaluate(() => Module._qz_figure(5) === 0), 'a page joined to the relay runs on animation frames');

  // its own browser context, so that both pages stay visible and draw
  const ctl = await (await kit.browser.createBrowserContext()).newPage();
  await ctl.setViewport({ width: 1280, height: 720, deviceScaleFactor: 1 });
  await ctl.goto(`${url}control`);
  await ctl.waitForSelector('#login:not([hidden])');
  await ctl.type('#key', 'not-the-key-at-all');
  await ctl.click('#login button');
  await ctl.waitForFunction(() => document.getElementById('login-error').textContent !== '');
  check(await ctl.$eval('#desk', (d) => d.hidden), 'a wrong key opens nothing');
  await ctl.$eval('#key', (k) => { k.value = ''; });
  await ctl.type('#key', KEY);
  await ctl.click('#login button');
  await ctl.waitForSelector('#desk:not([hidden])');
  await ctl.waitForSelector('tr[data-prop="phone-1"]');
  check(true, 'the control page lists the phone page');
  const stored = await ctl.evaluate(() => JSON.stringify(localStorage));
  check(!stored.includes(KEY), 'the browser keeps a token, not the key');

  await ctl.click('button[data-cue="alarm"]');
  check(await until(phone, 'expect UIcontroller.currentUIid = 5', 10000), 'the cue from the control page changes the phone page\'s screen');
  await ctl.waitForFunction(() => /1 of 1 props done/.test(document.getElementById('result').textContent), { timeout: 10000 })
    .then(() => check(true, 'the control page says the cue was done'), () => check(false, 'the control page says the cue was done'));
  await ctl.waitForFunction(() => {
    const row = document.querySelector('tr[data-prop="phone-1"]');
    return row && row.cells[4].textContent === 'alarm' && /ms$/.test(row.cells[5].textContent) && row.cells[3].textContent === '5';
  }, { timeout: 10000 }).then(() => check(true, 'its row shows the screen, the last cue and how long it took'),
                              () => check(false, 'its row shows the screen, the last cue and how long it took'));
  if (shot) await ctl.screenshot({ path: shot });

  // the relay drops every connection: the phone page joins again by itself, unseen
  const before = new Set(relay.props.keys());
  for (const p of relay.props.values()) if (p.ws) p.ws.terminate();
  await waitFor(() => [...relay.props.values()].some((p) => p.name === 'phone-1' && !before.has(p.id)), 'the phone page joins again by itself');
  check((await phone.evaluate(() => document.body.innerHTML.length)) === domBefore, 'nothing of the link shows on the phone page');
  await ctl.waitForSelector('tr[data-prop="phone-1"]');
  await ctl.click('button[data-cue="home"]');
  check(await until(phone, 'expect UIcontroller.currentUIid = 0', 10000), 'a cue after the reconnection still arrives');

  // the key is asked once per browser: a new visit goes straight in
  await ctl.reload();
  await ctl.waitForSelector('#desk:not([hidden])', { timeout: 10000 })
    .then(() => check(true, 'the control page does not ask again'), () => check(false, 'the control page does not ask again'));
  if (shot) await phone.screenshot({ path: shot.replace(/\.png$/, '-phone.png') });
  check(kit.blocked.length === 0, `nothing off this machine was asked for (${kit.blocked.join(' ')})`);
} finally {
  await kit.close();
  relay.close();
  page.server.closeAllConnections();
  page.server.close();
  fs.rmSync(dir, { recursive: true, force: true });
}
finish();

#!/usr/bin/env node
// On set in the page, as a phone (844 × 390 at 3×, touch): the relay client's entry qz_on_set
// takes a cue sheet, fires a cue that changes the screen, saves a take that a reload still
// has and restores it; a prepared text types itself through the phone's keyboard (the hidden
// input) whatever keys are hit; a bound key fires its cue.
import { browserTest, startBrowser, startServer, waitFirstFrame, query, pointOf, until } from './browser_kit.mjs';

const { args, skip, check, finish } = browserTest('on_set_page_test', { shot: 'web-on-set.png' });

const SHEET = `prop = "phone-1"
key = "page-test-key-0123"
[cues.call]
key = "F2"
lines = ["screen 2", "alert \\"来电\\""]
[cues.away]
lines = ["screen 6"]
[cues.typing]
lines = ["prepare \\"我在B2层等你\\""]
[cues.broken]
lines = ["tap @不存在"]
`;

const onSet = (page, req) => page.evaluate((r) => JSON.parse(Module.ccall('qz_on_set', 'string', ['string'], [JSON.stringify(r)])), req);

const server = await startServer(args.root);
const { page, close } = await startBrowser(skip, { width: 844, height: 390, scale: 3 });
try {
  await page.goto(server.url, { waitUntil: 'load' });
  check((await waitFirstFrame(page)) !== null, 'first frame drawn');
  await query(page, 'pref-set CHOUQIANFINAL text 1\nrestart');
  // the about panel a start brings up after 2 s, closed as a user would
  await new Promise((r) => setTimeout(r, 3000));
  await query(page, 'call UIcontroller.gameInfoAboutUI//btn_close click');
  await new Promise((r) => setTimeout(r, 1000));

  let r = await onSet(page, { op: 'cue', name: 'call' });
  check(!r.ok && /no cue sheet/.test(r.message), `no cue before a sheet: ${r.message}`);
  r = await onSet(page, { op: 'sheet', text: 'frob = 1\n', origin: 'relay' });
  check(!r.ok && /^relay:1: unknown setting frob/.test(r.message), `a bad sheet names where: ${r.message}`);
  r = await onSet(page, { op: 'sheet', text: SHEET, origin: 'relay' });
  check(r.ok, `the sheet loads: ${r.message}`);
  r = await onSet(page, { op: 'cue', name: 'call' });
  check(r.ok, `the cue is done: ${r.message}`);
  check(await until(page, 'expect UIcontroller.currentUIid = 2', 2000), 'and the messenger is shown');
  check(await until(page, 'expect-text 来电', 2000), 'with the cue\'s alert');
  r = await onSet(page, { op: 'cue', name: 'broken' });
  check(!r.ok && /relay:11/.test(r.message), `a failed line is answered with its line: ${r.message}`);
  const about = (await query(page, 'get UIcontroller.gameInfoAboutUI active')).trim();
  r = await onSet(page, { op: 'take-save', name: 'opening' });
  check(r.ok, `take saved: ${r.message}`);
  r = await onSet(page, { op: 'take-save', name: '../x' });
  check(!r.ok, `a take's name is never a path: ${r.message}`);
  await onSet(page, { op: 'cue', name: 'away' });
  await query(page, 'pref-set USERNAME text 乙');
  check(await until(page, 'expect UIcontroller.currentUIid = 6', 2000), 'another cue moves on');
  r = await onSet(page, { op: 'take', name: 'opening' });
  check(r.ok, `take restored: ${r.message}`);
  check(await until(page, 'expect UIcontroller.currentUIid = 2', 500), 'the take\'s screen is back');
  check(!(await query(page, 'prefs')).includes('"乙"'), 'and its store');
  check((await query(page, 'get UIcontroller.gameInfoAboutUI active')).trim() === about, `and its panels (about panel shown: ${about})`);
  const state = JSON.parse((await onSet(page, { op: 'state' })).message);
  check(state.face === 'page' && state.prop === 'phone-1' && state.screen === 2 && state.takes.includes('opening'),
        `state: ${JSON.stringify(state)}`);

  // prepared typing through the phone's keyboard, in a field of the settings form
  r = await onSet(page, { op: 'cue', name: 'typing' });
  check(r.ok, `prepared: ${r.message}`);
  await query(page, 'screen 1');
  const field = 'Setting.input_svName';
  await until(page, `expect ${field} active = true`);
  await new Promise((res) => setTimeout(res, 800));  // the form's fields fade in
  const p = await pointOf(page, field);
  check(p !== null, 'the field is on screen');
  if (p) {
    await page.touchscreen.tap(p.x, p.y);
    await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'qz-input', { timeout: 5000 }).catch(() => {});
    check(await until(page, `expect ${field} focused = true`, 3000), 'a tap on the field gives it the keyboard');
    await page.evaluate(() => { const el = document.getElementById('qz-input'); el.select(); });
    await page.keyboard.press('Backspace');
    await page.keyboard.type('qwe');
    await page.keyboard.press('Backspace');
    await page.keyboard.type('zxcvb');
    check(await until(page, `expect ${field} = 我在B2层等你`, 3000),
          `random keys type the prepared text (${(await query(page, `get ${field}`)).trim()})`);
    await page.screenshot({ path: args.shot });
    await query(page, 'key esc');
  }

  // a reload keeps the take beside the store
  await page.reload({ waitUntil: 'load' });
  await waitFirstFrame(page);
  await onSet(page, { op: 'sheet', text: SHEET, origin: 'relay' });
  const after = JSON.parse((await onSet(page, { op: 'state' })).message);
  check(after.takes.includes('opening'), `a reload still has the take: ${JSON.stringify(after.takes)}`);
  await until(page, 'expect UIcontroller.currentUIid != -1', 5000);
  r = await onSet(page, { op: 'take', name: 'opening' });
  check(r.ok && await until(page, 'expect UIcontroller.currentUIid = 2', 500), `and restores it: ${r.message}`);

  // a key the sheet binds
  await onSet(page, { op: 'cue', name: 'away' });
  await until(page, 'expect UIcontroller.currentUIid = 6', 1000);
  await page.keyboard.press('F2');
  check(await until(page, 'expect UIcontroller.currentUIid = 2', 2000), 'F2 fires the cue bound to it');
} finally {
  await close();
  await server.stop();
}
finish();

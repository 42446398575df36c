#!/usr/bin/env node
// Two tabs of the page in one headless chromium: a save in one tab leaves what the other saved
// meanwhile, and a tab follows what the other stored.
//   node tests/web/two_tabs_test.mjs --root build-web [--shot FILE]
// Exits 77 (skipped) when the build or chromium is missing, unless QZ_REQUIRE_WEB=1.
import { browserTest, startBrowser, startServer, waitFirstFrame, query, until } from './browser_kit.mjs';

const { args, skip, check, finish } = browserTest('two_tabs_test', { shot: null });

// what the tab's own store holds (the runner's prefs command)
async function held(page) {
  const list = JSON.parse(await query(page, 'prefs'));
  return Object.fromEntries(list.map((e) => [e.key, e.value]));
}
// the about notice of a first start, out of the way
async function dismiss(page) {
  await page.bringToFront();  // a tab in the background draws no frames
  // it opens two seconds after the start and grows for half a second
  await new Promise((r) => setTimeout(r, 3500));
  if ((await query(page, 'expect UIcontroller.gameInfoAboutUI//btn_close active = true')) !== '') return;
  await run(page, 'tap UIcontroller.gameInfoAboutUI//btn_close');
  check(await until(page, 'expect UIcontroller.gameInfoAboutUI active = false', 5000), 'the about notice closes');
}
const stored = (page) => page.evaluate(() => {
  const doc = JSON.parse(localStorage.getItem('qiongzhou/prefs') || '{"prefs":[]}');
  return Object.fromEntries(doc.prefs.map(([k, , v]) => [k, v]));
});
// runs script lines in the tab; '' when they held
async function run(page, lines) {
  await page.bringToFront();
  const out = await query(page, lines);
  if (out.startsWith('error')) console.log(`  (${lines.replace(/\n/g, '; ')}: ${out.trim()})`);
  return out;
}
async function holds(test, timeout = 5000) {
  for (const end = Date.now() + timeout; Date.now() < end; await new Promise((r) => setTimeout(r, 100)))
    if (await test()) return true;
  return false;
}

const server = await startServer(args.root);
const { browser, page: a, close } = await startBrowser(skip, { width: 844, height: 390, scale: 3 });
try {
  await a.goto(server.url, { waitUntil: 'load' });
  check((await waitFirstFrame(a)) !== null, 'the first tab draws');
  // the first start's home screen stores the profile; the second tab opens over it
  check(await until(a, 'expect UIcontroller.gameInfoAboutUI active = true', 15000), 'the first start shows its notice');
  check(await run(a, 'screen 0\nframe 3') === '', 'the first tab shows its home screen');
  await holds(async () => (await stored(a)).USERNAME !== undefined);
  const b = await browser.newPage();
  await b.setViewport({ width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true });
  await b.goto(server.url, { waitUntil: 'load' });
  check((await waitFirstFrame(b)) !== null, 'the second tab draws');
  await dismiss(a);
  await dismiss(b);
  const first = await stored(a);
  check(first.USERNAME === '程远舟', `both tabs start from the stored profile (${first.USERNAME})`);

  // the second tab saves a name through its settings form
  check(await run(b, 'screen 1\nframe 2') === '', 'the second tab opens its settings form');
  check(await run(b, 'type Setting.input_name 乙方\ntap Setting:btn_save\nframe 2\nexpect UIcontroller.currentUIid = 0') === '',
        'and saves a new name');
  check((await stored(b)).USERNAME === '乙方', 'which is stored');

  // the first tab follows: the storage event brings the other tab's name into its values
  check(await holds(async () => (await held(a)).USERNAME === '乙方'), "the first tab's store follows the other's name");
  // the first tab's form fills with it, and its own save (an age) keeps it
  check(await run(a, 'screen 1\nframe 2') === '', 'the first tab opens its settings form');
  check(await run(a, 'expect Setting.input_name = 乙方') === '',
        `which shows the other tab's name (${(await run(a, 'get Setting.input_name')).trim()})`);
  check(await run(a, 'type Setting.input_age 45\ntap Setting:btn_save\nframe 2\nexpect UIcontroller.currentUIid = 0') === '',
        'the first tab saves an age');
  let now = await stored(a);
  check(now.USERNAME === '乙方' && now.USERAGE === 45, `both saves are stored (name ${now.USERNAME}, age ${now.USERAGE})`);
  if (args.shot) { await new Promise((r) => setTimeout(r, 3000)); await a.screenshot({ path: args.shot }); }

  // saves of both tabs in turn
  check(await holds(async () => (await held(b)).USERAGE === 45), 'the second tab follows the age');
  check(await run(b, 'screen 1\nframe 2\ntype Setting.input_Money 123\ntap Setting:btn_save\nframe 2') === '', 'the second tab saves money');
  // the first tab's form opens on the money the other saved, as a person's would a moment later
  check(await holds(async () => (await held(a)).USERMONEY === 123, 15000), 'the first tab follows the money');
  check(await run(a, 'screen 1\nframe 2\ntype Setting.input_svName 丁站\ntap Setting:btn_save\nframe 2') === '',
        'while the first saves a terminal name');
  now = await stored(a);
  check(now.USERMONEY === 123 && now.SOFTWAVENAME === '丁站' && now.USERNAME === '乙方' && now.USERAGE === 45,
        `everything of both tabs is stored (${JSON.stringify({ m: now.USERMONEY, s: now.SOFTWAVENAME, n: now.USERNAME, a: now.USERAGE })})`);
  // after a reload of either tab
  await b.reload({ waitUntil: 'load' });
  await waitFirstFrame(b);
  const back = await held(b);
  check(back.USERNAME === '乙方' && back.USERAGE === 45 && back.USERMONEY === 123 && back.SOFTWAVENAME === '丁站',
        'a reload reads all of it');
} finally {
  await close();
  await server.stop();
}
finish('two tabs keep each other\'s saves');

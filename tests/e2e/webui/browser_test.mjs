// Browser tests of the web UI framework: Debian's Chromium driven by playwright-core against
// webuitestserver with the test templates.
//
//   node browser_test.mjs <webuitestserver> <templates folder> [test name ...]
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, rmSync, existsSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import assert from 'node:assert/strict';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');

const [serverbin, templates, ...only] = process.argv.slice(2);

function findchromium() {
  if (process.env.CHROMIUM && existsSync(process.env.CHROMIUM)) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':').concat(['/usr/bin'])) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = join(dir, name);
      if (existsSync(p)) return p;
    }
  }
  throw new Error('chromium not found on PATH');
}

async function startserver(datadir) {
  const child = spawn(serverbin, ['--datadir', datadir, '--templates', templates, '--port', '0'],
                      { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (d) => {
      text += d;
      const m = text.match(/listening (\d+)/);
      if (m) resolve(Number(m[1]));
    });
    child.on('exit', (code) => reject(new Error('server exited ' + code)));
    setTimeout(() => reject(new Error('server did not start')), 20000);
  });
  return { child, port };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitfor(fn, what, timeoutms = 10000) {
  const end = Date.now() + timeoutms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(50);
  }
}

const status = (page) => page.textContent('#div_status');
// The element's own display style (as the update records set it), else the computed one.
const display = (page, id) => page.evaluate((i) => {
  const e = document.getElementById(i);
  return e.style.display || getComputedStyle(e).display;
}, id);
const byid = (id) => '[id="' + id + '"]';

// Requests of the page, with their start and end times, by event text.
function trackrequests(page) {
  const log = [];
  page.on('request', (r) => {
    const u = new URL(r.url());
    log.push({ w: u.searchParams.get('w'), path: u.pathname, start: Date.now(), end: 0, req: r });
  });
  const done = (r) => { const e = log.find((x) => x.req === r); if (e) e.end = Date.now(); };
  page.on('requestfinished', done);
  page.on('requestfailed', done);
  return log;
}

const tests = {
  async timerpollsatthesessionintervalwithoutoverlap({ page, base }) {
    const log = trackrequests(page);
    await page.goto(base + '/');
    await sleep(2200);
    const polls = log.filter((e) => e.w === 'timer');
    // Loose bounds: a loaded machine delays timers, but never makes them overlap.
    assert.ok(polls.length >= 5 && polls.length <= 13, 'polls in 2.2 s: ' + polls.length);
    for (let i = 1; i < polls.length; ++i)
      assert.ok(polls[i - 1].end !== 0 && polls[i].start >= polls[i - 1].end, 'polls overlap');
    const gaps = polls.slice(1).map((p, i) => p.start - polls[i].start);
    const mean = gaps.reduce((a, b) => a + b, 0) / gaps.length;
    assert.ok(mean > 150 && mean < 450, 'mean poll gap ' + mean);
  },

  async shortintervalspollonceasecond({ page, base }) {
    const log = trackrequests(page);
    await page.goto(base + '/index.cgi?userparam=interval:5');
    await sleep(2600);
    const polls = log.filter((e) => e.w === 'timer').length;
    assert.ok(polls >= 1 && polls <= 3, 'polls with interval 5: ' + polls);
  },

  async buttonsandupdaterecordschangethepage({ page, base }) {
    await page.goto(base + '/');
    assert.equal(await status(page), 'idle');
    await page.click('#button_go');
    await waitfor(async () => (await status(page)) === 'pressed 1', 'set text');
    await page.click('#button_hideme');
    await waitfor(async () => (await display(page, 'button_target')) === 'none', 'hide');
    await page.click('#button_showme');
    await waitfor(async () => (await display(page, 'button_target')) === 'inline', 'show inline');
    await page.click('#button_fill');
    await waitfor(async () => (await page.$$('#listbox_days option')).length === 3, 'list refill');
    await page.selectOption('#listbox_days', '1');
    await waitfor(async () => (await status(page)) === 'day Tue', 'list choice');
    await page.click('#checkbox_cb');
    await waitfor(async () => (await status(page)) === 'cb 1', 'check box');
    await page.click('#radio_view_pdf');
    await waitfor(async () => (await status(page)) === 'view 01', 'radio group');
    assert.equal(await page.isChecked('#radio_view_html'), false);
    await page.fill('#lineinput_name', 'x&y #1 100%');
    await page.click('#button_echo');
    await waitfor(async () => (await status(page)) === 'echo x&y #1 100%', 'line input sent and shown back');
    await page.click('#button_setinput');
    await waitfor(async () => (await page.inputValue('#lineinput_name')) === 'a@b$c', 'line input value with @ and $');
  },

  async slowhandlershowstheoverlayanddropsclicks({ page, base }) {
    await page.goto(base + '/');
    await page.click('#button_slow');
    await sleep(1500);
    await page.click('#button_go');  // dropped, no overlay yet
    assert.equal(await display(page, 'disablepage'), 'none');
    assert.match(await page.textContent('#browserlog'), /processing request/);
    await sleep(5800);  // more than 6 s: the overlay shows by itself
    assert.equal(await display(page, 'disablepage'), 'block');
    await waitfor(async () => (await status(page)) === 'slow done', 'slow answer', 5000);
    assert.equal(await display(page, 'disablepage'), 'none');
    await sleep(300);
    assert.equal(await status(page), 'slow done', 'the dropped click was not sent');

    await page.click('#button_slow');
    await sleep(4400);
    assert.equal(await display(page, 'disablepage'), 'none');
    await page.click('#button_go', { force: true });  // after 4 s a click shows the overlay
    assert.equal(await display(page, 'disablepage'), 'block');
    await waitfor(async () => (await status(page)) === 'slow done', 'second slow answer', 7000);
  },

  async extratimerisansweredduringarunningrequest({ page, base }) {
    await page.goto(base + '/');
    await page.click('#button_slow');
    await waitfor(async () => /^extra \d+$/.test(await page.textContent('#div_extra')), 'extra timer record', 4000);
    const a = await page.textContent('#div_extra');
    await sleep(1000);
    const b = await page.textContent('#div_extra');
    assert.notEqual(a, b, 'polls go on during the slow request');
    await waitfor(async () => (await status(page)) === 'slow done', 'slow answer', 10000);
  },

  async downloadrecordfetchesthefileonce({ page, base }) {
    const log = trackrequests(page);
    await page.goto(base + '/');
    const answers = [];
    page.on('response', async (r) => { if (r.url().includes('dl_burnafterreading_')) answers.push(r.status()); });
    await page.click('#button_download');
    await waitfor(() => answers.length >= 1, 'download request');
    await sleep(800);
    assert.deepEqual(answers, [200]);
    assert.equal(log.filter((e) => e.path.includes('dl_burnafterreading_')).length, 1);
  },

  async fileuploadreachesthehandler({ page, base, datadir }) {
    await page.goto(base + '/');
    const file = join(datadir, 'upload.bin');
    writeFileSync(file, 'hello upload\u0001\u0002');
    await page.setInputFiles('#fileupload_up', file);
    await waitfor(async () => (await status(page)).startsWith('upload '), 'upload event');
    assert.equal(await status(page), 'upload upload.bin 14 hello upload\u0001\u0002');
  },

  async menusswitchpagesandpressbuttons({ page, base }) {
    await page.goto(base + '/');
    assert.equal(await display(page, 'button_menu_second:a'), 'none');
    await page.click('#button_menu_second');
    await waitfor(async () => (await status(page)) === 'menu second:', 'menu event');
    await waitfor(async () => (await page.$('#div_page_second')) !== null, 'page created');
    assert.equal(await page.textContent('#div_secondtext'), 'second page');
    assert.equal(await display(page, 'div_page_home'), 'none');
    assert.equal(await display(page, 'button_menu_second:a'), 'inline');
    await page.click(byid('button_menu_second:b'));
    await waitfor(async () => (await status(page)) === 'menu second:b', 'submenu event');
    await page.click('#button_menu_home');
    await waitfor(async () => (await display(page, 'div_page_home')) !== 'none', 'home shown');
    assert.equal(await display(page, 'button_menu_second:a'), 'none');
  },

  async languagebuttonreloadsinthenewlanguage({ page, base, datadir }) {
    await page.goto(base + '/');
    assert.equal(await page.textContent('#button_menu_home'), 'Home');
    await Promise.all([page.waitForURL(/language=de/), page.click('#button_lang_de')]);
    await waitfor(async () => (await page.textContent('#button_menu_home')) === 'Start', 'German page');
    const files = readdirSync(datadir).filter((n) => /^lang_en_.*\.txt$/.test(n));
    assert.equal(files.length, 1);
    const text = readFileSync(join(datadir, files[0]), 'utf8');
    assert.match(text, /^Unbekannter Text=$/m);
    assert.match(text, /^Start=Home$/m);
  },
  async notfoundofascriptpathrunsnoscript({ page, base }) {
    let dialogs = 0;
    page.on('dialog', (d) => { dialogs++; d.dismiss(); });
    const resp = await page.goto(base + '/%3Cscript%3Ewindow.pwned%3D1%3Balert(1)%3C%2Fscript%3E' +
                                 '%3Cimg%20src%3Dx%20onerror%3D%22window.pwned%3D2%22%3E.htm');
    assert.equal(resp.status(), 404);
    assert.equal(resp.headers()['x-content-type-options'], 'nosniff');
    await sleep(300);
    assert.equal(await page.evaluate(() => window.pwned), undefined);
    assert.equal(dialogs, 0);
    assert.equal(await page.evaluate(() => document.querySelectorAll('script, img').length), 0);
    assert.ok((await page.textContent('body')).includes('<script>window.pwned=1;'));
  },
};

async function main() {
  const exe = findchromium();
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const names = only.length ? only : Object.keys(tests);
  let failed = 0;
  const queue = names.slice();
  const one = async (name) => {
    const datadir = mkdtempSync(join(tmpdir(), 'webui_e2e_'));
    const { child, port } = await startserver(datadir);
    const userdir = mkdtempSync(join(tmpdir(), 'webui_chromium_'));
    const browser = await chromium.launchPersistentContext(userdir, { executablePath: exe, args, headless: true });
    const page = browser.pages()[0] || await browser.newPage();
    const started = Date.now();
    try {
      await tests[name]({ page, base: 'http://127.0.0.1:' + port, datadir });
      console.log('ok   ' + name + ' (' + (Date.now() - started) + ' ms)');
    } catch (e) {
      failed++;
      console.log('FAIL ' + name + ': ' + (e && e.stack || e));
    } finally {
      await browser.close();
      child.kill('SIGTERM');
      rmSync(userdir, { recursive: true, force: true });
      rmSync(datadir, { recursive: true, force: true });
    }
  };
  // A few at a time: the timing checks need a machine that is not flooded.
  await Promise.all([0, 1, 2].map(async () => { while (queue.length) await one(queue.shift()); }));
  process.exit(failed ? 1 : 0);
}

main().catch((e) => { console.log(e); process.exit(1); });

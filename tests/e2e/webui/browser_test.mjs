// Browser tests of the web UI framework: Debian's Chromium driven by playwright-core against
// webuitestserver with the test templates.
//
//   node browser_test.mjs <webuitestserver> <templates folder> [test name ... | --list]
//
// CTest runs each test as a case of its own (webui_browser.<name>).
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
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error('server exited ' + code)));
    setTimeout(() => reject(new Error('server did not start')), 30000);
  }).catch((e) => { child.kill('SIGKILL'); throw e; });
  return { child, port };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `fn` until it gives a true value; the bound only ends a test that would hang.
async function waitfor(fn, what, timeoutms = 20000) {
  const end = Date.now() + timeoutms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(20);
  }
}

const status = (page) => page.textContent('#div_status');
// The element's own display style (as the update records set it), else the computed one.
const display = (page, id) => page.evaluate((i) => {
  const e = document.getElementById(i);
  return e.style.display || getComputedStyle(e).display;
}, id);
const byid = (id) => '[id="' + id + '"]';

// The page's clock stands still until a test moves it (runFor), so its timers fire when the
// test says, however slow the machine is. Call before the first goto.
async function stopclock(page) {
  await page.clock.install({ time: 1000000 });
  await page.clock.pauseAt(1001000);
}

// Records every request the page's script sends, by its event text, the moment it is sent and
// when its answer has been handled (loadend comes after the page's own readystatechange).
async function recordrequests(page) {
  await page.addInitScript(() => {
    window.sentrequests = [];
    const open = XMLHttpRequest.prototype.open;
    XMLHttpRequest.prototype.open = function (method, url, ...rest) {
      this.eventtext = new URL(url, location.href).searchParams.get('w');
      return open.call(this, method, url, ...rest);
    };
    const send = XMLHttpRequest.prototype.send;
    XMLHttpRequest.prototype.send = function (...args) {
      const r = { w: this.eventtext, done: false };
      window.sentrequests.push(r);
      this.addEventListener('loadend', () => { r.done = true; });
      return send.apply(this, args);
    };
  });
}
const sent = (page, w) => page.evaluate((x) => window.sentrequests.filter((r) => r.w === x), w);
const answered = async (page, w, n) => (await sent(page, w)).filter((r) => r.done).length >= n;

// Lets the slow handler of the test server answer.
const release = (datadir) => writeFileSync(join(datadir, 'release'), '');

const tests = {
  async timerpollsatthesessionintervalwithoutoverlap({ page, base }) {
    await stopclock(page);
    await recordrequests(page);
    const held = [];  // timer polls whose answer the test holds back
    await page.route((u) => u.searchParams.get('w') === 'timer', (route) => held.push(route));
    await page.goto(base + '/');
    await page.clock.runFor(199);
    assert.equal((await sent(page, 'timer')).length, 0, 'no poll before the 200 ms interval');
    await page.clock.runFor(1);
    assert.equal((await sent(page, 'timer')).length, 1, 'a poll at 200 ms');
    await waitfor(() => held.length === 1, 'the first poll');
    await page.clock.runFor(1000);
    assert.equal((await sent(page, 'timer')).length, 1, 'no second poll while the first runs');
    for (let n = 1; n <= 3; ++n) {
      await held.shift().continue();
      await waitfor(() => answered(page, 'timer', n), 'answer of poll ' + n);
      await page.clock.runFor(199);
      assert.equal((await sent(page, 'timer')).length, n, 'poll ' + (n + 1) + ' waits for the next tick');
      await page.clock.runFor(1);
      assert.equal((await sent(page, 'timer')).length, n + 1, 'poll ' + (n + 1) + ' at the next tick');
      await waitfor(() => held.length === 1, 'poll ' + (n + 1));
    }
  },

  async shortintervalspollonceasecond({ page, base }) {
    await stopclock(page);
    await recordrequests(page);
    await page.goto(base + '/index.cgi?userparam=interval:5');
    await page.clock.runFor(999);
    assert.equal((await sent(page, 'timer')).length, 0, 'no poll before a second');
    await page.clock.runFor(1);
    assert.equal((await sent(page, 'timer')).length, 1, 'a poll after a second');
    await waitfor(() => answered(page, 'timer', 1), 'first poll answered');
    await page.clock.runFor(999);
    assert.equal((await sent(page, 'timer')).length, 1);
    await page.clock.runFor(1);
    assert.equal((await sent(page, 'timer')).length, 2, 'the second poll a second later');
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

  async slowhandlershowstheoverlayanddropsclicks({ page, base, datadir }) {
    await stopclock(page);
    await recordrequests(page);
    await page.goto(base + '/');
    await page.click('#button_slow');
    await page.clock.runFor(1500);
    await page.click('#button_go');  // dropped, no overlay yet
    assert.equal(await display(page, 'disablepage'), 'none');
    assert.match(await page.textContent('#browserlog'), /processing request/);
    await page.clock.runFor(4400);  // 5.9 s: not yet
    assert.equal(await display(page, 'disablepage'), 'none');
    await page.clock.runFor(1200);  // past 6 s: the overlay shows by itself
    assert.equal(await display(page, 'disablepage'), 'block');
    release(datadir);
    await waitfor(async () => (await status(page)) === 'slow done', 'slow answer');
    assert.equal(await display(page, 'disablepage'), 'none');
    assert.equal((await sent(page, 'btn_go')).length, 0, 'the dropped click was not sent');
    assert.equal((await sent(page, 'btn_slow')).length, 1);

    await page.click('#button_slow');
    await page.clock.runFor(3900);
    await page.click('#button_go', { force: true });  // before 4 s: dropped, no overlay
    assert.equal(await display(page, 'disablepage'), 'none');
    await page.clock.runFor(500);
    await page.click('#button_go', { force: true });  // after 4 s a click shows the overlay
    assert.equal(await display(page, 'disablepage'), 'block');
    release(datadir);
    await waitfor(async () => (await status(page)) === 'slow done' && (await sent(page, 'btn_slow')).every((r) => r.done),
                  'second slow answer');
    assert.equal(await display(page, 'disablepage'), 'none');
    assert.equal((await sent(page, 'btn_go')).length, 0, 'no dropped click was sent');

    // A button that turns itself off when pressed stays on when its click is dropped.
    await page.click('#button_slow');
    await page.click('#button_once');
    assert.equal(await page.isEnabled('#button_once'), true, 'a dropped click leaves the button on');
    assert.equal(await page.textContent('#button_once'), 'Once');
    release(datadir);
    await waitfor(() => page.evaluate(() => processing === 0), 'the third slow answer');
    await page.click('#button_once');
    assert.equal(await page.isEnabled('#button_once'), false);
    await waitfor(async () => (await sent(page, 'btn_once')).length === 1, 'the click sent');
  },

  async extratimerisansweredduringarunningrequest({ page, base, datadir }) {
    await stopclock(page);
    await page.goto(base + '/');
    await page.click('#button_slow');
    const extra = () => page.textContent('#div_extra');
    // Each step lets one timer poll go out; the server answers it beside the running request.
    const poll = () => page.clock.runFor(200);
    const a = await waitfor(async () => { await poll(); const t = await extra(); return /^extra \d+$/.test(t) && t; },
                            'extra timer record');
    await waitfor(async () => { await poll(); return (await extra()) !== a; }, 'a later extra timer record');
    assert.equal(await status(page), 'idle', 'the slow request is still running');
    release(datadir);
    await waitfor(async () => (await status(page)) === 'slow done', 'slow answer');
  },

  async downloadrecordfetchesthefileonce({ page, base }) {
    await stopclock(page);
    await recordrequests(page);
    const fetched = [];
    page.on('response', (r) => { if (r.url().includes('dl_burnafterreading_')) fetched.push(r.status()); });
    await page.goto(base + '/');
    await page.click('#button_download');
    await waitfor(() => fetched.length >= 1, 'download request');
    // Later answers must not bring the download again: let a few timer polls and a click through.
    for (let n = 1; n <= 3; ++n) {
      await page.clock.runFor(200);
      await waitfor(() => answered(page, 'timer', n), 'timer poll ' + n);
    }
    await page.click('#button_go');
    await waitfor(async () => (await status(page)) === 'pressed 1', 'click answered');
    assert.deepEqual(fetched, [200]);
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
  if (only[0] === '--list') {
    console.log(Object.keys(tests).join('\n'));
    return;
  }
  const unknown = only.filter((n) => !(n in tests));
  if (unknown.length) throw new Error('no such test: ' + unknown.join(', '));
  const exe = findchromium();
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const names = only.length ? only : Object.keys(tests);
  let failed = 0;
  // Each test has a server, a data folder and a browser profile of its own.
  for (const name of names) {
    const datadir = mkdtempSync(join(tmpdir(), 'webui_e2e_'));
    const userdir = mkdtempSync(join(tmpdir(), 'webui_chromium_'));
    let server = null, browser = null;
    const started = Date.now();
    try {
      server = await startserver(datadir);
      browser = await chromium.launchPersistentContext(userdir, { executablePath: exe, args, headless: true });
      const page = browser.pages()[0] || await browser.newPage();
      await tests[name]({ page, base: 'http://127.0.0.1:' + server.port, datadir });
      console.log('ok   ' + name + ' (' + (Date.now() - started) + ' ms)');
    } catch (e) {
      failed++;
      console.log('FAIL ' + name + ': ' + (e && e.stack || e));
    } finally {
      if (browser) await browser.close();
      if (server) server.child.kill('SIGTERM');
      rmSync(userdir, { recursive: true, force: true });
      rmSync(datadir, { recursive: true, force: true });
    }
  }
  process.exit(failed ? 1 : 0);
}

main().catch((e) => { console.log(e); process.exit(1); });

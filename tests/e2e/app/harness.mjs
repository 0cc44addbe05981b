// What the browser tests of the program share: starting samplersim and the program, waiting
// on the page, reading objects and taking screenshots.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import net from 'node:net';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
export const { chromium } = require('playwright-core');

let appbin, simbin, shots;
// The program, the simulator and the screenshot folder of this run.
export function setup(args) {
  [appbin, simbin, shots] = args;
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitfor(fn, what, timeoutms = 30000) {
  const end = Date.now() + timeoutms;
  for (;;) {
    // A language switch reloads the page: a look during the navigation just tries again.
    const v = await Promise.resolve().then(fn).catch(() => false);
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(50);
  }
}

// Starts a child and resolves with its stdout once `ready` matches it.
export function startchild(bin, args, env, ready, what) {
  const child = spawn(bin, args, { stdio: ['ignore', 'pipe', 'inherit'], env: { ...process.env, ...env } });
  let text = '';
  const result = new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => {
      text += d;
      if (ready.test(text)) resolve(text);
    });
    child.on('exit', (code) => reject(new Error(what + ' exited ' + code + ': ' + text)));
    setTimeout(() => reject(new Error(what + ' did not start: ' + text)), 30000);
  });
  return { child, result };
}

export const children = [];
export const folders = [];
export async function stopall() {
  for (const c of children.reverse()) {
    if (c.exitCode !== null) continue;
    const ended = new Promise((r) => c.on('exit', r));
    c.kill('SIGTERM');
    await Promise.race([ended, sleep(15000)]);
    if (c.exitCode === null) c.kill('SIGKILL');
  }
  for (const f of folders) rmSync(f, { recursive: true, force: true });
}

export async function startsim(args = []) {
  const s = startchild(simbin, ['--tcp', '127.0.0.1:0', '--pty', join(mkdtemp(), 'ttyACM0'), ...args],
                       {}, /^ready$/m, 'samplersim');
  children.push(s.child);
  const text = await s.result;
  const field = (k) => (text.match(new RegExp('^' + k + ' (.*)$', 'm')) || [])[1];
  const tcp = field('tcp').split(' ');
  const ftp = (field('ftp') || '').split(' ');
  const user = (field('user') || '').split(' ');
  const serial = field('serial');
  // The program names a device by its serial with letters and digits kept, every other character "_".
  return { pty: field('pty').split(' ')[0], tcp: tcp[0] + ':' + tcp[1], serial, named: serial.replace(/[^A-Za-z0-9]/g, '_'),
           tcphost: tcp[0], tcpport: Number(tcp[1]), ftpport: Number(ftp[1]), ftproot: ftp[2], user: user[0], password: user[1] };
}

export function mkdtemp() {
  const d = mkdtempSync(join(tmpdir(), 'veltapp-'));
  folders.push(d);
  return d;
}

export async function startapp(sim, datadir = mkdtemp(), env = {}) {
  const a = startchild(appbin, ['--no-window', '--datadir', datadir, '--port', '0'],
                       { VELTCONNECT_SERIAL_PORTS: sim ? sim.pty : '', ...env }, /home page: (http:\S+)/, 'veltconnect');
  children.push(a.child);
  const text = await a.result;
  return { url: text.match(/home page: (http:\S+)/)[1], datadir };
}

export const visible = (page, id) => page.evaluate((i) => {
  const e = document.getElementById(i);
  if (!e) return false;
  for (let x = e; x && x !== document.body; x = x.parentElement)
    if (getComputedStyle(x).display === 'none') return false;
  return true;
}, id);
export const text = (page, id) => page.evaluate((i) => (document.getElementById(i) || {}).innerText || '', id);
export const status = (page) => text(page, 'div_minilog');
export const entries = (page, id) => page.evaluate((i) => Array.from(document.getElementById(i).options).map((o) => o.text), id);
export const press = (page, name) => page.evaluate((n) => get('btn_' + n), name);
// The page script drops a click or tick while the answer to the one before is still out (it shows
// "busy" instead): wait for that answer before the next one.
export const answered = (page, what = 'the answer to the last event') =>
  waitfor(() => page.evaluate(() => processing === 0), what);

// Clicks once the page takes clicks. The look at `processing` and the click are one task of the
// page, so no answer can start a request between them and have the click dropped as busy.
export async function clickidle(page, selector, what = selector) {
  await waitfor(() => page.evaluate((sel) => {
    const e = document.querySelector(sel);
    if (processing || !e || e.getClientRects().length === 0) return false;
    e.click();
    return true;
  }, selector), 'a page that takes the click on ' + what);
}

// Sends a line input's text as its key up does and waits for the answer, so that the program
// has the text before a click that uses it (the two requests may otherwise cross).
export async function keyup(page, id) {
  const name = id.replace(/^lineinput_/, '');
  const answer = page.waitForResponse((r) => new RegExp('[?&]w=li_' + name + '(:|%3A)', 'i').test(r.url()), { timeout: 60000 });
  await page.dispatchEvent('#' + id, 'keyup');
  await answer;
}

// Clicks until `done` holds: a page timer's answer may start a request of its own just before the
// click, which then is dropped as busy however long the test waited for the answer before.
export async function clickuntil(page, selector, done, what, tries = 8) {
  for (let i = 0; i < tries; i++) {
    if (await Promise.resolve().then(done).catch(() => false)) return;
    await answered(page, 'the answer before ' + what);
    if (await page.isVisible(selector)) await page.click(selector);
    try {
      await waitfor(done, what, 8000);
      return;
    } catch (e) { /* dropped as busy: click again */ }
  }
  await waitfor(done, what, 60000);
}

// German unless told otherwise (a first request without a language gets English).
export async function openhome(browser, url, language = 'de') {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(url + (language ? 'index.cgi?language=' + language : ''));
  await waitfor(() => visible(page, 'button_menu_home'), 'the menu');
  await waitfor(() => page.evaluate(() => document.getElementById('listbox_offlinedevices') !== null), 'the home page');
  return page;
}

export async function connectedstate(page) {
  await waitfor(async () => (await visible(page, 'button_menu_memory')) &&
                            (await text(page, 'div_connectionstatus')).includes('Verbindung'), 'the connected state', 120000)
    .catch(async (e) => {
      console.error('state: memory menu', await visible(page, 'button_menu_memory'), 'connecting',
                    await visible(page, 'span_connectconnecting'), 'status', await text(page, 'div_connectionstatus'),
                    '\nmessages:', await status(page));
      throw e;
    });
}

export async function backhome(page) {
  await clickidle(page, '#button_menu_home');
  await waitfor(() => visible(page, 'listbox_offlinedevices'), 'the home page again');
}

export async function unconnected(page) {
  await waitfor(async () => (await visible(page, 'span_connectunconnected')) && !(await visible(page, 'button_menu_memory')),
                'the unconnected state', 90000)
    .catch(async (e) => {
      console.error('state: memory menu', await visible(page, 'button_menu_memory'), 'connecting',
                    await visible(page, 'span_connectconnecting'), 'status', await text(page, 'div_connectionstatus'),
                    '\nmessages:', await status(page));
      throw e;
    });
}

export async function usbconnect(page) {
  await page.click('#button_connectusb');
  await connectedstate(page);
}

export async function tcpconnect(page, host, user, pass) {
  await page.fill('#lineinput_tcpurl', host);
  await page.fill('#lineinput_tcpuser', user);
  await page.fill('#lineinput_tcppass', pass);
  // The inputs report their text on key up.
  for (const id of ['lineinput_tcppass', 'lineinput_tcpurl', 'lineinput_tcpuser']) await keyup(page, id);
  await clickidle(page, '#button_connectnewtcp');
}

export async function shot(page, name) {
  mkdirSync(shots, { recursive: true });
  await sleep(500);
  await page.screenshot({ path: join(shots, name + '.png'), fullPage: true });
}

// Runs the test of that name from the table with a fresh Chromium; the exit code says how it went.
export async function run(tests) {
  const [app, sim, shotdir, testname] = process.argv.slice(2);
  setup([app, sim, shotdir]);
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });
  let failed = false;
  try {
    if (!tests[testname]) throw new Error('no such test ' + testname);
    await tests[testname](browser);
    console.log('ok ' + testname);
  } catch (e) {
    failed = true;
    console.error('FAILED ' + testname + ': ' + (e.stack || e));
  } finally {
    await browser.close();
    await stopall();
  }
  process.exit(failed ? 1 : 0);
}

// A console session of our own with the simulated sampler (TCP), to read and write its
// registers as a second client beside the program.
export async function simconsole(sim, user = sim.user, password = sim.password) {
  const sock = net.connect(sim.tcpport, sim.tcphost);
  let buf = '';
  sock.on('data', (d) => { buf += d.toString('latin1'); });
  sock.on('error', () => {});
  const until = (re, what) => waitfor(() => {
    const m = buf.match(re);
    if (!m) return false;
    buf = buf.slice(m.index + m[0].length);
    return m;
  }, what, 15000);
  await until(/login: /, 'the console login prompt');
  sock.write(`login ${user} ${password}\r\n`);
  await until(/login ok/, 'the console login');
  return {
    async readregs(first, count) {
      const a = 2 * first, l = 2 * count;
      sock.write(`rdbin 3 ${a} ${l} ${(3 + a + l) % 256}\r\n`);
      const bytes = [];
      while (bytes.length < l) {
        const m = await until(/<bindata 480 \d+>([A-Za-z0-9+/=]+)<\/bindata \d+ \d+>/, 'register data');
        bytes.push(...Buffer.from(m[1], 'base64'));
      }
      return Array.from({ length: count }, (_, i) => bytes[2 * i] + 256 * bytes[2 * i + 1]);
    },
    async writeregs(first, values) {
      const a = 2 * first, l = 2 * values.length;
      const bytes = values.flatMap((v) => [v & 0xff, v >> 8]);
      const sum = (1 + a + l + bytes.reduce((x, y) => x + y, 0)) % 256;
      sock.write(`wrbin 1 ${a} ${l} ${sum} ${Buffer.from(bytes).toString('hex')}\r\n`);
      await until(/<written \d+ \d+>/, 'the register write');
    },
    close() { sock.destroy(); },
  };
}

// Types into a line input so that the program has the text (inputs report it on key up).
export async function typein(page, id, value) {
  await page.fill('#' + id, value);
  await keyup(page, id);
}

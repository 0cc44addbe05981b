// Browser tests of the home page and the connection workflow: Debian's Chromium driven by
// playwright-core against the real program and a simulated sampler (samplersim) over a
// pseudo-terminal (USB) and TCP.
//
//   node home_test.mjs <veltconnect> <samplersim> <screenshot folder> <test name>
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import net from 'node:net';
import { createRequire } from 'node:module';
import assert from 'node:assert/strict';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');

const [appbin, simbin, shots, testname] = process.argv.slice(2);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitfor(fn, what, timeoutms = 30000) {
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
function startchild(bin, args, env, ready, what) {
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

const children = [];
const folders = [];
async function stopall() {
  for (const c of children.reverse()) {
    if (c.exitCode !== null) continue;
    const ended = new Promise((r) => c.on('exit', r));
    c.kill('SIGTERM');
    await Promise.race([ended, sleep(15000)]);
    if (c.exitCode === null) c.kill('SIGKILL');
  }
  for (const f of folders) rmSync(f, { recursive: true, force: true });
}

async function startsim(args = []) {
  const s = startchild(simbin, ['--tcp', '127.0.0.1:0', '--pty', join(mkdtemp(), 'ttyACM0'), ...args],
                       {}, /^ready$/m, 'samplersim');
  children.push(s.child);
  const text = await s.result;
  const field = (k) => (text.match(new RegExp('^' + k + ' (.*)$', 'm')) || [])[1];
  const tcp = field('tcp').split(' ');
  return { pty: field('pty').split(' ')[0], tcp: tcp[0] + ':' + tcp[1], serial: field('serial') };
}

function mkdtemp() {
  const d = mkdtempSync(join(tmpdir(), 'veltapp-'));
  folders.push(d);
  return d;
}

async function startapp(sim, datadir = mkdtemp()) {
  const a = startchild(appbin, ['--no-window', '--datadir', datadir, '--port', '0'],
                       { VELTCONNECT_SERIAL_PORTS: sim ? sim.pty : '' }, /home page: (http:\S+)/, 'veltconnect');
  children.push(a.child);
  const text = await a.result;
  return { url: text.match(/home page: (http:\S+)/)[1], datadir };
}

const visible = (page, id) => page.evaluate((i) => {
  const e = document.getElementById(i);
  if (!e) return false;
  for (let x = e; x && x !== document.body; x = x.parentElement)
    if (getComputedStyle(x).display === 'none') return false;
  return true;
}, id);
const text = (page, id) => page.evaluate((i) => (document.getElementById(i) || {}).innerText || '', id);
const status = (page) => text(page, 'div_minilog');
const entries = (page, id) => page.evaluate((i) => Array.from(document.getElementById(i).options).map((o) => o.text), id);
const press = (page, name) => page.evaluate((n) => get('btn_' + n), name);

// German unless told otherwise (a first request without a language gets English).
async function openhome(browser, url, language = 'de') {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(url + (language ? 'index.cgi?language=' + language : ''));
  await waitfor(() => visible(page, 'button_menu_home'), 'the menu');
  await waitfor(() => page.evaluate(() => document.getElementById('listbox_offlinedevices') !== null), 'the home page');
  return page;
}

async function connectedstate(page) {
  await waitfor(async () => (await visible(page, 'button_menu_memory')) &&
                            (await text(page, 'div_connectionstatus')).includes('Verbindung'), 'the connected state', 120000)
    .catch(async (e) => {
      console.error('state: memory menu', await visible(page, 'button_menu_memory'), 'connecting',
                    await visible(page, 'span_connectconnecting'), 'status', await text(page, 'div_connectionstatus'),
                    '\nmessages:', await status(page));
      throw e;
    });
}

async function backhome(page) {
  await page.click('#button_menu_home');
  await waitfor(() => visible(page, 'listbox_offlinedevices'), 'the home page again');
}

async function unconnected(page) {
  await waitfor(async () => (await visible(page, 'span_connectunconnected')) && !(await visible(page, 'button_menu_memory')),
                'the unconnected state', 90000);
}

async function usbconnect(page) {
  await page.click('#button_connectusb');
  await connectedstate(page);
}

async function tcpconnect(page, host, user, pass) {
  await page.fill('#lineinput_tcpurl', host);
  await page.fill('#lineinput_tcpuser', user);
  await page.fill('#lineinput_tcppass', pass);
  await page.keyboard.up('Shift');  // the inputs report their text on key up
  await page.dispatchEvent('#lineinput_tcppass', 'keyup');
  await page.dispatchEvent('#lineinput_tcpurl', 'keyup');
  await page.dispatchEvent('#lineinput_tcpuser', 'keyup');
  await sleep(300);
  await page.click('#button_connectnewtcp');
}

async function shot(page, name) {
  mkdirSync(shots, { recursive: true });
  await sleep(500);
  await page.screenshot({ path: join(shots, name + '.png'), fullPage: true });
}

const tests = {
  async usb(browser) {
    const sim = await startsim();
    const app = await startapp(sim);
    const page = await openhome(browser, app.url);
    assert.equal(await visible(page, 'button_menu_memory'), false);
    assert.equal(await visible(page, 'button_menu_batchexport'), false);
    await shot(page, 'home_unconnected');
    await page.click('#button_connectusb');
    await waitfor(() => visible(page, 'span_connectconnecting'), 'the connecting state');
    assert.match(await text(page, 'div_connectconnectinginfo'), /Verbinde über USB/);
    await connectedstate(page);
    assert.match(await text(page, 'div_connectionstatus'), new RegExp('USB-Verbindung\\s*' + sim.serial));
    await waitfor(async () => (await page.getAttribute('#image_minidisplayimg', 'src') || '').length > 100, 'the mini display');
    assert.equal(await visible(page, 'button_menu_batchexport'), false);
    await backhome(page);
    const info = await text(page, 'div_connectinfo');
    assert.match(info, new RegExp('Verbunden mit ' + sim.serial + ' "Klaeranlage Nord"'));
    await shot(page, 'home_connected_usb');
    await press(page, 'connectusb');
    await waitfor(async () => (await status(page)).includes('Bereits mit usb verbunden'), 'the already-connected message');
    await connectedstate(page);
    await backhome(page);
    await page.click('#button_disconnect');
    await unconnected(page);
    assert.match(await page.getAttribute('#image_imgconnectstatus', 'src'), /Disconnect\.png/);
  },

  async cancel(browser) {
    const sim = await startsim(['--latency-ms', '400']);
    const app = await startapp(sim);
    const page = await openhome(browser, app.url);
    await page.click('#button_connectusb');
    await waitfor(() => visible(page, 'button_cancelconnection'), 'the cancel button');
    await page.click('#button_cancelconnection');
    await unconnected(page);
    await waitfor(async () => (await status(page)).includes('abgebrochen'), 'the cancel message');
    await sleep(1500);
    assert.doesNotMatch(await status(page), /Fehler beim Datenlesen/);
  },

  async tcp(browser) {
    const sim = await startsim();
    const app = await startapp(null);
    const page = await openhome(browser, app.url);
    await tcpconnect(page, sim.tcp, 'admin', 'sampler');
    await connectedstate(page);
    assert.match(await text(page, 'div_connectionstatus'), /TCP-Verbindung/);
    assert.equal(await visible(page, 'button_menu_tcpsettings'), true);
    await backhome(page);
    await shot(page, 'home_connected_tcp');
    // Over TCP the serial is taken in its folder-safe spelling.
    const want = sim.serial.replace('-', '_') + ' "Klaeranlage Nord": ' + sim.tcp;
    assert.deepEqual(await entries(page, 'listbox_tcpconnections'), [want]);
    assert.match((await entries(page, 'listbox_offlinedevices'))[0], new RegExp('^' + sim.serial.replace('-', '_') + ' '));
    const stored = readFileSync(join(app.datadir, 'connections'), 'utf8');
    assert.ok(stored.includes(sim.tcp) && !stored.includes('sampler'), 'the password is stored protected');
    await page.click('#button_disconnect');
    await unconnected(page);
    await page.dblclick('#listbox_tcpconnections option >> nth=0');
    await connectedstate(page);
    await backhome(page);
    await page.click('#button_disconnect');
    await unconnected(page);
    await page.click('#button_deletetcp');  // without the confirmation: nothing happens
    await sleep(500);
    assert.deepEqual(await entries(page, 'listbox_tcpconnections'), [want]);
    await page.check('#checkbox_deletetcpsure');
    await page.click('#button_deletetcp');
    await waitfor(async () => (await entries(page, 'listbox_tcpconnections')).length === 0, 'the entry to go');
    assert.ok(!readFileSync(join(app.datadir, 'connections'), 'utf8').includes(sim.tcp));
    // A wrong password ends in the failed state with the device's message.
    await tcpconnect(page, sim.tcp, 'admin', 'wrong');
    await waitfor(() => visible(page, 'span_connectconnecting'), 'the connecting state');
    await unconnected(page);
    await waitfor(async () => /Fehler TCP-Verbindung|Login/.test(await status(page)), 'the failure message');
  },

  async reload(browser) {
    const sim = await startsim();
    const app = await startapp(sim);
    const page = await openhome(browser, app.url);
    await usbconnect(page);
    await page.reload();
    await waitfor(() => visible(page, 'button_menu_memory'), 'the connected menus after the reload', 10000);
    assert.match(await text(page, 'div_connectionstatus'), /USB-Verbindung/);
    assert.match(await page.getAttribute('#image_imgconnectstatus', 'src'), /Connect\.png/);
  },

  async offline(browser) {
    const sim = await startsim();
    const app = await startapp(sim);
    const page = await openhome(browser, app.url);
    await usbconnect(page);
    await backhome(page);
    await page.click('#button_disconnect');
    await unconnected(page);
    const list = await entries(page, 'listbox_offlinedevices');
    assert.equal(list.length, 1);
    assert.match(list[0], new RegExp('^' + sim.serial + ' "Klaeranlage Nord" aktualisiert: \\d'));
    await page.click('#button_openofflinedevice');
    await waitfor(async () => (await text(page, 'div_connectionstatus')).includes('Offline-Verbindung'), 'the offline state');
    assert.equal(await visible(page, 'button_menu_memory'), true);
    assert.equal(await visible(page, 'button_menu_panel'), false);
    await backhome(page);
    assert.match(await text(page, 'div_connectinfo'), new RegExp('Offline verbunden mit ' + sim.serial));
    await page.click('#button_disconnect');
    await unconnected(page);
    const folder = join(app.datadir, 'dev_' + sim.serial);
    assert.ok(existsSync(folder));
    await page.click('#button_deleteoffline');  // not confirmed
    await sleep(500);
    assert.ok(existsSync(folder));
    await page.check('#checkbox_deleteofflinesure');
    await page.click('#button_deleteoffline');
    await waitfor(async () => (await entries(page, 'listbox_offlinedevices')).length === 0, 'the list to be refilled');
    assert.ok(!existsSync(folder));
    await waitfor(async () => (await status(page)).includes('Lösche Gerät ' + sim.serial), 'the delete message');
  },

  async rename(browser) {
    const sim = await startsim();
    const app = await startapp(null);
    const page = await openhome(browser, app.url);
    await tcpconnect(page, sim.tcp, 'admin', 'sampler');
    await connectedstate(page);
    await backhome(page);
    await page.fill('#lineinput_devicename', 'Zulauf <Süd> & "West"');
    await page.dispatchEvent('#lineinput_devicename', 'keyup');
    await sleep(300);
    await page.click('#button_devicenameok');
    const file = join(app.datadir, 'dev_' + sim.serial.replace('-', '_'), 'devname.txt');
    await waitfor(() => existsSync(file) && readFileSync(file, 'utf8').includes('Zulauf <Süd> & "West"'), 'devname.txt');
    await waitfor(async () => (await text(page, 'div_connectionstatus')).includes('Zulauf <Süd> & "West"'), 'the status');
    await waitfor(async () => (await entries(page, 'listbox_tcpconnections')).some((e) => e.includes('Zulauf')), 'the list');
    await waitfor(async () => (await text(page, 'div_connectinfo')).includes('Zulauf <Süd> & "West"'), 'the info');
    assert.equal(await page.evaluate(() => document.querySelectorAll('#div_connectinfo *').length), 0,
                 'the name is text, not markup');
  },

  async remote(browser) {
    const sim = await startsim();
    const datadir = mkdtemp();
    writeFileSync(join(datadir, 'settings.xml'),
                  '<?xml version="1.0" encoding="UTF-8" ?>\r\n<settings>\r\n  <webpass>geheim1</webpass>\r\n</settings>\r\n');
    const app = await startapp(sim, datadir);
    // A client on another address: a forwarder that connects from 127.0.0.2.
    const target = new URL(app.url);
    const forwarder = net.createServer((c) => {
      const up = net.connect({ host: '127.0.0.1', port: Number(target.port), localAddress: '127.0.0.2' });
      c.pipe(up); up.pipe(c);
      c.on('error', () => up.destroy()); up.on('error', () => c.destroy());
    });
    await new Promise((r) => forwarder.listen(0, '127.0.0.1', r));
    try {
      const page = await browser.newPage();
      await page.goto('http://127.0.0.1:' + forwarder.address().port + '/index.cgi?language=de');
      await waitfor(() => visible(page, 'lineinput_webpassword'), 'the login page');
      assert.equal(await page.evaluate(() => document.getElementById('button_connectusb')), null);
      await waitfor(async () => !(await visible(page, 'button_menu_toolsoffline')) && !(await visible(page, 'button_menu_help')),
                    'a login page that offers nothing else');
      assert.equal((await status(page)).trim(), '', 'no messages before the login');
      await shot(page, 'login_remote');
      await page.fill('#lineinput_webpassword', 'falsch');
      await page.dispatchEvent('#lineinput_webpassword', 'keyup');
      await sleep(300);
      await page.click('#button_weblogin');
      await waitfor(async () => (await page.inputValue('#lineinput_webpassword')) === '', 'the emptied password');
      assert.equal(await visible(page, 'button_menu_memory'), false);
      await page.fill('#lineinput_webpassword', 'geheim1');
      await page.dispatchEvent('#lineinput_webpassword', 'keyup');
      await sleep(300);
      await page.click('#button_weblogin');
      await waitfor(() => visible(page, 'button_menu_memory'), 'the connected menus');
      assert.equal(await visible(page, 'button_menu_home'), false);
      assert.equal(await visible(page, 'button_menu_emailsettings'), true);
      await waitfor(async () => (await status(page)).includes('start'), 'the messages after the login');
    } finally {
      forwarder.close();
    }
  },

  async language(browser) {
    const app = await startapp(null);
    const page = await openhome(browser, app.url, '');
    await waitfor(async () => (await text(page, 'div_body')).includes('Saved data'), 'the English page');
    await waitfor(() => visible(page, 'listbox_offlinedevices'), 'the English home page');
    const english = await page.evaluate(() => document.body.innerText);
    for (const german of ['Verbindung', 'Gespeicherte', 'Löschen', 'Meldungen', 'Probenehmer', 'verbinden', 'Passwort'])
      assert.ok(!english.includes(german), 'German text on the English page: ' + german);
    assert.doesNotMatch(english, /[äöüÄÖÜß]/, 'German letters on the English page');
    await shot(page, 'home_unconnected_en');
    await page.click('#button_lang_de');
    await waitfor(async () => (await text(page, 'div_body')).includes('Gespeicherte Daten'), 'the German page');
    await page.click('#button_lang_en');
    await waitfor(async () => (await text(page, 'div_body')).includes('Saved data'), 'English again');
  },
};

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

// Browser tests of the home page and the connection workflow: Debian's Chromium driven by
// playwright-core against the real program and a simulated sampler (samplersim) over a
// pseudo-terminal (USB) and TCP.
//
//   node home_test.mjs <veltconnect> <samplersim> <screenshot folder> <test name>
import { spawn, execSync } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import net from 'node:net';
import assert from 'node:assert/strict';

import {
  chromium, setup, sleep, waitfor, startchild, children, folders, stopall, startsim, mkdtemp, startapp,
  visible, text, status, entries, press, openhome, connectedstate, backhome, unconnected, usbconnect,
  tcpconnect, shot, answered, clickuntil, clickidle, keyup,
  run,
} from './harness.mjs';

const [appbin, simbin, shots, testname] = process.argv.slice(2);
setup([appbin, simbin, shots]);

// A client on another address: a forwarder on 127.0.0.1 that connects to the program from 127.0.0.2.
async function remoteforwarder(appurl) {
  const target = new URL(appurl);
  const server = net.createServer((c) => {
    const up = net.connect({ host: '127.0.0.1', port: Number(target.port), localAddress: '127.0.0.2' });
    c.pipe(up); up.pipe(c);
    c.on('error', () => up.destroy()); up.on('error', () => c.destroy());
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { url: 'http://127.0.0.1:' + server.address().port, close: () => server.close() };
}

// A loopback port that nothing listens on (taken and given back).
async function freeport() {
  const server = net.createServer();
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const { port } = server.address();
  await new Promise((r) => server.close(r));
  return port;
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
    assert.match(await text(page, 'div_connectionstatus'), new RegExp('USB-Verbindung\\s*' + sim.named));
    await waitfor(async () => (await page.getAttribute('#image_minidisplayimg', 'src') || '').length > 100, 'the mini display');
    assert.equal(await visible(page, 'button_menu_batchexport'), false);
    await backhome(page);
    const info = await text(page, 'div_connectinfo');
    assert.match(info, new RegExp('Verbunden mit ' + sim.named + ' "Klaeranlage Nord"'));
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
    // The cancel button shows through the timer, possibly before the connect click is answered
    // on a loaded machine; a click then would be dropped as busy and the connect run to its end.
    await clickuntil(page, '#button_cancelconnection',
                     async () => (await status(page)).includes('abgebrochen'), 'the cancel message');
    await unconnected(page);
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
    // The program lists the device under its named serial, as over USB.
    const want = sim.named + ' "Klaeranlage Nord": ' + sim.tcp;
    assert.deepEqual(await entries(page, 'listbox_tcpconnections'), [want]);
    assert.match((await entries(page, 'listbox_offlinedevices'))[0], new RegExp('^' + sim.named + ' '));
    const stored = readFileSync(join(app.datadir, 'connections'), 'utf8');
    assert.ok(stored.includes(sim.tcp) && !stored.includes('sampler'), 'the password is stored protected');
    await page.click('#button_disconnect');
    await unconnected(page);
    await page.dblclick('#listbox_tcpconnections option >> nth=0');
    await connectedstate(page);
    await backhome(page);
    await page.click('#button_disconnect');
    await unconnected(page);
    await answered(page);
    await page.click('#button_deletetcp');  // without the confirmation: refused, and said why
    await answered(page, 'the answer to the unconfirmed delete');
    assert.deepEqual(await entries(page, 'listbox_tcpconnections'), [want]);
    await waitfor(async () => (await status(page)).includes('Nicht vergessen: erst „Vergessen bestätigen“ ankreuzen.'), 'the reason');
    await page.check('#checkbox_deletetcpsure');
    await answered(page, 'the answer to the confirmation');
    await page.click('#button_deletetcp');
    await waitfor(async () => (await entries(page, 'listbox_tcpconnections')).length === 0, 'the entry to go');
    assert.ok(!readFileSync(join(app.datadir, 'connections'), 'utf8').includes(sim.tcp));
    // A wrong password ends in the failed state with a message that names it, at once; the
    // known connection says so too.
    await tcpconnect(page, sim.tcp, 'admin', 'wrong');
    await unconnected(page);
    await waitfor(async () => (await status(page)).includes('Anmeldung abgelehnt: Benutzer oder Passwort falsch.'), 'the refusal');
    assert.doesNotMatch(await status(page), /Fehler TCP-Verbindung/);
    await waitfor(async () => (await entries(page, 'listbox_tcpconnections')).includes(sim.tcp + ' - Anmeldung abgelehnt'),
                  'the refusal in the known connections');
    await shot(page, 'home_login_refused');
    // Nothing at the address: refused, and said so (in English too).
    await page.click('#button_lang_en');
    await waitfor(async () => (await text(page, 'div_body')).includes('Saved data'), 'the English page');
    const closed = sim.tcphost + ':' + (await freeport());
    // Enter in the password field connects, as the button does.
    await page.fill('#lineinput_tcpurl', closed);
    await page.fill('#lineinput_tcpuser', 'admin');
    await keyup(page, 'lineinput_tcpurl');
    await keyup(page, 'lineinput_tcpuser');
    await page.click('#lineinput_tcppass');
    await page.keyboard.type('sampler');
    await page.keyboard.press('Enter');
    await unconnected(page);
    await waitfor(async () => (await status(page)).includes('No connection to ' + closed + ': unknown address, connection refused or no answer.'),
                  'the refusal of the address');
    await waitfor(async () => (await entries(page, 'listbox_tcpconnections')).includes(closed + ' - no answer'), 'no answer in the list');
    await shot(page, 'home_login_unreachable_en');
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
    // The header forgets the device, and its plug is grey.
    await waitfor(async () => (await text(page, 'div_connectionstatus')).trim() === '', 'the header without the device');
    assert.match(await page.getAttribute('#image_imgconnectstatus', 'src'), /Disconnect\.png/);
    const list = await entries(page, 'listbox_offlinedevices');
    assert.equal(list.length, 1);
    assert.match(list[0], new RegExp('^' + sim.named + ' "Klaeranlage Nord" aktualisiert: \\d'));
    await page.click('#button_openofflinedevice');
    await waitfor(async () => (await text(page, 'div_connectionstatus')).includes('Offline-Verbindung'), 'the offline state');
    assert.equal(await visible(page, 'button_menu_memory'), true);
    assert.equal(await visible(page, 'button_menu_panel'), false);
    // Saved data are no connection: no green plug, and nothing is offered for the device.
    assert.match(await page.getAttribute('#image_imgconnectstatus', 'src'), /Disconnect\.png/);
    await clickidle(page, '#button_menu_program');
    await waitfor(async () => (await text(page, 'div_programminginfo')).includes('Programm 1'), 'the program page');
    assert.equal(await visible(page, 'button_prgupload'), false);
    assert.equal(await visible(page, 'button_prgrefresh'), false);
    assert.equal(await visible(page, 'button_prgsave'), true);
    await shot(page, 'program_offline');
    await press(page, 'prgupload');  // the event anyway (an old page): refused, with the reason
    await waitfor(async () => (await status(page)).includes('Nicht gesendet: kein Probenehmer verbunden'), 'the refusal');
    assert.doesNotMatch(await status(page), /Error 10|Fehler 10/);
    await backhome(page);
    assert.match(await text(page, 'div_connectinfo'), new RegExp('Offline verbunden mit ' + sim.named));
    await page.click('#button_disconnect');
    await unconnected(page);
    const folder = join(app.datadir, 'dev_' + sim.named);
    assert.ok(existsSync(folder));
    await answered(page);
    await page.click('#button_deleteoffline');  // not confirmed: refused, and said why
    await answered(page, 'the answer to the unconfirmed delete');
    assert.ok(existsSync(folder));
    await waitfor(async () => (await status(page)).includes('Nicht gelöscht: erst „Löschen bestätigen“ ankreuzen.'), 'the reason');
    await page.check('#checkbox_deleteofflinesure');
    await answered(page, 'the answer to the confirmation');
    await page.click('#button_deleteoffline');
    await waitfor(async () => (await entries(page, 'listbox_offlinedevices')).length === 0, 'the list to be refilled');
    assert.ok(!existsSync(folder));
    await waitfor(async () => (await status(page)).includes('Lösche Gerät ' + sim.named), 'the delete message');
  },

  async rename(browser) {
    const sim = await startsim();
    const app = await startapp(null);
    const page = await openhome(browser, app.url);
    await tcpconnect(page, sim.tcp, 'admin', 'sampler');
    await connectedstate(page);
    await backhome(page);
    await page.fill('#lineinput_devicename', 'Zulauf <Süd> & "West"');
    await keyup(page, 'lineinput_devicename');
    await clickidle(page, '#button_devicenameok');
    const file = join(app.datadir, 'dev_' + sim.named, 'devname.txt');
    await waitfor(() => existsSync(file) && readFileSync(file, 'utf8').includes('Zulauf <Süd> & "West"'), 'devname.txt');
    await waitfor(async () => (await text(page, 'div_connectionstatus')).includes('Zulauf <Süd> & "West"'), 'the status');
    await waitfor(async () => (await entries(page, 'listbox_tcpconnections')).some((e) => e.includes('Zulauf')), 'the list');
    await waitfor(async () => (await text(page, 'div_connectinfo')).includes('Zulauf <Süd> & "West"'), 'the info');
    assert.equal(await page.evaluate(() => document.querySelectorAll('#div_connectinfo *').length), 0,
                 'the name is text, not markup');
  },

  async remote(browser) {
    // The password hash made by the README's own recipe (Debian's argon2 tool).
    const readme = readFileSync(new URL('../../../README.md', import.meta.url), 'utf8');
    const recipe = readme.split('\n').find((l) => l.includes('| argon2 ') && l.includes('printf')).trim();
    const hash = execSync(recipe, { shell: '/bin/sh' }).toString().trim();
    assert.match(hash, /^\$argon2id\$v=19\$m=65536,t=3,p=1\$/);
    const sim = await startsim();
    const datadir = mkdtemp();
    writeFileSync(join(datadir, 'settings.xml'),
                  '<?xml version="1.0" encoding="UTF-8" ?>\r\n<settings>\r\n  <webpass>' + hash + '</webpass>\r\n</settings>\r\n');
    const app = await startapp(sim, datadir);
    const forwarder = await remoteforwarder(app.url);
    try {
      const page = await browser.newPage();
      await page.goto(forwarder.url + '/index.cgi?language=de');
      await waitfor(() => visible(page, 'lineinput_webpassword'), 'the login page');
      assert.equal(await page.evaluate(() => document.getElementById('button_connectusb')), null);
      await waitfor(async () => !(await visible(page, 'button_menu_toolsoffline')) && !(await visible(page, 'button_menu_help')) &&
                                !(await visible(page, 'button_menu_fleet')),
                    'a login page that offers nothing else');
      assert.equal((await status(page)).trim(), '', 'no messages before the login');
      assert.equal((await text(page, 'div_loginmessage')).trim(), '');
      await shot(page, 'login_remote');
      const login = async (password) => {
        await page.fill('#lineinput_webpassword', password);
        await keyup(page, 'lineinput_webpassword');
        await clickidle(page, '#button_weblogin');
      };
      await login('falsch');
      await waitfor(async () => (await text(page, 'div_loginmessage')).includes('Falsches Passwort.'), 'the wrong-password message');
      assert.equal(await page.inputValue('#lineinput_webpassword'), '');
      assert.equal(await visible(page, 'button_menu_memory'), false);
      await shot(page, 'login_wrong');
      // Each failure doubles the wait before the next try is checked: soon the page says so.
      const waiting = /Zu viele Fehlversuche. Nächster Versuch in \d+ s\./;
      // Each try waits for the answer to the one before: the page drops a click while it is busy.
      for (let i = 0; i < 6 && !waiting.test(await text(page, 'div_loginmessage')); ++i) {
        await answered(page, 'the answer to the last try');
        await login('falsch');
        await answered(page, 'the answer to this try');
        await waitfor(async () => /Falsches Passwort|Zu viele/.test(await text(page, 'div_loginmessage')), 'an answer');
      }
      assert.match(await text(page, 'div_loginmessage'), waiting);
      await shot(page, 'login_wait');
      await waitfor(async () => {
        if (await visible(page, 'button_menu_memory')) return true;
        if (!(await text(page, 'div_loginmessage')).includes('Passwort wird geprüft')) await login('the password');
        return false;
      }, 'the connected menus', 20000);
      assert.equal(await visible(page, 'button_menu_home'), false);
      assert.equal(await visible(page, 'button_menu_emailsettings'), true);
      // A gateway's remote user starts on the overview of its samplers.
      await waitfor(() => visible(page, 'div_fleettable'), 'the fleet page after the login');
      await waitfor(async () => (await status(page)).includes('start'), 'the messages after the login');

      // The English login page of another session says the same in English.
      const en = await browser.newPage();
      await en.goto(forwarder.url + '/index.cgi?language=en');
      await waitfor(() => visible(en, 'lineinput_webpassword'), 'the English login page');
      await en.fill('#lineinput_webpassword', 'wrong');
      await keyup(en, 'lineinput_webpassword');
      await clickidle(en, '#button_weblogin');
      await waitfor(async () => (await text(en, 'div_loginmessage')).includes('Wrong password.'), 'the English message');
      assert.doesNotMatch(await en.evaluate(() => document.body.innerText), /Passwort|[äöüß]/);
      await shot(en, 'login_wrong_en');
    } finally {
      forwarder.close();
    }
  },

  async remoteoff(browser) {
    const app = await startapp(null);
    const forwarder = await remoteforwarder(app.url);
    try {
      for (const [language, title, how] of [['de', 'Fernzugriff ist ausgeschaltet', 'als webpass in die Datei settings.xml'],
                                            ['en', 'Remote access is off', 'as webpass in the file settings.xml']]) {
        const page = await browser.newPage();
        await page.goto(forwarder.url + '/index.cgi?language=' + language);
        await waitfor(async () => (await page.evaluate(() => document.body.innerText)).includes(title), 'the off page');
        const shown = await page.evaluate(() => document.body.innerText);
        assert.ok(shown.includes(how), shown);
        assert.equal(await visible(page, 'lineinput_webpassword'), false, 'no password field without a password');
        assert.equal(await visible(page, 'button_weblogin'), false);
        await shot(page, 'login_off' + (language === 'en' ? '_en' : ''));
      }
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

await run(tests);

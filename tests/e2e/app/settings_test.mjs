// Browser tests of the device settings, tools and control panel pages against the program and
// samplersim: its FTP folder receives the configuration files, its registers are read back
// through a console session of the test's own.
//
//   node settings_test.mjs <veltconnect> <samplersim> <screenshot folder> <test name>
import { existsSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { execFileSync } from 'node:child_process';
import assert from 'node:assert/strict';
import {
  sleep, waitfor, mkdtemp, startsim, startapp, openhome, connectedstate, backhome, unconnected, usbconnect,
  tcpconnect, shot, visible, text, status, simconsole, typein, run, answered, clickidle,
} from './harness.mjs';

// The program with its FTP port set to the simulator's.
async function startwithftp(sim, env = {}) {
  const datadir = mkdtemp();
  writeFileSync(join(datadir, 'settings.xml'), '<?xml version="1.0" encoding="UTF-8" ?>\r\n<settings>\r\n  <ftpport>' +
                sim.ftpport + '</ftpport>\r\n  <servicepassreboot>0815</servicepassreboot>\r\n</settings>\r\n');
  return startapp(sim, datadir, env);
}

// Connected over TCP, with the configuration files fetched, on the page of that menu.
async function tcppage(browser, menu, simargs = []) {
  const sim = await startsim(['--ftp', '127.0.0.1:0', '--days', '3', ...simargs]);
  const app = await startwithftp(sim);
  const page = await openhome(browser, app.url);
  await tcpconnect(page, sim.tcp, sim.user, sim.password);
  await connectedstate(page);
  await waitfor(async () => (await status(page)).includes('mail_cfg.cfg ok'), 'the configuration files', 60000);
  if (menu) await openmenu(page, menu);
  return { sim, app, page };
}

async function openmenu(page, menu) {
  await clickidle(page, '#button_menu_' + menu);
  await waitfor(() => page.evaluate((m) => document.getElementById('page_' + m) !== null ||
                                          document.body.innerHTML.includes('page_' + m), menu), 'the page ' + menu);
}

const value = (page, id) => page.inputValue('#' + id);
const ftpfile = (sim, name) => (existsSync(join(sim.ftproot, name)) ? readFileSync(join(sim.ftproot, name), 'latin1') : '');
const sentcount = async (page, name) => ((await status(page)).match(new RegExp('gesendet: ' + name.replace('.', '\\.'), 'g')) || []).length;

const tests = {
  // The program looks for the device's FTP server at the wrong port: the settings pages have no
  // device values, say so, and send nothing over the device's own.
  async notread(browser) {
    const sim = await startsim(['--ftp', '127.0.0.1:0', '--days', '3']);
    const app = await startapp(sim);  // no ftpport: port 21, where nothing answers
    const page = await openhome(browser, app.url);
    await tcpconnect(page, sim.tcp, sim.user, sim.password);
    await connectedstate(page);
    await waitfor(async () => (await status(page)).includes('Fehler FTP-Verbindung'), 'the failed FTP read', 60000);
    const before = { ip: ftpfile(sim, 'ip_config.cfg'), mail: ftpfile(sim, 'mail_cfg.cfg') };

    await openmenu(page, 'tcpsettings');
    await waitfor(() => visible(page, 'span_tcp_notread'), 'the notice on the network page');
    assert.match(await text(page, 'span_tcp_notread'), /ip_config\.cfg kam nicht per FTP vom Gerät/);
    assert.equal(await value(page, 'lineinput_tcp_ip'), '', 'no made-up address');
    assert.equal(await page.isChecked('#checkbox_tcp_dhcp'), false);
    await shot(page, 'settings_tcp_notread');
    await typein(page, 'lineinput_tcp_ip', '10.0.0.9');
    for (const id of ['lineinput_tcp_sub', 'lineinput_tcp_gw', 'lineinput_tcp_dns']) await typein(page, id, '10.0.0.1');
    await clickidle(page, '#button_tcp_ok');
    await waitfor(async () => (await status(page)).includes('Nicht gesendet: die Netzwerkeinstellungen des Probenehmers sind nicht gelesen'),
                  'the refusal on the network page');

    await openmenu(page, 'emailsettings');
    await waitfor(() => visible(page, 'span_mail_notread'), 'the notice on the mail page');
    assert.equal(await value(page, 'lineinput_mailserver'), '');
    await clickidle(page, '#button_mailsend');
    await waitfor(async () => (await status(page)).includes('Nicht gesendet: die E-Mail-Einstellungen des Probenehmers sind nicht gelesen'),
                  'the refusal on the mail page');
    await clickidle(page, '#button_lang_en');
    await waitfor(async () => (await text(page, 'div_body')).includes('Saved data') || (await text(page, 'div_body')).includes('e-mail settings were not read'),
                  'the English page');
    await openmenu(page, 'emailsettings');
    await waitfor(async () => (await text(page, 'span_mail_notread')).includes("The sampler's e-mail settings were not read"), 'the English notice');
    await shot(page, 'settings_email_notread_en');
    await sleep(1000);
    assert.equal(ftpfile(sim, 'ip_config.cfg'), before.ip, 'the device keeps its network settings');
    assert.equal(ftpfile(sim, 'mail_cfg.cfg'), before.mail, 'the device keeps its mail settings');
    assert.doesNotMatch(await status(page), /sent: (ip_config|mail_cfg)/);
  },

  async tcpsettings(browser) {
    const { sim, page } = await tcppage(browser, 'tcpsettings');
    // The simulator starts with DHCP on: the inputs hidden, the assigned address shown.
    await waitfor(() => page.isChecked('#checkbox_tcp_dhcp'), 'the DHCP box');
    assert.equal(await visible(page, 'lineinput_tcp_ip'), false);
    assert.match(await text(page, 'div_tcp_currentip'), /Zugewiesene IP: \d+\.\d+\.\d+\.\d+/);
    assert.equal(await value(page, 'lineinput_tcp_ip'), '192.168.1.57');
    await shot(page, 'settings_tcp_dhcp');
    await clickidle(page, '#checkbox_tcp_dhcp');
    await waitfor(() => visible(page, 'lineinput_tcp_ip'), 'the address inputs');
    await waitfor(async () => (await text(page, 'div_tcp_currentip')).trim() === '', 'no assigned address');

    const before = ftpfile(sim, 'ip_config.cfg');
    for (const bad of ['300.1.1.1', 'a.b.c.d', '1.2.3']) {
      await typein(page, 'lineinput_tcp_gw', bad);
      await clickidle(page, '#button_tcp_ok');
      await waitfor(async () => (await status(page)).includes('Standardgateway "' + bad + '"'), 'the refusal of ' + bad);
    }
    await sleep(1000);
    assert.equal(ftpfile(sim, 'ip_config.cfg'), before, 'nothing was sent');
    assert.equal(await sentcount(page, 'ip_config.cfg'), 0);
    await shot(page, 'settings_tcp_refused');

    await typein(page, 'lineinput_tcp_ip', '10.1.20.7');
    await typein(page, 'lineinput_tcp_sub', '255.255.0.0');
    await typein(page, 'lineinput_tcp_gw', ' 10.1.0.254 ');
    await typein(page, 'lineinput_tcp_dns', '9.9.9.9');
    await clickidle(page, '#button_tcp_ok');
    const want = 'IP-Adresse: 010.001.020.007\r\nSubnetmaske: 255.255.000.000\r\nStandardgateway: 010.001.000.254\r\n' +
                 'DNS-Server: 009.009.009.009\r\nDHCP: aus\r\n';
    await waitfor(() => ftpfile(sim, 'ip_config.cfg') === want, 'ip_config.cfg on the device', 30000)
      .catch((e) => { console.error(JSON.stringify(ftpfile(sim, 'ip_config.cfg'))); throw e; });
    await waitfor(async () => (await sentcount(page, 'ip_config.cfg')) === 1, 'the sent message');
    // Shown again from the device data.
    await openmenu(page, 'memory');
    await openmenu(page, 'tcpsettings');
    await waitfor(async () => (await value(page, 'lineinput_tcp_gw')) === '10.1.0.254', 'the stored gateway');
    assert.equal(await page.isChecked('#checkbox_tcp_dhcp'), false);
    await shot(page, 'settings_tcp');
  },

  async email(browser) {
    const { sim, app, page } = await tcppage(browser, 'emailsettings');
    await waitfor(async () => (await value(page, 'lineinput_mailserver')) === 'mail.example.org', 'the mail server');
    assert.equal(await value(page, 'lineinput_mailpassword'), '', 'the password is never shown');
    assert.equal(await value(page, 'lineinput_mailrec1'), 'labor@example.org');
    // The simulator notifies errors 1, 7 and 16.
    for (const [n, on] of [[1, true], [7, true], [16, true], [2, false], [29, false]])
      assert.equal(await page.isChecked('#checkbox_mailerror' + String(n).padStart(2, '0')), on, 'error ' + n);
    assert.equal(await page.$('#checkbox_mailerror00'), null);
    await shot(page, 'settings_email');

    await typein(page, 'lineinput_mailserver', 'smtp.werk.example');
    await typein(page, 'lineinput_mailsubject', 'Zulauf & Alarm #3');
    await typein(page, 'lineinput_mailcc1', 'leitwarte@werk.example');
    await clickidle(page, '#checkbox_mailerror07');  // off
    await clickidle(page, '#checkbox_mailerror02');  // on
    await clickidle(page, '#checkbox_mailerror29');  // on
    await clickidle(page, '#button_mailsend');
    const want = (pass) => 'mail_serv: smtp.werk.example\r\nmail_user: sampler\r\nmail_pass: ' + pass + '\r\n' +
      'mail_to: labor@example.org\r\nmail_cc: leitwarte@werk.example\r\nmail_from: sk4@example.org\r\n' +
      'mail_subj: Zulauf & Alarm #3\r\nmail_msg: Testnachricht\r\n';
    // An empty password input keeps the stored password ("geheim").
    await waitfor(() => ftpfile(sim, 'mail_cfg.cfg') === want('Z2VoZWlt'), 'mail_cfg.cfg on the device', 30000)
      .catch((e) => { console.error(JSON.stringify(ftpfile(sim, 'mail_cfg.cfg'))); throw e; });
    // The copy the page wrote holds the mail password: the owner's only.
    const devfolder = readdirSync(app.datadir).find((n) => n.startsWith('dev_'));
    assert.equal(statSync(join(app.datadir, devfolder, 'mail_cfg.cfg')).mode & 0o777, 0o600);
    const con = await simconsole(sim);
    const expected = Array.from({ length: 30 }, (_, n) => [1, 2, 16, 29].includes(n));
    await waitfor(async () => (await con.readregs(6270, 30)).every((r, n) => ((r & 32) !== 0) === expected[n]),
                  'the flag registers');
    con.close();

    await typein(page, 'lineinput_mailpassword', 'Neu:Pass&1');
    await clickidle(page, '#button_mailsend');
    await waitfor(() => ftpfile(sim, 'mail_cfg.cfg') === want(Buffer.from('Neu:Pass&1').toString('base64')),
                  'the new password', 30000);
  },

  async account(browser) {
    const { sim, page } = await tcppage(browser, 'userpass');
    await waitfor(async () => (await value(page, 'lineinput_newusername')) === sim.user, 'the current user');
    assert.equal(await value(page, 'lineinput_newpassword'), '');
    await shot(page, 'settings_userpass');
    await typein(page, 'lineinput_newusername', 'u'.repeat(21));
    await clickidle(page, '#button_changeuser');
    await waitfor(async () => (await status(page)).includes('Benutzerdaten ungültig: Benutzer und Passwort haben je 2 bis 20 Zeichen.'),
                  'the refusal with the rule');
    await typein(page, 'lineinput_newusername', sim.user);
    await clickidle(page, '#button_changeuser');
    await waitfor(async () => (await status(page)).includes('Benutzerdaten nicht geändert.'), 'nothing to change');

    await typein(page, 'lineinput_newusername', 'klaerwerk');
    await typein(page, 'lineinput_newpassword', 'Zulauf,7&x');
    await clickidle(page, '#button_changeuser');
    await waitfor(async () => (await status(page)).includes('Benutzerdaten geändert.'), 'the change', 60000);
    await sleep(1500);  // the simulator's FTP server restarts with the new account
    // The new account logs in, the old one no longer does.
    const con = await simconsole(sim, 'klaerwerk', 'Zulauf,7&x');
    con.close();
    await assert.rejects(simconsole(sim, sim.user, sim.password));
    // The known connection now holds the new account: it connects again.
    await backhome(page);
    await clickidle(page, '#button_disconnect');
    await unconnected(page);
    await page.dblclick('#listbox_tcpconnections option >> nth=0');
    await connectedstate(page);
  },

  async clock(browser) {
    const { sim, page } = await tcppage(browser, 'toolstcp');
    const con = await simconsole(sim);
    await con.writeregs(127, [1, 2, 2003, 4, 5, 6, 1]);  // the device clock far off
    assert.equal((await con.readregs(127, 3))[2], 2003);
    await shot(page, 'tools_tcp');
    await clickidle(page, '#button_toolstcp_setclock');
    const pcnear = async () => {
      const [d, mo, y, h, mi, s] = await con.readregs(127, 6);
      const device = new Date(y, mo - 1, d, h, mi, s).getTime();
      return Math.abs(device - Date.now()) <= 2000;
    };
    await waitfor(pcnear, 'the device clock at the PC time', 30000);
    con.close();
    // The button was disabled by the press; choosing the menu enables it again.
    await waitfor(() => page.isDisabled('#button_toolstcp_setclock'), 'the disabled button');
    await openmenu(page, 'memory');
    await openmenu(page, 'toolstcp');
    await waitfor(() => page.isEnabled('#button_toolstcp_setclock'), 'the button enabled again');
  },

  async clockusb(browser) {
    const sim = await startsim();
    const app = await startapp(sim);
    const page = await openhome(browser, app.url);
    await usbconnect(page);
    await openmenu(page, 'toolsusb');
    const con = await simconsole(sim);
    await con.writeregs(127, [1, 2, 2003, 4, 5, 6, 1]);
    await shot(page, 'tools_usb');
    await clickidle(page, '#button_toolsusb_setclock');
    await waitfor(async () => {
      const [d, mo, y, h, mi, s] = await con.readregs(127, 6);
      return Math.abs(new Date(y, mo - 1, d, h, mi, s).getTime() - Date.now()) <= 2000;
    }, 'the device clock at the PC time', 30000);
    con.close();
  },

  async reboot(browser) {
    const wire = join(mkdtemp(), 'wire.txt');
    const { sim, page } = await tcppage(browser, 'panel', ['--reboot-ms', '3000', '--wire-log', wire]);
    // The panel keeps the display read going, so the program meets the restart at once.
    await waitfor(async () => ((await page.getAttribute('#image_panel', 'src')) || '').length > 100, 'the display');
    await openmenu(page, 'toolstcp');
    await clickidle(page, '#button_toolstcp_reboot');
    // The simulator restarts: its console refuses, then takes logins again.
    await waitfor(() => simconsole(sim).then((c) => { c.close(); return false; }, () => true), 'the restart', 30000)
      .catch((e) => { console.error(readFileSync(wire, 'utf8').split('\n').filter((l) => !/login|connected|Zant|con >/.test(l)).slice(-40).join('\n')); throw e; });
    await waitfor(() => simconsole(sim).then((c) => { c.close(); return true; }, () => false), 'the device back', 30000);
    await waitfor(async () => (await status(page)).includes('Fehler, erneut verbinden'), 'the disconnect on the page', 30000);
  },

  async panel(browser) {
    const { sim, page, wire } = await panelpage(browser);
    const first = await displaysrc(page);
    await shot(page, 'panel');
    // ENTER opens the device menu: the picture changes.
    await page.click('#imgbutton_keyboard', { position: { x: 350, y: 207 } });
    await waitfor(async () => (await keycodes(wire)).includes(10), 'the ENTER key at the device');
    await waitfor(async () => (await displaysrc(page)) !== first, 'the display after ENTER');
    const menu = await displaysrc(page);
    await page.click('#imgbutton_keyboard', { position: { x: 300, y: 150 } });
    await waitfor(async () => (await keycodes(wire)).at(-1) === 68, 'the down key at the device');
    await waitfor(async () => (await displaysrc(page)) !== menu, 'the display moved down its menu');
    await shot(page, 'panel_menu');
    // Between the keys nothing is sent.
    const sent = (await keycodes(wire)).length;
    for (const [x, y] of [[210, 100], [300, 100], [70, 60], [10, 10], [390, 240]])
      await page.click('#imgbutton_keyboard', { position: { x, y } });
    await sleep(1500);
    assert.equal((await keycodes(wire)).length, sent, 'a click outside every key sends nothing');
  },

  async panelkeys(browser) {
    const { page, wire } = await panelpage(browser);
    const want = [];
    for (const [key, code] of [['Enter', 10], ['ArrowDown', 68], ['ArrowUp', 66], ['ArrowLeft', 65], ['ArrowRight', 67],
                               ['7', 55], ['0', 48], ['Escape', 27], ['a', null]]) {
      await page.keyboard.press(key);
      if (code !== null) {
        want.push(code);
        await waitfor(async () => (await keycodes(wire)).length === want.length, 'the key ' + key);
      }
    }
    await sleep(1000);
    assert.deepEqual(await keycodes(wire), want);
  },

  async panelinput(browser) {
    // Typing a screenshot name: nothing of it reaches the device, not even the space bar with
    // its box ticked; once the field has lost the focus, keys work again.
    const desktop = join(mkdtemp(), 'Schreibtisch');
    const { page, wire } = await panelpage(browser, { XDG_DESKTOP_DIR: desktop });
    const folder = join(desktop, 'pndisplay');
    await clickidle(page, '#checkbox_screenshotenabled');
    await waitfor(() => visible(page, 'span_screenshotenabledsp'), 'the space bar hint');
    await page.click('#lineinput_screenshotfn');
    await page.keyboard.type('shot 7');
    for (const key of ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Enter', 'Escape']) await page.keyboard.press(key);
    assert.equal(await value(page, 'lineinput_screenshotfn'), 'shot 7');
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('5');
    await waitfor(async () => (await keycodes(wire)).includes(53), 'the key 5 at the device');
    await page.keyboard.press('Space');
    await waitfor(() => existsSync(join(folder, 'shot 7_1.png')), 'the screenshot under the typed name');
    assert.deepEqual(await keycodes(wire), [53], 'only the key pressed outside the field');
    assert.deepEqual(readdirSync(folder), ['shot 7_1.png'], 'no screenshot while typing');
  },

  async screenshots(browser) {
    const desktop = join(mkdtemp(), 'Schreibtisch');
    const { page } = await panelpage(browser, { XDG_DESKTOP_DIR: desktop });
    const folder = join(desktop, 'pndisplay');
    const saved = async (name, n) => {
      await waitfor(() => existsSync(join(folder, name)), name);
      await waitfor(async () => ((await status(page)).match(/gespeichert/g) || []).length === n, 'the message for ' + name);
    };
    await clickidle(page, '#button_screenshot');
    await saved('display_1.png', 1);
    // The message says where the file went.
    assert.ok((await status(page)).includes(join(folder, 'display_1.png') + ' gespeichert '), await status(page));
    await clickidle(page, '#radio_screenshotsize_normal');
    await clickidle(page, '#button_screenshot');
    await saved('display_2.png', 2);
    await clickidle(page, '#radio_screenshotsize_big');
    await typein(page, 'lineinput_screenshotfn', '../x');
    await clickidle(page, '#button_screenshot');
    await saved('___x_1.png', 3);
    // The space bar takes one only while its box is ticked.
    await clickidle(page, '#radio_screenshotsize_small');
    await typein(page, 'lineinput_screenshotfn', '');
    await answered(page, 'the answer to the size choice');
    await page.keyboard.press('Space');
    await sleep(1000);
    assert.equal(existsSync(join(folder, 'display_3.png')), false);
    await clickidle(page, '#checkbox_screenshotenabled');
    await waitfor(() => visible(page, 'span_screenshotenabledsp'), 'the space bar hint');
    // Not on the box: a space there would also untick it.
    await page.evaluate(() => document.activeElement && document.activeElement.blur());
    await page.keyboard.press('Space');
    await saved('display_3.png', 4);
    assert.deepEqual(readdirSync(folder).sort(), ['___x_1.png', 'display_1.png', 'display_2.png', 'display_3.png']);
    assert.deepEqual(readdirSync(desktop), ['pndisplay'], 'nothing outside pndisplay');
    // Decoded by PIL: the sizes, the display's frame colour in the corner, and the display inside.
    const decoded = execFileSync('/usr/bin/python3', ['-c', [
      'import sys', 'from PIL import Image', 'for f in sys.argv[1:]:',
      '  im = Image.open(f).convert("RGB")',
      '  print("%dx%d" % im.size, "%02x%02x%02x" % im.getpixel((0, 0)), len(set(im.getdata())))'].join('\n'),
      ...['display_1.png', 'display_2.png', '___x_1.png', 'display_3.png'].map((f) => join(folder, f))]).toString();
    const rows = decoded.trim().split('\n').map((l) => l.split(' '));
    assert.deepEqual(rows.map((r) => r[0]), ['138x74', '276x148', '414x222', '138x74']);
    for (const r of rows) {
      assert.equal(r[1], '0000fe', 'the frame in the display colour');
      assert.equal(r[2], '2', 'lit and dark pixels of the display');
    }
    await shot(page, 'panel_screenshots');
  },
};

// Connected by USB (the display is read continuously), on the panel page, with a wire log of the
// simulator to see the keys arrive.
async function panelpage(browser, env = {}) {
  const wire = join(mkdtemp(), 'wire.txt');
  const sim = await startsim(['--wire-log', wire, '--days', '3']);
  const app = await startapp(sim, mkdtemp(), env);
  const page = await openhome(browser, app.url);
  await usbconnect(page);
  await openmenu(page, 'panel');
  await waitfor(async () => (await displaysrc(page)).length > 100, 'the display picture', 30000);
  return { sim, app, page, wire };
}

const displaysrc = (page) => page.getAttribute('#image_panel', 'src').then((s) => s || '');

// The key codes the device received: writes of the key block (registers 1201-1208).
async function keycodes(wire) {
  const log = existsSync(wire) ? readFileSync(wire, 'latin1') : '';
  return [...log.matchAll(/<= wrbin 1 2402 16 \d+ ([0-9a-fA-F]{32})/g)].map((m) => parseInt(m[1].substr(28, 2), 16));
}

await run(tests);

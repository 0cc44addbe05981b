// Browser tests of the firmware page: Debian's Chromium driven by playwright-core against the
// real program, a stand-in download tool first on its PATH, and a simulated sampler (samplersim)
// whose pseudo-terminal receives the firmware's text tables.
//
//   node firmware_test.mjs <veltconnect> <samplersim> <screenshot folder> <test name>
import { existsSync, readFileSync, writeFileSync, mkdirSync, chmodSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { setup as setupharness, waitfor, startchild, children, stopall, mkdtemp, visible, text, shot, run, clickidle } from './harness.mjs';

const [appbin, simbin, shots, testname] = process.argv.slice(2);
setupharness([appbin, simbin, shots]);

// Starts a child kept for the clean-up and resolves with its output once `ready` matches it.
async function started(bin, args, env, ready, what) {
  const c = startchild(bin, args, env, ready, what);
  children.push(c.child);
  return c.result;
}

// The stand-in tool: a listing that finds the device from its third call on (about 3 s after
// the start, as the update asks again once a second), and a download that reports progress
// and success. DFU_STANDIN=never: no device ever appears. The count is replaced whole: the
// update may stop a listing at any moment, and a loaded machine can stop it between the count's
// truncation and its write, which left an empty count.
function standin(dir) {
  const bin = join(dir, 'bin');
  mkdirSync(bin);
  const counter = join(dir, 'listings');
  writeFileSync(join(bin, 'dfu-util'), `#!/bin/sh
case " $* " in
  *' -l '*)
    N=$(cat '${counter}' 2>/dev/null || echo 0); N=$((N+1)); echo $N > '${counter}.new'; mv '${counter}.new' '${counter}'
    echo 'dfu-util 0.11'; echo
    if [ "$DFU_STANDIN" != never ] && [ $N -ge 3 ]; then
      echo 'Found DFU: [0483:df11] ver=2200, devnum=9, cfg=1, intf=0, path="1-4", alt=0, name="@Internal Flash  /0x08000000/04*016Kg", serial="3276"'
    fi ;;
  *' -D '*)
    echo 'Opening DFU capable USB device...'; sleep 1
    echo 'Download	[=============            ]  52%      65536 bytes'; sleep 1
    echo 'Download	[=========================] 100%     126000 bytes'
    echo 'File downloaded successfully'; echo 'Submitting leave request...' ;;
esac
`);
  chmodSync(join(bin, 'dfu-util'), 0o755);
  return bin;
}

// A firmware release in the user's Desktop folder, where the folder chooser starts.
function firmwarefolder(home) {
  const fw = join(home, 'Desktop', 'SK4_Firmware_3.13');
  mkdirSync(fw, { recursive: true });
  writeFileSync(join(fw, 'SK4_V313.dfu'), Buffer.concat([Buffer.from('DfuSe'), Buffer.alloc(126000, 7)]));
  writeFileSync(join(fw, 'menu10.txt'), '// Hauptmenue\r\nProbenahme //c\r\nParameter\r\n');
  writeFileSync(join(fw, 'lang_db_01.txt'), 'Deutsch\r\n');
  writeFileSync(join(fw, 'Startwerte.txt'), 'Intervall=15\r\n');
  return fw;
}

async function setup(env = {}) {
  const dir = mkdtemp();
  const bin = standin(dir);
  const home = join(dir, 'home');
  firmwarefolder(home);
  const simout = await started(simbin, ['--no-tcp', '--pty', join(dir, 'ttyACM0'), '--ftp', '127.0.0.1:0',
                                           '--ftp-root', join(dir, 'device'), '--reboot-ms', '500'],
                                  {}, /^ready$/m, 'samplersim');
  const pty = simout.match(/^pty (\S+)/m)[1];
  const datadir = join(dir, 'data');
  mkdirSync(datadir);
  writeFileSync(join(datadir, 'settings.xml'),
                '<?xml version="1.0" encoding="UTF-8" ?>\r\n<settings>\r\n  <servicepass2>4711</servicepass2>\r\n</settings>\r\n');
  const appout = await started(appbin, ['--no-window', '--datadir', datadir, '--port', '0'],
                                  { ...env, HOME: home, PATH: bin + ':' + process.env.PATH, VELTCONNECT_SERIAL_PORTS: pty },
                                  /home page: (http:\S+)/, 'veltconnect');
  return { dir, url: appout.match(/home page: (http:\S+)/)[1] };
}

const info = (page) => text(page, 'div_fupd_info');
const usable = (page) => page.evaluate(() => {
  const b = document.getElementById('button_fupd_go');
  return !b.disabled && getComputedStyle(b).display !== 'none';
});

async function openfirmwarepage(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(url + 'index.cgi?language=de');
  await waitfor(() => visible(page, 'button_menu_toolsoffline'), 'the menu');
  await clickidle(page, '#button_menu_toolsoffline');
  await waitfor(() => visible(page, 'listbox_internalused_fupdfolder_dirs'), 'the folder chooser');
  return page;
}

const dirs = (page) => page.evaluate(() => Array.from(
  document.getElementById('listbox_internalused_fupdfolder_dirs').options).map((o) => o.text));
const why = (page) => text(page, 'div_fupd_why');

// From the home folder, where the chooser starts, into Desktop and the release's folder.
async function choosefolder(page, fresh = true) {
  await waitfor(async () => (await dirs(page)).includes('Desktop'), 'the home folder in the chooser');
  if (fresh) await waitfor(async () => (await why(page)).includes('Noch kein Firmware-Ordner gewählt'), 'why there is no start button');
  await page.selectOption('#listbox_internalused_fupdfolder_dirs', { label: 'Desktop' });
  await waitfor(async () => (await dirs(page)).includes('SK4_Firmware_3.13'), 'the firmware folder in the chooser');
  assert.match(await why(page), /In diesem Ordner fehlt das Firmware-Abbild \(\*\.dfu\)\./);
  await page.selectOption('#listbox_internalused_fupdfolder_dirs', { label: 'SK4_Firmware_3.13' });
  await waitfor(async () => (await text(page, 'div_fupd_swinfo')).includes('SK4_V313.dfu'), 'the chosen image');
  await waitfor(() => visible(page, 'button_fupd_go'), 'the start button');
  assert.equal((await why(page)).trim(), '');
}

const tests = {
  // Places beyond the home folder, the reasons for a refused folder, and the start at the last one.
  async chooser(browser) {
    const app = await setup();
    const bad = join(app.dir, 'home', 'Kaputt');
    mkdirSync(bad);
    writeFileSync(join(bad, 'klein.dfu'), Buffer.concat([Buffer.from('DfuSe'), Buffer.alloc(500, 7)]));
    writeFileSync(join(bad, 'Startwerte.txt'), 'x\r\n');
    const page = await openfirmwarepage(browser, app.url);
    const places = await page.evaluate(() => Array.from(
      document.getElementById('listbox_internalused_fupdfolder_places').options).map((o) => o.text));
    assert.ok(places.includes('/') && places.some((p) => p.startsWith('Persönlicher Ordner (')), places.join(' | '));
    for (const top of ['/media', '/mnt', '/run/media']) if (existsSync(top)) assert.ok(places.includes(top), top);
    await shot(page, 'firmware_chooser');
    await page.selectOption('#listbox_internalused_fupdfolder_places', { label: '/' });
    await waitfor(async () => (await dirs(page)).includes('tmp'), 'the folders of /');
    await page.selectOption('#listbox_internalused_fupdfolder_places', { index: places.findIndex((p) => p.startsWith('Persönlicher')) });
    await waitfor(async () => (await dirs(page)).includes('Kaputt'), 'the home folder again');
    await page.selectOption('#listbox_internalused_fupdfolder_dirs', { label: 'Kaputt' });
    await waitfor(async () => (await why(page)).includes('klein.dfu ist zu klein für ein Firmware-Abbild: 505 Bytes'), 'why the image is refused');
    assert.equal(await visible(page, 'button_fupd_go'), false);
    await shot(page, 'firmware_refused');
    await clickidle(page, '#button_internalused_fupdfolder_up');
    await choosefolder(page, false);
    // A new page starts at the folder used last, its firmware chosen.
    const again = await openfirmwarepage(browser, app.url);
    await waitfor(async () => (await dirs(again)).length === 0 && (await text(again, 'div_internalused_fupdfolder_current')).endsWith('SK4_Firmware_3.13'),
                  'the last folder');
    await waitfor(() => visible(again, 'button_fupd_go'), 'the start button at once');
    await again.click('#button_lang_en');  // the page starts again, at home
    await waitfor(async () => (await again.evaluate(() => document.body.innerText)).includes('Saved data'), 'the English page');
    await clickidle(again, '#button_menu_toolsoffline');
    await waitfor(async () => (await again.evaluate(() => document.body.innerText)).includes('Update the controller'), 'the English tools');
    assert.ok((await again.evaluate(() => document.body.innerText)).includes('Places'));
    await shot(again, 'firmware_chooser_en');
  },

  async success(browser) {
    const app = await setup();
    const page = await openfirmwarepage(browser, app.url);
    await choosefolder(page);
    await shot(page, 'firmware_chosen');
    await clickidle(page, '#button_fupd_go');
    await waitfor(async () => (await info(page)).includes('Update gestartet'), 'the start info');
    // Leaving the page and coming back shows the update's current info line.
    await clickidle(page, '#button_menu_home');
    await waitfor(() => visible(page, 'listbox_offlinedevices'), 'the home page');
    await clickidle(page, '#button_menu_toolsoffline');
    await waitfor(async () => /Update gestartet|Gerät gefunden/.test(await info(page)), 'the info line again');
    assert.ok(!(await visible(page, 'button_fupd_go')), 'no start button while the update runs');
    await waitfor(async () => (await info(page)).includes('Gerät gefunden'), 'the device found', 60000);
    await waitfor(async () => (await text(page, 'div_fupdlog')).includes('Found DFU: [0483:df11]'), 'the found line in the log');
    await waitfor(async () => (await text(page, 'div_minilog')).includes('warte auf') ||
                              (await text(page, 'div_minilog')).includes('upload'), 'a countdown line');
    await shot(page, 'firmware_running');
    await waitfor(async () => (await info(page)).includes('Update erfolgreich.'), 'the end of the update', 120000);
    const log = await text(page, 'div_fupdlog');
    for (const want of ['Technische Details', 'dfu-util meldet: File downloaded successfully', '=> rec_menu 10',
                        '=> rec_menu 1', '=> rec_default', 'Update erfolgreich :-)'])
      assert.ok(log.includes(want), 'technical log lacks ' + want + ':\n' + log);
    const sys = join(app.dir, 'device', 'SYS');
    assert.equal(readFileSync(join(sys, 'menu10.txt'), 'latin1'), 'Probenahme \r\nParameter\r\n');
    assert.equal(readFileSync(join(sys, 'Startwerte.txt'), 'latin1'), 'Intervall=15\r\n');
    assert.ok(existsSync(join(app.dir, 'data', 'firmware.dfu')), 'the image copy');
    await shot(page, 'firmware_done');
    // Entering the page enabled the button again; it shows once the update is over.
    await waitfor(() => usable(page), 'the start button after the update', 20000);
  },

  async timeout(browser) {
    const app = await setup({ DFU_STANDIN: 'never', VELTCONNECT_TEST_UPDATE_DEADLINES: '6000,6000,60000' });
    const page = await openfirmwarepage(browser, app.url);
    await choosefolder(page);
    await clickidle(page, '#button_fupd_go');
    await waitfor(async () => (await info(page)).includes('Update gestartet'), 'the start info');
    await waitfor(async () => (await info(page)).includes('Timeout, abgebrochen.'), 'the timeout', 60000);
    assert.ok((await text(page, 'div_fupdlog')).includes('Timeout, Update abgebrochen.'));
    const listings = Number(readFileSync(join(app.dir, 'listings'), 'utf8'));
    assert.ok(listings >= 3, 'the device was looked for again: ' + listings + ' listings');
    await shot(page, 'firmware_timeout');
    // The clicked button can be used again ten seconds after the page last saw the update running.
    const ended = Date.now();
    await waitfor(() => usable(page), 'the start button back', 40000);
    assert.ok(Date.now() - ended >= 8000, 'the button came back after ' + (Date.now() - ended) + ' ms');
  },
};

await run(tests);

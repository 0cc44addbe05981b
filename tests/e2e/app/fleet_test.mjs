// Browser tests of the fleet page: Debian's Chromium driven by playwright-core against the
// program, whose collector reads simulated samplers (samplersim) on their schedules.
//
//   node fleet_test.mjs <veltconnect> <samplersim> <screenshot folder> <test name>
//
// collect: three simulators, one refusing the stored password; the page updates by itself,
//          sorts, collects now, pauses and resumes, and edits a schedule.
// many:    200 known samplers at 1280 x 900: every row there, no horizontal scroll, in both
//          languages.
import { writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import http from 'node:http';
import assert from 'node:assert/strict';

import {
  setup, sleep, waitfor, startchild, children, mkdtemp, startapp, visible, text, status, shot, answered,
  clickuntil, typein, run,
} from './harness.mjs';

const [appbin, simbin, shots] = process.argv.slice(2);
setup([appbin, simbin, shots]);

// Simulators each on an address of their own with the same console and FTP ports (the program
// has one FTP port setting); the third octet comes from the process id, so runs side by side
// do not meet.
const net3 = 100 + (process.pid % 150);
const consoleport = 2323, ftpport = 2121;

async function startsims(specs) {
  const sims = [];
  for (const [i, extra] of specs.entries()) {
    const host = `127.91.${net3}.${i + 1}`;
    const args = ['--tcp', `${host}:${consoleport}`, '--ftp', `${host}:${ftpport}`, '--serial', `SKE-${i + 1}`,
                  '--name', `Werk ${i + 1}`, '--seed', String(i + 1), ...extra];
    const s = startchild(simbin, args, {}, /^ready$/m, 'samplersim');
    children.push(s.child);
    await s.result;
    sims.push({ address: `${host}:${consoleport}`, serial: `SKE-${i + 1}` });
  }
  return sims;
}

// A data folder that knows the samplers (the password as an older version stored it, in clear),
// with their schedules and the settings.
function datafolder(connections, schedule, settings = '') {
  const dir = mkdtemp();
  writeFileSync(join(dir, 'connections'), connections.map((c) => `${c.address},admin,${c.password || 'sampler'},0,${c.serial || ''}\n`).join(''));
  writeFileSync(join(dir, 'schedules'), schedule);
  writeFileSync(join(dir, 'settings.xml'),
                '<?xml version="1.0" encoding="UTF-8" ?>\r\n<settings>\r\n  <ftpport>' + ftpport + '</ftpport>\r\n' + settings + '</settings>\r\n');
  return dir;
}

function metrics(url) {
  return new Promise((resolve, reject) => {
    http.get(url + 'metrics', (r) => {
      let body = '';
      r.on('data', (d) => { body += d; });
      r.on('end', () => resolve(body));
    }).on('error', reject);
  });
}
const sample = (body, name) => Number((body.match(new RegExp('^' + name + ' (\\S+)$', 'm')) || [])[1]);

async function openfleet(browser, url, language) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(url + 'index.cgi?language=' + language);
  await waitfor(() => visible(page, 'button_menu_fleet'), 'the fleet menu entry');
  await clickuntil(page, '#button_menu_fleet', () => visible(page, 'div_fleettable'), 'the fleet page');
  return page;
}

// The shown rows: each a map of the cells' texts by column, and the row's classes.
const rows = (page) => page.evaluate(() => Array.from(document.querySelectorAll('table.fleet tbody tr')).map((tr) => {
  const c = Array.from(tr.children).map((td) => td.innerText.trim());
  return { cls: tr.className, name: c[0], serial: c[1], address: c[2], schedule: c[3], last: c[4], reason: c[5],
           success: c[6], next: c[7], fails: Number(c[8]), battery: c[10] };
}));
const rowof = async (page, serial) => (await rows(page)).find((r) => r.serial === serial);
const command = (page, cmd) => page.evaluate((c) => get('li_fleetcmd:' + c), cmd);
// A row's action link, by the serial of its row.
const act = (page, serial, title) => page.evaluate(([s, t]) => {
  for (const tr of document.querySelectorAll('table.fleet tbody tr'))
    if (tr.children[1].innerText.trim() === s) { tr.querySelector(`td.act a[title="${t}"]`).click(); return true; }
  return false;
}, [serial, title]);

const tests = {
  async collect(browser) {
    const sims = await startsims([[], [], ['--password', 'anders']]);
    const dir = datafolder(sims, '*,on,2026-01-01 00:00,1h,5,3s,0,\n');
    const app = await startapp(null, dir);
    const page = await openfleet(browser, app.url, 'de');
    await page.evaluate(() => { window.notreloaded = true; });

    // Without a reload the collections show: two succeed, the one whose password is refused fails
    // again on its retries.
    await waitfor(async () => {
      const r = await rows(page);
      return r.length === 3 && r.filter((x) => x.last.includes('erfolgreich')).length === 2 &&
             r.some((x) => x.last.includes('abgewiesen') && x.fails >= 2);
    }, 'two collections and a refused one retried', 120000);
    assert.equal(await page.evaluate(() => window.notreloaded), true, 'updated without a reload');
    const failing = (await rows(page)).find((x) => x.last.includes('abgewiesen'));
    assert.match(failing.cls, /failing/);
    assert.notEqual(failing.reason, '');
    assert.match(await text(page, 'div_fleetsummary'), /3 Probenehmer.*1 mit Fehlversuchen/s);
    const good = (await rows(page)).find((x) => x.last.includes('erfolgreich'));
    assert.doesNotMatch(good.cls, /failing/);
    assert.notEqual(good.battery, '-');
    await shot(page, 'fleet_three_de');

    // Sorting by the failures: the refused one first, then last.
    await answered(page);
    await command(page, 'sort 8');
    await waitfor(async () => (await rows(page))[0].last.includes('erfolgreich'), 'ascending by failures');
    await answered(page);
    await command(page, 'sort 8');
    await waitfor(async () => (await rows(page))[0].last.includes('abgewiesen'), 'descending by failures');

    // Collect now: one more attempt is counted.
    const before = sample(await metrics(app.url), 'veltconnect_collection_attempts_total');
    await answered(page);
    await act(page, good.serial, 'jetzt abholen');
    await waitfor(async () => sample(await metrics(app.url), 'veltconnect_collection_attempts_total') > before &&
                              (await rowof(page, good.serial)).last.includes('erfolgreich'), 'the collection now');

    // Pause and resume the failing one.
    await answered(page);
    await act(page, failing.serial, 'anhalten');
    await waitfor(async () => (await rowof(page, failing.serial)).schedule === 'angehalten', 'paused');
    assert.match(await text(page, 'div_fleetsummary'), /1 angehalten/);
    await answered(page);
    await act(page, failing.serial, 'fortsetzen');
    await waitfor(async () => (await rowof(page, failing.serial)).schedule === '1h', 'resumed');

    // The schedule editor: a wrong interval is refused with the reason, a right one is taken.
    await answered(page);
    await act(page, good.serial, 'Zeitplan bearbeiten');
    await waitfor(() => visible(page, 'span_fleeteditor'), 'the schedule editor');
    assert.equal(await page.inputValue('#lineinput_fleetinterval'), '1h');
    await typein(page, 'lineinput_fleetinterval', '15x');
    await clickuntil(page, '#button_fleetsave', async () => (await status(page)).includes('Zeitplan nicht gespeichert'), 'the refusal');
    await typein(page, 'lineinput_fleetinterval', '30m');
    await clickuntil(page, '#button_fleetsave', async () => (await rowof(page, good.serial)).schedule === '30m', 'the new schedule');
    await shot(page, 'fleet_editor_de');

    // The same page in English.
    const en = await openfleet(browser, app.url, 'en');
    await waitfor(async () => (await rows(en)).some((x) => x.last.includes('refused')), 'the English table');
    assert.doesNotMatch(await en.evaluate(() => document.querySelector('table.fleet').innerText), /erfolgreich|abgewiesen|Zeitplan/);
    await shot(en, 'fleet_three_en');
  },

  async many(browser) {
    // 200 known samplers that were read before (their folders), off schedule, nothing to reach.
    const conns = [];
    const dir = mkdtemp();
    for (let i = 0; i < 200; i++) {
      const serial = `SKM-${String(i).padStart(4, '0')}`;
      conns.push({ address: `127.92.${net3}.${i + 1}:${consoleport}`, serial });
      const f = join(dir, 'dev_' + serial.replace(/[^A-Za-z0-9]/g, '_'));
      mkdirSync(f);
      writeFileSync(join(f, 'devname.txt'), `Messstelle Überlauf ${i + 1}\n`);
      const day = Buffer.alloc(22);
      day.writeUInt8(24, 0); day.writeUInt8(10, 1); day.writeUInt16LE(1100 + (i * 7) % 150, 7);
      day.writeUInt8(20, 11); day.writeUInt8(10, 12); day.writeUInt16LE((1500 + i * 11) % 2800, 16);
      writeFileSync(join(f, 'log_20261201'), day);
      writeFileSync(join(f, 'lastupdated'), '12-01-2026 10:00:00');
    }
    writeFileSync(join(dir, 'connections'), conns.map((c) => `${c.address},admin,sampler,0,${c.serial}\n`).join(''));
    writeFileSync(join(dir, 'schedules'), '*,off,2026-01-01 00:00,15m,3,2m,10m,\n');
    const app = await startapp(null, dir);
    for (const language of ['de', 'en']) {
      const page = await openfleet(browser, app.url, language);
      await waitfor(async () => (await rows(page)).length === 200, 'the 200 rows');
      const [scroll, client] = await page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.clientWidth]);
      assert.ok(scroll <= client, `no horizontal scroll (${scroll} > ${client})`);
      // Every cell stays inside its column: the table is as wide as its box.
      const [table, box] = await page.evaluate(() => [document.querySelector('table.fleet').scrollWidth,
                                                      document.querySelector('table.fleet').closest('.vcbox').clientWidth]);
      assert.ok(table <= box, `the table fits its box (${table} > ${box})`);
      // Batteries under the default 11.5 V are marked, the others not.
      const marks = await page.evaluate(() => Array.from(document.querySelectorAll('table.fleet tbody tr'))
        .map((tr) => [Number(tr.children[10].innerText), tr.children[10].classList.contains('low')]));
      assert.ok(marks.some(([, low]) => low));
      for (const [v, low] of marks) assert.equal(low, v < 11.5, `battery ${v}`);
      await shot(page, 'fleet_200_' + language);
    }
  },
};

await run(tests);

// Browser tests of the fleet page: Debian's Chromium driven by playwright-core against the
// program, whose collector reads simulated samplers (samplersim) on their schedules.
//
//   node fleet_test.mjs <veltconnect> <samplersim> <screenshot folder> <test name>
//
// collect: three simulators, one refusing the stored password; the page updates by itself,
//          sorts, collects now, pauses and resumes (each and all), and edits a schedule.
// many:    200 known samplers with their records at 1280 x 900 and in the desktop's 1160 pixel
//          window: every row there, no horizontal scroll, no head or cell cut, each reason in the
//          page's language, in both languages; each column head sorts.
import { writeFileSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import http from 'node:http';
import assert from 'node:assert/strict';

import {
  setup, sleep, waitfor, startchild, children, mkdtemp, startapp, visible, text, status, shot, answered,
  clickidle, clickuntil, typein, run,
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

async function openfleet(browser, url, language, width = 1280) {
  const page = await browser.newPage({ viewport: { width, height: 900 } });
  await page.goto(url + 'index.cgi?language=' + language);
  await waitfor(() => visible(page, 'button_menu_fleet'), 'the fleet menu entry');
  await clickuntil(page, '#button_menu_fleet', () => visible(page, 'div_fleettable'), 'the fleet page');
  return page;
}

// The shown rows (one body per sampler: its row, and a line with the reason below it when there
// is one): each a map of the cells' texts by column, the reason line's text and the classes.
const rows = (page) => page.evaluate(() => Array.from(document.querySelectorAll('table.fleet tbody')).map((tb) => {
  const c = Array.from(tb.rows[0].children).map((td) => td.innerText.trim());
  const why = tb.querySelector('tr.why');
  return { cls: tb.className, name: c[0], serial: c[1], address: c[2], schedule: c[3], last: c[4], result: c[5],
           success: c[6], next: c[7], fails: Number(c[8]), battery: c[10], reason: why ? why.innerText.trim() : '' };
}));
const rowof = async (page, serial) => (await rows(page)).find((r) => r.serial === serial);
const command = (page, cmd) => page.evaluate((c) => get('li_fleetcmd:' + c), cmd);
// A row's action link, by the serial of its row.
const act = (page, serial, title) => page.evaluate(([s, t]) => {
  for (const tb of document.querySelectorAll('table.fleet tbody'))
    if (tb.rows[0].children[1].innerText.trim() === s) { tb.querySelector(`td.act a[title="${t}"]`).click(); return true; }
  return false;
}, [serial, title]);

// A click on each column head sorts the rows by that column, rows without a value last; the
// result column keeps equal results together.
async function sorts(page) {
  const natural = (a, b) => a.localeCompare(b, 'de', { numeric: true });
  const number = (t) => (t === '-' ? null : parseFloat(t));
  const time = (t) => {  // a cell's tooltip: "hh:mm" today, else "DD.MM. hh:mm"
    if (t === '-') return null;
    const m = t.match(/^(?:(\d\d)\.(\d\d)\. )?(\d\d):(\d\d)$/);
    const d = new Date();
    if (m[1]) d.setMonth(Number(m[2]) - 1, Number(m[1]));
    d.setHours(Number(m[3]), Number(m[4]), 0, 0);
    if (d - Date.now() > 180 * 86400000) d.setFullYear(d.getFullYear() - 1);
    return d.getTime();
  };
  const kinds = ['text', 'text', 'text', 'text', 'time', 'group', 'time', 'time', 'number', 'number', 'number', 'number',
                 'text', 'number'];
  // The table starts sorted by name: its head comes last, so that each click sorts ascending.
  for (const [i, kind] of [...kinds.entries()].slice(1).concat([[0, kinds[0]]])) {
    await clickidle(page, `table.fleet thead th:nth-child(${i + 1})`, `the head of column ${i}`);
    await waitfor(() => page.evaluate((n) => {
      const th = document.querySelector('table.fleet th.sorted');
      return th === document.querySelector(`table.fleet thead th:nth-child(${n + 1})`) && th.innerText.includes('\u25b2');
    }, i), `sorted by ${i}`);
    const cells = await page.evaluate((n) => Array.from(document.querySelectorAll('table.fleet tbody'))
      .map((tb) => { const c = tb.rows[0].children[n]; return n === 4 || n === 6 || n === 7 ? c.title || c.innerText.trim() : c.innerText.trim(); }), i);
    const keys = cells.map((c) => (kind === 'time' ? time(c) : kind === 'number' ? number(c) : c));
    const present = keys.filter((k) => k !== null && k !== '-');
    assert.deepEqual(keys.slice(present.length).filter((k) => k !== null && k !== '-'), [], `column ${i}: missing values last`);
    for (let j = 1; j < present.length; j++) {
      const [a, b] = [present[j - 1], present[j]];
      if (kind === 'group') assert.ok(a === b || !present.slice(j).includes(a), `column ${i}: ${a} together`);
      else assert.ok(kind === 'text' ? natural(a, b) <= 0 : a <= b, `column ${i}: ${a} before ${b}`);
    }
  }
}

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
      return r.length === 3 && r.filter((x) => x.result === 'erfolgreich').length === 2 &&
             r.some((x) => x.result === 'abgewiesen' && x.fails >= 2);
    }, 'two collections and a refused one retried', 120000);
    assert.equal(await page.evaluate(() => window.notreloaded), true, 'updated without a reload');
    const failing = (await rows(page)).find((x) => x.result === 'abgewiesen');
    assert.match(failing.cls, /failing/);
    // read's own words, in the page's language, below the row.
    assert.match(failing.reason, /^Anmeldung als admin nicht angenommen \(Benutzer oder Passwort falsch\)$/);
    assert.match(await text(page, 'div_fleetsummary'), /3 Probenehmer.*1 mit Fehlversuchen/s);
    const good = (await rows(page)).find((x) => x.result === 'erfolgreich');
    assert.doesNotMatch(good.cls, /failing/);
    assert.notEqual(good.battery, '-');
    await shot(page, 'fleet_three_de');

    // Sorting by the failures: the refused one first, then last.
    await answered(page);
    await command(page, 'sort 8');
    await waitfor(async () => (await rows(page))[0].result === 'erfolgreich', 'ascending by failures');
    await answered(page);
    await command(page, 'sort 8');
    await waitfor(async () => (await rows(page))[0].result === 'abgewiesen', 'descending by failures');

    // Collect now: one more attempt is counted.
    const before = sample(await metrics(app.url), 'veltconnect_collection_attempts_total');
    await answered(page);
    await act(page, good.serial, 'jetzt abholen');
    await waitfor(async () => sample(await metrics(app.url), 'veltconnect_collection_attempts_total') > before &&
                              (await rowof(page, good.serial)).result === 'erfolgreich', 'the collection now');

    // Pause and resume the failing one.
    await answered(page);
    await act(page, failing.serial, 'anhalten');
    await waitfor(async () => (await rowof(page, failing.serial)).schedule === 'angehalten', 'paused');
    assert.match(await text(page, 'div_fleetsummary'), /1 angehalten/);
    await answered(page);
    await act(page, failing.serial, 'fortsetzen');
    await waitfor(async () => (await rowof(page, failing.serial)).schedule === '1h', 'resumed');

    // The same for all at once; collecting all now reads each good one again (nothing else is
    // due for them): one more record each.
    await clickidle(page, '#button_fleetpauseall');
    await waitfor(async () => (await rows(page)).every((x) => x.schedule === 'angehalten'), 'all paused');
    await clickidle(page, '#button_fleetresumeall');
    await waitfor(async () => (await rows(page)).every((x) => x.schedule === '1h'), 'all resumed');
    const goods = (await rows(page)).filter((x) => x.result === 'erfolgreich').map((x) => x.address);
    const records = (address) => readdirSync(join(dir, 'collect')).map((f) => readFileSync(join(dir, 'collect', f), 'utf8'))
      .join('').split('\n').filter((l) => l.split(',')[4] === address).length;
    const counts = goods.map(records);
    await clickidle(page, '#button_fleetcollectall');
    await waitfor(async () => goods.every((a, i) => records(a) > counts[i]) &&
                              (await rows(page)).filter((x) => x.result === 'erfolgreich').length === 2, 'every sampler collected now');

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
    await waitfor(async () => (await rows(en)).some((x) => x.result === 'refused'), 'the English table');
    assert.match((await rowof(en, failing.serial)).reason, /^The login as admin was not accepted \(wrong user or password\)$/);
    assert.doesNotMatch(await en.evaluate(() => document.querySelector('table.fleet').innerText), /erfolgreich|abgewiesen|Zeitplan/);
    await shot(en, 'fleet_three_en');
    await answered(en);
    await act(en, good.serial, 'Edit schedule');
    await waitfor(() => visible(en, 'span_fleeteditor'), 'the English schedule editor');
    assert.equal(await en.inputValue('#lineinput_fleetinterval'), '30m');
    await shot(en, 'fleet_editor_en');

    // The editor's other buttons on the German page: apply to all, the default for new
    // connections (its editor has no "Speichern"), close.
    await typein(page, 'lineinput_fleetinterval', '2h');
    await clickuntil(page, '#button_fleetsaveall', async () => (await rows(page)).every((x) => x.schedule === '2h'), 'the schedule for all');
    await clickidle(page, '#button_fleetdefaults');
    await waitfor(async () => (await text(page, 'div_fleeteditwhat')).includes('Vorgabe für neue Verbindungen') &&
                              !(await visible(page, 'button_fleetsave')), 'the default in the editor');
    await typein(page, 'lineinput_fleetinterval', '45m');
    await clickuntil(page, '#button_fleetsavedefaults', () => /^\*,on,[^,]*,45m,/m.test(readFileSync(join(dir, 'schedules'), 'utf8')), 'the new default');
    assert.ok((await rows(page)).every((x) => x.schedule === '2h'), 'the connections keep their own schedules');
    await clickidle(page, '#button_fleetclose');
    await waitfor(async () => !(await visible(page, 'span_fleeteditor')), 'the editor closed');
  },

  async many(browser) {
    // 200 known samplers that were read before (their folders and attempt records: most ok, the
    // others failing or skipped for each kind of reason, some clocks off, some paused), on daily
    // schedules that are not due again today, nothing to reach.
    const conns = [];
    const dir = mkdtemp();
    const now = Date.now();
    const kinds = [  // [row every, from row, result, exit code, reason, how the German page says it]
      [10, 3, 'refused', 4, 'the login as admin was not accepted (wrong user or password)',
       /^Anmeldung als admin nicht angenommen \(Benutzer oder Passwort falsch\)$/],
      [10, 6, 'timeout', -15, 'no end within 600 s: stopped (no answer within 600 s)',
       /^Kein Ende nach 600 s: gestoppt \(Keine Antwort innerhalb von 600 s\)$/],
      [25, 9, 'failed', 3, 'no connection to @ (unknown name, refused or no answer)',
       /^Keine Verbindung zu 127\.92\.\d+\.\d+:2323 \(Name unbekannt, Verbindung abgewiesen oder keine Antwort\)$/],
      [40, 17, 'crashed', -11, 'ended by signal 11', /^Beendet durch Signal 11$/],
      [50, 21, 'skipped', 6, 'the device is being read elsewhere (connected on a page, or another read)',
       /^Das Gerät wird gerade anderswo gelesen/],
      [200, 199, 'failed', 1, 'modem: NO CARRIER <3> | 100% & more', /^modem: NO CARRIER <3> \| 100% & more$/],
    ];
    const kindof = (i) => kinds.find(([every, from]) => i % every === from);
    const field = (t) => (/[,%\x00-\x1f\x7f]/.test(t) || t.startsWith('esc1_') || / $|^ /.test(t))
      ? 'esc1_' + Array.from(Buffer.from(t)).map((b) => /[A-Za-z0-9._~-]/.test(String.fromCharCode(b)) ? String.fromCharCode(b)
                                                                                                      : '%' + b.toString(16).toUpperCase().padStart(2, '0')).join('')
      : t;
    const records = [];
    const pad = (n) => String(n).padStart(2, '0');
    const local = (ms) => { const d = new Date(ms); return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`; };
    const day = (ms) => { const d = new Date(ms); return `${d.getFullYear()}${pad(d.getMonth() + 1)}${pad(d.getDate())}`; };
    let schedules = '*,off,2026-01-01 00:00,15m,3,2m,10m,\n';
    for (let i = 0; i < 200; i++) {
      const serial = `SKM-${String(i).padStart(4, '0')}`;
      const address = `127.92.${net3}.${i + 1}:${consoleport}`;
      conns.push({ address, serial });
      const f = join(dir, 'dev_' + serial.replace(/[^A-Za-z0-9]/g, '_'));
      mkdirSync(f);
      writeFileSync(join(f, 'devname.txt'), `Messstelle Überlauf ${i + 1}\n`);
      const dayfile = Buffer.alloc(22);
      dayfile.writeUInt8(24, 0); dayfile.writeUInt8(10, 1); dayfile.writeUInt16LE(1100 + (i * 7) % 150, 7);
      dayfile.writeUInt8(20, 11); dayfile.writeUInt8(10, 12); dayfile.writeUInt16LE((1500 + i * 11) % 2800, 16);
      writeFileSync(join(f, 'log_20261201'), dayfile);
      writeFileSync(join(f, 'lastupdated'), '12-01-2026 10:00:00');
      // One success a day ago and the last attempts of the last half hour, after today's regular
      // time (now - 40 min), with no retries: nothing is due while the test runs.
      schedules += `${address},on,${local(now - 40 * 60000)},1d,0,1m,0,${i % 30 === 12 ? 'paused' : ''}\n`;
      const rec = (start, result, code, reason, clockdiff = '') =>
        records.push([start, start + 4000, serial, field(`Messstelle Überlauf ${i + 1}`), address, result, code,
                      field(reason.replace('@', address)), result === 'ok' ? 12 : 0, result === 'ok' ? 40960 : 0, clockdiff, 0]);
      rec(now - 86400000 - i * 1000, 'ok', 0, '');
      const k = kindof(i);
      if (k) for (let n = 0; n < 3; n++) rec(now - (30 - n * 10) * 60000 + i * 1000, k[2], k[3], k[4]);
      else rec(now - 20 * 60000 + i * 1000, 'ok', 0, '', i % 33 === 5 ? '95' : '-2');
    }
    writeFileSync(join(dir, 'connections'), conns.map((c) => `${c.address},admin,sampler,0,${c.serial}\n`).join(''));
    writeFileSync(join(dir, 'schedules'), schedules);
    mkdirSync(join(dir, 'collect'));
    const files = {};
    for (const r of records.sort((x, y) => x[0] - y[0])) (files[day(r[0])] ||= []).push(r.join(',') + '\n');
    for (const [d, lines] of Object.entries(files))
      writeFileSync(join(dir, 'collect', `attempts_${d}.csv`), 'start,end,serial,name,address,result,exitcode,reason,newevents,bytes,clockdiff,clockset\n' + lines.join(''));
    const app = await startapp(null, dir);
    // At 1280 x 900, and in the desktop's window (1160 pixels wide).
    for (const [language, width] of [['de', 1280], ['en', 1280], ['de', 1160], ['en', 1160]]) {
      const page = await openfleet(browser, app.url, language, width);
      await waitfor(async () => (await rows(page)).length === 200, 'the 200 rows');
      await shot(page, `fleet_200_${language}` + (width === 1280 ? '' : `_${width}`));
      const [scroll, client] = await page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.clientWidth]);
      assert.ok(scroll <= client, `no horizontal scroll (${scroll} > ${client})`);
      // Every cell stays inside its column: the table is as wide as its box, and no head, cell or
      // reason is cut (an address keeps its port, a German head its end).
      const [table, box] = await page.evaluate(() => [document.querySelector('table.fleet').scrollWidth,
                                                      document.querySelector('table.fleet').closest('.vcbox').clientWidth]);
      assert.ok(table <= box, `the table fits its box (${table} > ${box})`);
      const cut = await page.evaluate(() => Array.from(document.querySelectorAll('table.fleet th, table.fleet td')).filter((c) => {
        const r = document.createRange();
        r.selectNodeContents(c);
        if (c.querySelector('.arrow')) r.setEndBefore(c.querySelector('.arrow'));  // in the head's corner
        const s = getComputedStyle(c);
        return r.getBoundingClientRect().width > c.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight) + 0.01;
      }).map((c) => c.innerText.trim()));
      assert.deepEqual(cut.slice(0, 10), [], `cut cells (${cut.length})`);
      // Batteries under the default 11.5 V are marked, the others not.
      const marks = await page.evaluate(() => Array.from(document.querySelectorAll('table.fleet tbody'))
        .map((tb) => [Number(tb.rows[0].children[10].innerText), tb.rows[0].children[10].classList.contains('low')]));
      assert.ok(marks.some(([, low]) => low));
      for (const [v, low] of marks) assert.equal(low, v < 11.5, `battery ${v}`);
      // Each reason in the page's language below its row; an unknown one as it came.
      const shown = await rows(page);
      for (const [i, r] of shown.map((r) => [Number(r.serial.slice(4)), r])) {
        const k = kindof(i);
        if (!k) {
          assert.equal(r.reason, i % 33 === 5 ? (language === 'de' ? 'Uhr des Geräts weicht ab um 95 s' : 'Device clock differs by 95 s') : '', r.serial);
          continue;
        }
        if (language === 'de') assert.match(r.reason, k[5], r.serial);
        else if (k[1] !== 199) assert.match(r.reason, /^[A-Z]/, r.serial);
        assert.equal(r.cls.includes('failing'), k[2] !== 'skipped', r.serial);
      }
      if (language === 'en') {
        assert.doesNotMatch(await page.evaluate(() => document.querySelector('table.fleet').innerText),
                            /Anmeldung|Kein Ende|Verbindung|Signal 11|angehalten|erfolgreich/);
        assert.ok(shown.some((r) => /^The login as admin was not accepted \(wrong user or password\)$/.test(r.reason)));
      }
      assert.equal(shown.filter((r) => r.schedule === (language === 'de' ? 'angehalten' : 'paused')).length, 7);
      if (language === 'de' && width === 1280) await sorts(page);
    }
  },
};

await run(tests);

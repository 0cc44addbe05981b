// Browser tests of the memory and program pages: Debian's Chromium driven by playwright-core
// against the program and a simulated sampler over a pseudo-terminal (USB).
//
//   node memory_test.mjs <veltconnect> <samplersim> <screenshot folder> <test name>
import net from 'node:net';
import zlib from 'node:zlib';
import { execFileSync } from 'node:child_process';
import { writeFileSync, readFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';

const [appbin, simbin, shots, testname] = process.argv.slice(2);
h.setup([appbin, simbin, shots]);
const { waitfor, text, visible, entries, sleep, shot } = h;
const history = ['--seed', '7', '--days', '5', '--today', '2026-03-10'];

async function memorypage(browser, simargs = history) {
  const sim = await h.startsim(simargs);
  const app = await h.startapp(sim);
  const page = await h.openhome(browser, app.url);
  await h.usbconnect(page);
  await waitfor(async () => (await text(page, 'div_logmem')).includes('Ende der Daten'), 'the log view');
  return { sim, app, page };
}

// "(N Datensätze)" of the view.
const records = async (page) => Number(((await text(page, 'div_logmem')).match(/\((\d+) Datens/) || [])[1] || 0);
const times = async (page) => (await text(page, 'div_logmem')).match(/^\d\d:\d\d:\d\d/gm) || [];

async function view(page, submenu, ready) {
  await h.clickidle(page, '#button_menu_memory\\:' + submenu);
  await waitfor(async () => ready(await text(page, 'div_logmem')), 'the ' + submenu + ' view');
}

// The diagram's picture decodes as an image of 500 x 333 pixels.
async function diagramdecodes(page) {
  await waitfor(() => visible(page, 'image_diagram'), 'the diagram');
  const size = await page.evaluate(async () => {
    const img = document.getElementById('image_diagram');
    const probe = new Image();
    probe.src = img.src;
    await probe.decode();
    return [probe.naturalWidth, probe.naturalHeight];
  });
  assert.deepEqual(size, [500, 333]);
}

// Columns of the diagram's plot area that hold pixels of a curve's colour: a curve crosses most
// of them, single points only a few.
async function curvecolumns(page, colour) {
  return page.evaluate(async (c) => {
    const probe = new Image();
    probe.src = document.getElementById('image_diagram').src;
    await probe.decode();
    const canvas = document.createElement('canvas');
    canvas.width = probe.naturalWidth;
    canvas.height = probe.naturalHeight;
    const g = canvas.getContext('2d');
    g.drawImage(probe, 0, 0);
    const px = g.getImageData(0, 0, canvas.width, canvas.height).data;
    let columns = 0;
    for (let x = 0; x < canvas.width; x++) {
      for (let y = 0; y < canvas.height; y++) {
        const i = 4 * (y * canvas.width + x);
        if (((px[i] << 16) | (px[i + 1] << 8) | px[i + 2]) === c) { columns++; break; }
      }
    }
    return columns;
  }, colour);
}

async function diagramshot(page, name) {
  mkdirSync(shots, { recursive: true });
  await page.locator('#image_diagram').screenshot({ path: join(shots, name + '.png') });
}

async function download(page, button) {
  const [d] = await Promise.all([page.waitForEvent('download', { timeout: 60000 }), h.clickidle(page, '#button_' + button)]);
  const path = join(h.mkdtemp(), d.suggestedFilename());
  await d.saveAs(path);
  return { name: d.suggestedFilename(), path };
}

// Logs in on the simulator's TCP console and gives the service password: the device records
// a password access event now.
async function passwordaccess(sim) {
  const [host, port] = sim.tcp.split(':');
  await new Promise((resolve, reject) => {
    const s = net.connect(Number(port), host);
    let seen = '';
    s.on('data', (d) => {
      seen += d;
      if (seen.includes('Monitor aktiv') && !seen.includes('pw sent')) {
        seen += 'pw sent';
        s.write('pw 4711\r\n');
      }
      if (seen.includes('PassLevel=2')) {
        s.end();
        resolve();
      }
    });
    s.on('error', reject);
    s.write('\r\nlogin admin sampler\r\ntelnet\r\n');
    setTimeout(() => reject(new Error('no answer from the console')), 10000);
  });
}


// A console session on the simulator's TCP port: send lines, wait for text.
async function console_(sim) {
  const [host, port] = sim.tcp.split(':');
  const s = net.connect(Number(port), host);
  let seen = '';
  s.on('data', (d) => { seen += d.toString('latin1'); });
  const until = async (what, from = 0) => {
    await waitfor(() => seen.indexOf(what, from) >= 0, 'the console answer ' + what, 10000);
    return seen;
  };
  s.write('\r\nlogin admin sampler\r\ntelnet\r\n');
  await until('Monitor aktiv');
  return {
    async send(line, answer) {
      const from = seen.length;
      s.write(line + '\r\n');
      await until(answer, from);
      return seen.slice(from);
    },
    close() { s.end(); },
  };
}

// Registers first..first+count-1 of the simulator, read back in blocks of 480 bytes.
async function simregisters(sim, first, count) {
  const c = await console_(sim);
  const bytes = [];
  for (let a = 2 * first; a < 2 * (first + count); a += 480) {
    const out = await c.send('rdbin 3 ' + a + ' 480 ' + ((3 + a + 480) % 256), ' ' + a + '>\r\n');
    const m = out.match(new RegExp('<bindata 480 ' + a + '>([^<]*)</bindata'));
    bytes.push(...Buffer.from(m[1], 'base64'));
  }
  c.close();
  const regs = [];
  for (let i = 0; i < count; i++) regs.push(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return regs;
}

// A program-data file: the header text, then 1350 registers from byte 200, packed.
function programfile(regs, header = 'ZANT PN Programdata') {
  const image = Buffer.alloc(4000);
  image.write(header, 0, 'latin1');
  regs.forEach((v, i) => image.writeUInt16LE(v, 200 + 2 * i));
  return zlib.deflateSync(image);
}

async function programpage(browser) {
  const sim = await h.startsim(history);
  const app = await h.startapp(sim);
  const page = await h.openhome(browser, app.url);
  await h.usbconnect(page);
  await h.clickidle(page, '#button_menu_program');
  await waitfor(async () => (await text(page, 'div_programminginfo')).includes('Programm 1'), 'the program page');
  return { sim, app, page };
}

async function upload(page, name, data) {
  const file = join(h.mkdtemp(), name);
  writeFileSync(file, data);
  await page.setInputFiles('#fileupload_savedprgdata', file);
}

const tests = {
  async logview(browser) {
    const { page } = await memorypage(browser);
    const days = await entries(page, 'listbox_logdate');
    // Days read as German readers write them.
    assert.deepEqual(days, ['10.03.2026', '09.03.2026', '08.03.2026', '07.03.2026', '06.03.2026']);
    assert.match(await text(page, 'div_logmemhead'), /Logdaten Gerät\s+SK4_20417\s+"Klaeranlage\sNord"\s+vom\s+10\.03\.2026,\s+ausgegeben\s+\d\d\.\d\d\.\d{4}/);
    await shot(page, 'memory_log');
    // Filters: without program entries only errors and system messages remain.
    const all = await records(page);
    await h.clickidle(page, '#checkbox_logprg');
    await waitfor(async () => (await records(page)) !== all, 'the filtered view');
    const fewer = await records(page);
    assert.ok(fewer > 0 && fewer < all, fewer + ' of ' + all);
    await h.clickidle(page, '#checkbox_logprg');
    await waitfor(async () => (await records(page)) === all, 'all entries again');
    // Sort: newest first and back.
    const oldest = await times(page);
    await h.clickidle(page, '#button_logsorting');
    await waitfor(async () => (await times(page))[0] === oldest[oldest.length - 1], 'newest first');
    assert.equal(await visible(page, 'button_logsorting1'), true);
    await h.clickidle(page, '#button_logsorting1');
    await waitfor(async () => (await times(page))[0] === oldest[0], 'oldest first');
    // Another day.
    await page.selectOption('#listbox_logdate', { index: 1 });
    await waitfor(async () => (await text(page, 'div_logmemhead')).includes('vom 09.03.2026'), 'the day before');
    // In English the days read year first, and the chosen one still opens.
    await h.clickidle(page, '#button_lang_en');
    await waitfor(async () => (await entries(page, 'listbox_logdate').catch(() => []))[0] === '2026-03-10', 'the English day list');
    await waitfor(async () => /Log data device\s+SK4_20417\s+"Klaeranlage\sNord"\s+of\s+2026-03-10,\s+issued\s+\d{4}-\d\d-\d\d/
                                .test(await text(page, 'div_logmemhead')), 'the English heading');
    await shot(page, 'memory_log_en');
    await page.selectOption('#listbox_logdate', { index: 2 });
    await waitfor(async () => (await text(page, 'div_logmemhead')).includes('of 2026-03-08'), 'a day chosen in English');
    assert.match(await text(page, 'div_logmem'), /End of data/);
  },

  async kinds(browser) {
    const { page } = await memorypage(browser);
    await view(page, 'temp', (t) => t.includes('Innen:'));
    await diagramdecodes(page);
    assert.equal(await visible(page, 'checkbox_logpt1000'), true);
    assert.equal(await visible(page, 'checkbox_logprg'), false);
    await h.clickidle(page, '#checkbox_logpt1000');
    await waitfor(async () => (await text(page, 'div_logmem')).includes('PT1000:'), 'the PT1000 column');
    // The simulator logs temperatures every two hours: the PT1000 curve (green) runs across the
    // day from its first to its last reading, not as twelve single points.
    await waitfor(async () => (await curvecolumns(page, 0x008800)) > 300, 'the PT1000 curve');
    await shot(page, 'memory_temperature');
    await diagramshot(page, 'memory_temperature_diagram');
    await view(page, 'flow', (t) => t.includes('Werte bei Probenahme'));
    await diagramdecodes(page);
    await shot(page, 'memory_flow');
    await diagramshot(page, 'memory_flow_diagram');
    await view(page, 'ubat', (t) => / V\b/.test(t) && t.includes('Durchschnitt'));
    await diagramdecodes(page);
    await diagramshot(page, 'memory_voltage_diagram');
    await view(page, 'btl', (t) => t.includes('Füllstart'));
    assert.equal((await entries(page, 'listbox_logdate'))[0], 'aktuell');
    assert.equal(await visible(page, 'image_diagram'), false);
    assert.equal(await visible(page, 'span_logreversebutton'), false);
    await shot(page, 'memory_bottles');
    await view(page, 'log', (t) => t.includes('Ende der Daten'));
    assert.equal(await visible(page, 'image_diagram'), false);
  },

  async pdf(browser) {
    const { page, app } = await memorypage(browser);
    await h.clickidle(page, '#radio_logview_pdf');
    await waitfor(() => visible(page, 'iframe_logmempdf'), 'the PDF frame');
    const src = await waitfor(() => page.getAttribute('#iframe_logmempdf', 'src'), 'the PDF name');
    assert.match(src, /protocol_SK4_20417_10_03_2026_\d{14}\.pdf/);
    const reply = await page.request.get(new URL(src, app.url).href);
    const body = await reply.body();
    assert.equal(body.subarray(0, 5).toString(), '%PDF-');
    assert.equal(await visible(page, 'div_logmem'), false);
    const file = join(h.mkdtemp(), 'view.pdf');
    writeFileSync(file, body);
    assert.match(execFileSync('qpdf', ['--check', file]).toString(), /No syntax or stream encoding errors/);
    await h.clickidle(page, '#radio_logview_html');
    await waitfor(async () => (await text(page, 'div_logmem')).includes('Ende der Daten'), 'the view again');
  },

  async downloads(browser) {
    const { page } = await memorypage(browser);
    const xls = await download(page, 'logsavexls');
    assert.match(xls.name, /^protocol_SK4_20417_10_03_2026_\d{14}\.xls$/);
    const rows = execFileSync('/usr/bin/python3', ['-c',
      'import sys,xlrd; s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); print(s.nrows); print(s.cell_value(1,2))',
      xls.path]).toString().split('\n');
    const count = await records(page);
    assert.equal(Number(rows[0]), count + 2);
    assert.equal(rows[1], 'Beschreibung');
    await h.clickidle(page, '#radio_logcsv_komma');
    const csv = await download(page, 'logsavecsv');
    const lines = readFileSync(csv.path, 'utf8').trimEnd().split('\n');
    assert.equal(lines.length, count + 2);
    assert.match(lines[2], /^10\.03\.2026,\d\d:\d\d:\d\d,"/);
  },

  async range(browser) {
    // Five days of history (06.03. to 10.03.2026); the newest is chosen.
    const { page } = await memorypage(browser);
    assert.equal(await visible(page, 'span_logspan'), true);
    assert.equal(await visible(page, 'span_logfrom'), false);
    const oneday = await records(page);
    await h.clickidle(page, '#radio_logspan_7');
    await waitfor(async () => (await text(page, 'div_logmemhead')).includes(' bis '), 'the heading of 7 days');
    await waitfor(async () => /^06\.03\.2026 \d\d:\d\d:\d\d/m.test(await text(page, 'div_logmem')), 'rows of the first day');
    const week = await records(page);
    assert.ok(week > 3 * oneday, week + ' events in the range, ' + oneday + ' on the day');
    const dated = (await text(page, 'div_logmem')).match(/^\d\d\.03\.2026(?= \d\d:)/gm);
    assert.deepEqual([...new Set(dated)], ['06.03.2026', '07.03.2026', '08.03.2026', '09.03.2026', '10.03.2026']);
    await shot(page, 'memory_log_range');
    // The downloads hold the range.
    await h.clickidle(page, '#radio_logcsv_komma');
    const csv = await download(page, 'logsavecsv');
    assert.match(csv.name, /^protocol_SK4_20417_04_03_2026_to_10_03_2026_\d{14}\.csv$/);
    const lines = readFileSync(csv.path, 'utf8').trimEnd().split('\n');
    assert.equal(lines.length, week + 2);
    assert.match(lines[0], /vom 04\.03\.2026 bis 10\.03\.2026/);
    const data = await download(page, 'logsavedatacsv');
    assert.match(data.name, /^logdata_SK4_20417_04_03_2026_to_10_03_2026_\d{14}\.csv$/);
    const table = readFileSync(data.path, 'utf8').trimEnd().split('\n');
    assert.equal(table[0], '"Datum","Zeit","Code","Wert","Einheit","Text","Wert 2","Einheit 2"');
    assert.deepEqual([...new Set(table.slice(1).map((l) => l.slice(0, 10)))],
                     ['06.03.2026', '07.03.2026', '08.03.2026', '09.03.2026', '10.03.2026']);
    // The temperature diagram runs across the days: the inside curve crosses most columns.
    await view(page, 'temp', (t) => t.includes('Innen:'));
    await diagramdecodes(page);
    assert.equal(await page.isChecked('#radio_logspan_7'), true);
    await waitfor(async () => (await curvecolumns(page, 0x000088)) > 200, 'the inside curve over the days');
    assert.match(await text(page, 'div_logmem'), /^10\.03\. \d\d:\d\d/m);
    await shot(page, 'memory_temperature_range');
    await diagramshot(page, 'memory_temperature_range_diagram');
    const xls = await download(page, 'logsavexls');
    const days = execFileSync('/usr/bin/python3', ['-c',
      'import sys,xlrd; b=xlrd.open_workbook(sys.argv[1]); s=b.sheet_by_index(0); ' +
      'print(len({xlrd.xldate_as_tuple(s.cell_value(r,0),b.datemode)[:3] for r in range(2,s.nrows)}))',
      xls.path]).toString().trim();
    assert.equal(days, '5');
    // From a chosen day up to the chosen one, either way round.
    await h.clickidle(page, '#radio_logspan_range');
    await waitfor(() => visible(page, 'listbox_logdatefrom'), 'the from list');
    await page.selectOption('#listbox_logdatefrom', { index: 2 });
    await waitfor(async () => /^08\.03\. /m.test(await text(page, 'div_logmem')) &&
                              !/^07\.03\. /m.test(await text(page, 'div_logmem')), 'three days from the 8th');
    await view(page, 'flow', (t) => t.includes('Werte bei Probenahme'));
    await diagramdecodes(page);
    await diagramshot(page, 'memory_flow_range_diagram');
    await h.clickidle(page, '#radio_logspan_31');
    await view(page, 'ubat', (t) => /^06\.03\. \d\d:\d\d/m.test(t));
    await diagramshot(page, 'memory_voltage_range_diagram');
    // Bottle sets stay one at a time.
    await view(page, 'btl', (t) => t.includes('Füllstart'));
    assert.equal(await visible(page, 'span_logspan'), false);
  },

  async reload(browser) {
    // A live device: its newest day is today, and the test makes an event on it meanwhile.
    const { page, sim } = await memorypage(browser, ['--seed', '7', '--days', '3']);
    const before = await records(page);
    assert.equal(await visible(page, 'button_logrefresh'), true);
    await passwordaccess(sim);
    await h.clickidle(page, '#button_logrefresh');
    await waitfor(async () => (await records(page)) === before + 1, 'the new event', 60000);
    assert.match(await text(page, 'div_logmem'), /Passwortzugriff/);
  },

  async twotabs(browser) {
    // Two browser sessions on the memory page of one live device; a reload asked for in one of
    // them reaches both.
    const { app, page, sim } = await memorypage(browser, ['--seed', '7', '--days', '3']);
    const other = await h.openhome(browser, app.url);
    await waitfor(async () => (await text(other, 'div_logmem')).includes('Ende der Daten'), 'the second tab\'s log view');
    const before = await records(page);
    assert.equal(await records(other), before);
    await passwordaccess(sim);
    await h.clickidle(page, '#button_logrefresh');
    await waitfor(async () => (await records(page)) === before + 1, 'the new event in the tab that asked', 60000);
    await waitfor(async () => (await records(other)) === before + 1, 'the new event in the other tab', 60000);
    assert.match(await text(other, 'div_logmem'), /Passwortzugriff/);
  },

  async offline(browser) {
    const { app, page } = await memorypage(browser);
    await h.backhome(page);
    await h.clickidle(page, '#button_disconnect');
    await h.unconnected(page);
    await waitfor(async () => (await entries(page, 'listbox_offlinedevices')).length > 0, 'the saved data');
    await page.selectOption('#listbox_offlinedevices', { index: 0 });
    await h.clickidle(page, '#button_openofflinedevice');
    await waitfor(() => visible(page, 'button_menu_memory'), 'the memory menu offline');
    await h.clickidle(page, '#button_menu_memory');
    await waitfor(async () => (await text(page, 'div_logmem')).includes('Ende der Daten'), 'the offline log view');
    assert.equal(await visible(page, 'button_logrefresh'), false);
    await view(page, 'btl', (t) => t.includes('Füllstart') || t.includes('Keine Daten'));
    assert.ok(!(await entries(page, 'listbox_logdate')).includes('aktuell'));
    await view(page, 'temp', (t) => t.includes('Innen:'));
    await diagramdecodes(page);
  },

  async program(browser) {
    const { page } = await programpage(browser);
    await h.clickidle(page, '#radio_program_5');
    await waitfor(async () => (await text(page, 'div_programminginfo')).includes('Programm 5'), 'program 5');
    const five = await text(page, 'div_programming');
    assert.match(five, /Ereignis Menge analog/);
    assert.match(five, /12 Proben\/h bei 20mA/);
    assert.match(five, /Zeit 01\.03\.2026 06:30/);
    await shot(page, 'program_5');
    await h.clickidle(page, '#radio_program_2');
    await waitfor(async () => (await text(page, 'div_programming')).includes('300 l') ||
                              (await text(page, 'div_programming')).includes('Probe nach'), 'program 2');
  },

  async programfiles(browser) {
    const { page, sim } = await programpage(browser);
    // Save: the download is the packed program data of the device.
    const saved = await download(page, 'prgsave');
    assert.match(saved.name, /^progdata_SK4_20417_Klaeranlage_Nord\.qvprg$/i);
    const bytes = readFileSync(saved.path);
    assert.deepEqual([...bytes.subarray(0, 2)], [0x00, 0x04]);
    // Load it back: the page says so.
    await upload(page, 'again.qvprg', bytes);
    await waitfor(async () => (await h.status(page)).includes('Programmierung aus Datei gelesen:'), 'the load message');
    await waitfor(async () => (await h.status(page)).includes('again.qvprg'), 'the file name');
    // Another name or another header: ignored.
    const regs = Array.from({ length: 1350 }, (_, i) => (i * 7 + 3) % 1000);
    for (let p = 0; p < 12; p++) regs[150 + 100 * p + 1] = 0;  // no program running
    regs[150 + 400 + 10] = 1;  // program 5: time mode
    regs[150 + 400 + 11] = 45;  // every 45 minutes
    await upload(page, 'other.txt', programfile(regs));
    await upload(page, 'other.qvprg', programfile(regs, 'NOT A PROGRAM FILE'));
    await sleep(1500);
    assert.ok(!(await h.status(page)).includes('other'), await h.status(page));
    // A file of our own: loaded, shown, sent; the device's registers 8000-9349 match it.
    await upload(page, 'mine.qvprg', programfile(regs));
    await waitfor(async () => (await h.status(page)).includes('mine.qvprg'), 'the own file loaded');
    await h.clickidle(page, '#radio_program_5');
    await waitfor(async () => (await text(page, 'div_programming')).includes('00:45 hh:mm - 1'), 'the loaded program 5');
    await h.clickidle(page, '#button_prgupload');
    await waitfor(async () => {
      const device = await simregisters(sim, 8000, 1350);
      return device.every((v, i) => v === regs[i]);
    }, 'the device to hold the sent programs', 60000);
  },
};

await h.run(tests);

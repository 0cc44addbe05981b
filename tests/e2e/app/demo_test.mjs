// The README's first steps, as a new user takes them: ./scripts/run starts the program with the
// demo sampler and prints where both are; the browser connects over TCP with what it printed,
// and the network and e-mail pages show the demo device's own settings.
//
//   node demo_test.mjs <veltconnect> <samplersim> <screenshot folder> <test name>
import { execFileSync, spawn } from 'node:child_process';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import {
  sleep, waitfor, mkdtemp, shot, visible, text, status, run, clickidle, keyup,
} from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repository = resolve(here, '../../..');
const [appbin] = process.argv.slice(2);
const builddir = resolve(dirname(appbin), '../..');

// scripts/run on the build under test (no package check, no build), its demo data folder in a
// temporary folder; resolves with what it printed once the home page's address is out.
function scriptsrun(demodata) {
  const child = spawn(join(repository, 'scripts/run'), ['--no-window', '--port', '0'], {
    cwd: repository, detached: true, stdio: ['ignore', 'pipe', 'inherit'],
    env: { ...process.env, VELT_RUN_NOSETUP: '1', VELT_BUILD_DIR: builddir, VELTCONNECT_DEMO_DATA: demodata },
  });
  let out = '';
  const printed = new Promise((res, rej) => {
    child.stdout.on('data', (d) => {
      out += d;
      if (/home page: http\S+/.test(out)) res(out);
    });
    child.on('exit', (code) => rej(new Error('scripts/run exited ' + code + ': ' + out)));
    setTimeout(() => rej(new Error('scripts/run printed no home page: ' + out)), 60000);
  });
  // The script, the program and the simulator are one process group: all stop together. Where
  // the group cannot be signalled as one (kill answers ESRCH), each process of the script's tree
  // is signalled by its id, so that nothing of the demo outlives the test.
  const tree = () => {
    const children = new Map();
    for (const line of execFileSync('ps', ['-eo', 'pid=,ppid='], { encoding: 'utf8' }).split('\n')) {
      const [pid, ppid] = line.trim().split(/\s+/).map(Number);
      if (pid) children.set(ppid, [...(children.get(ppid) || []), pid]);
    }
    const all = [];
    for (let todo = [child.pid]; todo.length;) {
      const pid = todo.pop();
      all.push(pid);
      todo.push(...(children.get(pid) || []));
    }
    return all;
  };
  const signal = (sig) => {
    try {
      process.kill(-child.pid, sig);
      return;
    } catch (e) {
      if (e.code !== 'ESRCH') throw e;
    }
    for (const pid of tree().reverse()) {
      try { process.kill(pid, sig); } catch { /* already gone */ }
    }
  };
  const stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    const ended = new Promise((r) => child.on('exit', r));
    signal('SIGTERM');
    await Promise.race([ended, sleep(15000)]);
    if (child.exitCode === null && child.signalCode === null) signal('SIGKILL');
  };
  return { printed, stop };
}

const value = (page, id) => page.inputValue('#' + id);

const tests = {
  async readme(browser) {
    const demodata = mkdtemp();
    const script = scriptsrun(demodata);
    try {
      const out = await script.printed;
      // "demo sampler: USB port ...; TCP host 127.0.0.1:PORT, account USER / PASSWORD, FTP port N"
      const demo = out.match(/TCP host (\S+), account (\S+) \/ (\S+), FTP port (\d+)/);
      assert.ok(demo, out);
      const [, host, user, password] = demo;
      const url = out.match(/home page: (http\S+)/)[1];

      // The page as it opens (English), the TCP box filled with what the script printed.
      const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
      await page.goto(url);
      await waitfor(() => visible(page, 'lineinput_tcpurl'), 'the home page');
      // One name and one version: the window's title, the footer and the command line agree.
      assert.equal(await page.title(), 'VeltConnect');
      const version = execFileSync(appbin, ['--version'], { encoding: 'utf8' }).trim().split(' ')[1];
      assert.match(version, /^\d+\.\d+\.\d+$/);
      const body = await page.evaluate(() => document.body.innerText);
      assert.match(body, new RegExp('VeltConnect\\s+' + version.replace(/\./g, '\\.') + '\\s'), 'the footer');
      await page.fill('#lineinput_tcpurl', host);
      await page.fill('#lineinput_tcpuser', user);
      await page.fill('#lineinput_tcppass', password);
      for (const id of ['lineinput_tcpurl', 'lineinput_tcpuser', 'lineinput_tcppass']) await keyup(page, id);
      await clickidle(page, '#button_connectnewtcp');
      await waitfor(async () => (await text(page, 'div_connectionstatus')).includes('TCP connection'), 'the TCP connection', 120000);
      // The demo's FTP port is in the demo data folder: the configuration files come.
      // (The files come first; the log files after them may push their line out of the last ten.)
      await waitfor(async () => /mail_cfg\.cfg ok|FTP finished/.test(await status(page)), 'the configuration files', 60000)
        .catch(async (e) => { console.error(await status(page)); throw e; });
      assert.doesNotMatch(await status(page), /FTP connection error/);

      await clickidle(page, '#button_menu_tcpsettings');
      await waitfor(() => page.isChecked('#checkbox_tcp_dhcp').catch(() => false), 'the demo device\'s DHCP setting');
      assert.equal(await value(page, 'lineinput_tcp_ip'), '192.168.1.57');
      assert.match(await text(page, 'div_tcp_currentip'), /Assigned IP: \d+\.\d+\.\d+\.\d+/);
      assert.equal(await visible(page, 'span_tcp_notread'), false);
      await shot(page, 'demo_tcpsettings_en');

      await clickidle(page, '#button_menu_emailsettings');
      await waitfor(async () => (await value(page, 'lineinput_mailserver').catch(() => '')) === 'mail.example.org', 'the demo device\'s mail server');
      assert.equal(await value(page, 'lineinput_mailrec1'), 'labor@example.org');
      assert.equal(await visible(page, 'span_mail_notread'), false);
      await shot(page, 'demo_emailsettings_en');
    } finally {
      await script.stop();
    }
  },
};

await run(tests);

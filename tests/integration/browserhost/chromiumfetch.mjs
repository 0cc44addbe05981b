// Fetches a URL as a download in Debian's Chromium (playwright-core of tests/e2e) and writes
// what Chromium saved to FILE.
//
//   node chromiumfetch.mjs URL FILE
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(join(dirname(fileURLToPath(import.meta.url)), '../../e2e/package.json'));
const { chromium } = require('playwright-core');
const [url, file] = process.argv.slice(2);

const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });
try {
  const page = await (await browser.newContext({ acceptDownloads: true })).newPage();
  const [download] = await Promise.all([
    page.waitForEvent('download', { timeout: 60000 }),
    page.goto(url).catch(() => {}),  // a download ends the navigation with an error
  ]);
  await download.saveAs(file);
} finally {
  await browser.close();
}

// SPDX-FileCopyrightText: 2026 The blockbraider authors
// SPDX-License-Identifier: MIT

// Times the page on one file in headless Chromium: from handing it to the file input to its row's
// outcome, which covers reading it into memory, the tool's run in the worker, and the result
// kept for download. Prints the median of RUNS runs in milliseconds.
//   usage: node web_page.mjs PAGE NODE_MODULES FILE RUNS
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [page, modules, file, runs] = process.argv.slice(2);
const { chromium } = await import(pathToFileURL(join(modules, 'playwright-core/index.mjs')));
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
});
const tab = await browser.newPage();
await tab.goto(pathToFileURL(page).href);
const times = [];
for (let run = 0; run <= Number(runs); ++run) {
  const start = performance.now();
  await tab.setInputFiles('#files', file);
  await tab.waitForFunction(() => document.querySelector('#results li')?.dataset.outcome,
                            null, { timeout: 600000, polling: 5 });
  // The first run warms the worker up and is not counted.
  if (run > 0)
    times.push(performance.now() - start);
  if (await tab.textContent('#results li .outcome') !== 'converted')
    throw new Error(`the page said: ${await tab.textContent('#results li .outcome')}`);
}
await browser.close();
times.sort((a, b) => a - b);
console.log(times[Math.floor((times.length - 1) / 2)].toFixed(0));

// SPDX-FileCopyrightText: 2026 The blockbraider authors
// SPDX-License-Identifier: MIT

// The page in headless Chromium, as its users meet it: files given through its file input and
// through a folder picked for conversion in place, every outcome held to what the command-line
// tool makes of the same file, and not one request sent anywhere.
//   usage: node page_test.mjs PAGE NATIVE_TOOL NODE_MODULES EXAMPLE_WAV
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [page_path, native, modules, example] = process.argv.slice(2);
// Without the browser, or the tool to compare with, there is nothing to test: skipped (77).
for (const [path, what] of [['/usr/bin/chromium', "Debian's chromium"],
                            [native, 'the command-line tool: build the release preset first']]) {
  if (!path || !statSync(path, { throwIfNoEntry: false })) {
    console.log(`page test skipped: no ${what} (${path})`);
    process.exit(77);
  }
}
const { chromium } = await import(pathToFileURL(join(modules, 'playwright-core/index.mjs')));
const { unzipSync } = await import(pathToFileURL(join(modules, 'fflate/esm/index.mjs')));
const work = mkdtempSync(join(tmpdir(), 'blockbraider-page-'));

// What the command-line tool leaves of `bytes`: its exit status, its diagnostic, the file.
function native_run(bytes) {
  const path = join(work, 'native.wav');
  writeFileSync(path, bytes);
  try {
    execFileSync(native, [path], { stdio: ['ignore', 'ignore', 'pipe'] });
    return { status: 0, diagnostic: '', bytes: readFileSync(path) };
  } catch (error) {
    return { status: error.status, diagnostic: error.stderr.toString().trimEnd(), bytes: readFileSync(path) };
  }
}

const tones = readFileSync(example);
const converted = native_run(tones);
assert.equal(converted.status, 0);
const damaged = tones.subarray(0, 5000);
const damage = native_run(damaged);
assert.match(damage.diagnostic, /^blockbraider:\d+:/);

const page_size = statSync(page_path).size;
assert.ok(page_size < 300 * 1024, `the page is ${page_size} bytes`);

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const requests = [];
const errors = [];
async function open(url, prepare) {
  const context = await browser.newContext({ acceptDownloads: true });
  if (prepare)
    await context.addInitScript(prepare);
  const tab = await context.newPage();
  tab.on('request', (request) => requests.push(request.url()));
  tab.on('pageerror', (error) => errors.push(String(error)));
  await tab.goto(url);
  return tab;
}

// Waits until every row has its outcome, and returns [name, outcome, kind] for each.
async function outcomes(tab, count) {
  await tab.waitForFunction((n) => {
    const rows = document.querySelectorAll('#results li');
    return rows.length === n && [...rows].every((row) => row.dataset.outcome);
  }, count, { timeout: 120000 });
  return tab.$$eval('#results li', (rows) => rows.map((row) => [
    row.querySelector('.name').textContent, row.querySelector('.outcome').textContent,
    row.dataset.outcome]));
}

async function download(tab) {
  const [file] = await Promise.all([tab.waitForEvent('download'), tab.click('#download')]);
  return { name: file.suggestedFilename(), bytes: readFileSync(await file.path()) };
}

const tab = await open(pathToFileURL(page_path).href);
const payload = (name, buffer) => ({ name, mimeType: 'audio/wav', buffer });

// Each kind of file, through the file input: the results come as one zip.
const unicode = 'Kanäle — 音.wav';
await tab.setInputFiles('#files', [payload('tones.wav', tones), payload('damaged.wav', damaged),
                                   payload('converted.wav', converted.bytes),
                                   payload(unicode, tones)]);
assert.deepEqual(await outcomes(tab, 4), [
  ['tones.wav', 'converted', 'converted'],
  ['damaged.wav', damage.diagnostic, 'failed'],
  ['converted.wav', 'already converted, left alone', 'unchanged'],
  [unicode, 'converted', 'converted'],
]);
const zip = await download(tab);
assert.equal(zip.name, 'blockbraider-converted.zip');
const entries = unzipSync(zip.bytes);
assert.deepEqual(Object.keys(entries), ['tones.wav', 'converted.wav', unicode]);
assert.ok(converted.bytes.equals(entries['tones.wav']));
assert.ok(converted.bytes.equals(entries['converted.wav']));
assert.ok(converted.bytes.equals(entries[unicode]));

// One file comes as itself, under its own name.
await tab.setInputFiles('#files', [payload(unicode, tones)]);
assert.deepEqual(await outcomes(tab, 1), [[unicode, 'converted', 'converted']]);
const single = await download(tab);
assert.equal(single.name, unicode);
assert.ok(converted.bytes.equals(single.bytes));

// A batch of 300 shows its progress and ends with a row for each.
const batch = Array.from({ length: 300 }, (_, i) => payload(`batch/${i}.wav`, tones));
const seen = tab.evaluate(() => new Promise((resolve) => {
  const values = new Set();
  const timer = setInterval(() => {
    values.add(document.getElementById('progress').value);
    if (document.getElementById('count').textContent.startsWith('300 of 300')) {
      clearInterval(timer);
      resolve(values.size);
    }
  }, 5);
}));
await tab.setInputFiles('#files', batch);
const rows = await outcomes(tab, 300);
assert.ok(rows.every(([, outcome]) => outcome === 'converted'));
assert.ok(await seen > 2, 'the progress bar never moved between start and end');
assert.equal(await tab.textContent('#count'), '300 of 300 files done, 0 to do.');

// In place, on handles of the origin-private file system, which a page from file:// cannot
// open: the page is served from loopback, and its folder picker answers with such a folder.
const server = createServer((_, response) => response.end(readFileSync(page_path)));
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}/`;
const in_place = await open(origin, () => {
  window.showDirectoryPicker = async () =>
    (await navigator.storage.getDirectory()).getDirectoryHandle('music');
});
const stored = { 'tones.wav': tones, 'deeper/damaged.wem': damaged, 'notes.txt': damaged };
await in_place.evaluate(async (files) => {
  const root = await navigator.storage.getDirectory();
  for (const [path, base64] of Object.entries(files)) {
    let folder = await root.getDirectoryHandle('music', { create: true });
    const parts = path.split('/');
    for (const part of parts.slice(0, -1))
      folder = await folder.getDirectoryHandle(part, { create: true });
    const stream = await (await folder.getFileHandle(parts.at(-1), { create: true })).createWritable();
    await stream.write(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
    await stream.close();
  }
}, Object.fromEntries(Object.entries(stored).map(([path, bytes]) => [path, bytes.toString('base64')])));
await in_place.click('#pick-folder');
assert.deepEqual(await outcomes(in_place, 2), [
  ['music/deeper/damaged.wem', damage.diagnostic, 'failed'],
  ['music/tones.wav', 'converted', 'converted'],
]);
const after = await in_place.evaluate(async (paths) => {
  const result = {};
  for (const path of paths) {
    let folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('music');
    const parts = path.split('/');
    for (const part of parts.slice(0, -1))
      folder = await folder.getDirectoryHandle(part);
    const bytes = new Uint8Array(await (await (await folder.getFileHandle(parts.at(-1))).getFile()).arrayBuffer());
    result[path] = btoa(String.fromCharCode(...bytes));
  }
  return result;
}, Object.keys(stored));
assert.ok(converted.bytes.equals(Buffer.from(after['tones.wav'], 'base64')));
assert.ok(damaged.equals(Buffer.from(after['deeper/damaged.wem'], 'base64')));
assert.ok(damaged.equals(Buffer.from(after['notes.txt'], 'base64')));
assert.equal(await in_place.isVisible('#download'), false);

await browser.close();
server.close();
assert.deepEqual(errors, []);
// The page from file:// asked for nothing but itself and its worker; from loopback, itself.
const elsewhere = requests.filter((url) => !url.startsWith(pathToFileURL(page_path).href) &&
                                           !url.startsWith('blob:') && url !== origin);
assert.deepEqual(elsewhere, []);
console.log('page test: every outcome as on the command line, and no request sent');

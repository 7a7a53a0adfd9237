// SPDX-FileCopyrightText: 2026 The blockbraider authors
// SPDX-License-Identifier: MIT

// The page around the tool: it gathers files, hands them one at a time to the worker that runs
// the tool, shows each outcome, and writes the results back or offers them for download. Every
// rule of the format stays in the tool; the page only compares bytes.
'use strict';

const $ = (id) => document.getElementById(id);
const worker = new Worker(URL.createObjectURL(
  new Blob([$('worker-source').textContent], { type: 'text/javascript' })));
const is_wave = (name) => /\.(wav|wem)$/i.test(name);

// One batch: what was asked since the page was last idle.
let queue = [];
let done = 0;
let total = 0;
let running = false;
let downloads = [];
let announced = 0;

function show_count() {
  $('progress').max = Math.max(total, 1);
  $('progress').value = done;
  // A screen reader hears the count once a second at most, and always at the end.
  const now = performance.now();
  if (done === total || now - announced > 1000) {
    announced = now;
    $('count').textContent = `${done} of ${total} files done, ${total - done} to do.`;
  }
}

function start_batch() {
  queue = [];
  done = 0;
  total = 0;
  downloads = [];
  $('results').replaceChildren();
  const link = $('download');
  if (link.href)
    URL.revokeObjectURL(link.href);
  link.hidden = true;
  link.removeAttribute('href');
}

// Each job: a path to show, read() for the bytes, and write(bytes) where it goes back in place.
function enqueue(jobs) {
  if (!running)
    start_batch();
  for (const job of jobs) {
    const row = document.createElement('li');
    const name = document.createElement('span');
    const outcome = document.createElement('span');
    name.className = 'name';
    name.textContent = job.path;
    outcome.className = 'outcome';
    outcome.textContent = 'waiting';
    row.append(name, ': ', outcome);
    $('results').append(row);
    queue.push({ ...job, row });
  }
  total += jobs.length;
  show_count();
  if (!running)
    drain();
}

let next_id = 0;
const pending = new Map();
worker.onmessage = ({ data }) => {
  pending.get(data.id)(data);
  pending.delete(data.id);
};
// A worker that cannot run at all fails every file given to it, and writes none.
let broken = null;
worker.onerror = (event) => {
  broken = { status: -1, diagnostic: `the page could not run the tool: ${event.message}` };
  for (const resolve of pending.values())
    resolve(broken);
  pending.clear();
};

function run_tool(buffer) {
  const id = next_id++;
  return new Promise((resolve) => {
    if (broken)
      return resolve(broken);
    pending.set(id, resolve);
    worker.postMessage({ id, bytes: buffer }, [buffer]);
  });
}

async function convert(job) {
  let step = 'read the file';
  try {
    const result = await run_tool(await job.read());
    if (result.status !== 0)
      return ['failed', result.diagnostic.trimEnd() || `exit status ${result.status}`];
    if (!job.write)
      downloads.push({ path: job.path, blob: new Blob([result.bytes]) });
    if (!result.changed)
      return ['unchanged', 'already converted, left alone'];
    if (job.write) {
      step = 'write the file back; it is left as it was';
      await job.write(result.bytes);
    }
    return ['converted', 'converted'];
  } catch (error) {
    return ['failed', `could not ${step}: ${error.message}`];
  }
}

async function drain() {
  running = true;
  while (queue.length > 0) {
    const job = queue.shift();
    const [kind, text] = await convert(job);
    job.row.dataset.outcome = kind;
    job.row.querySelector('.outcome').textContent = text;
    ++done;
    show_count();
  }
  await offer_downloads();
  running = false;
  // Files given while the zip was made belong to this batch too.
  if (queue.length > 0)
    drain();
}

async function zip_of(files) {
  const parts = [];
  const zip = new fflate.Zip((error, chunk) => {
    if (error)
      throw error;
    parts.push(chunk);
  });
  for (const file of files) {
    const entry = new fflate.ZipPassThrough(file.path);
    zip.add(entry);
    entry.push(new Uint8Array(await file.blob.arrayBuffer()), true);
  }
  zip.end();
  return new Blob(parts, { type: 'application/zip' });
}

async function offer_downloads() {
  if (downloads.length === 0)
    return;
  const single = downloads.length === 1;
  const name = single ? downloads[0].path.split('/').pop() : 'blockbraider-converted.zip';
  const blob = single ? downloads[0].blob : await zip_of(downloads);
  const link = $('download');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.textContent = single ? `Download ${name}` : `Download ${downloads.length} files as ${name}`;
  link.hidden = false;
}

function copy_job(file, path) {
  return { path, read: () => file.arrayBuffer() };
}

function in_place_job(handle, path) {
  return {
    path,
    read: async () => (await handle.getFile()).arrayBuffer(),
    // The writable stream writes to a copy that replaces the file only when it closes.
    write: async (bytes) => {
      const stream = await handle.createWritable();
      try {
        await stream.write(bytes);
        await stream.close();
      } catch (error) {
        await stream.abort().catch(() => {});
        throw error;
      }
    },
  };
}

const by_path = (a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0);

async function* waves_below(directory, prefix) {
  for await (const [name, handle] of directory.entries()) {
    if (handle.kind === 'directory')
      yield* waves_below(handle, `${prefix}${name}/`);
    else if (is_wave(name))
      yield in_place_job(handle, prefix + name);
  }
}

// A dropped folder, read through the entry API that every browser has.
async function dropped_jobs(entry, jobs, inside_folder) {
  if (entry.isFile) {
    if (!inside_folder || is_wave(entry.name)) {
      const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
      jobs.push(copy_job(file, entry.fullPath.replace(/^\//, '')));
    }
    return;
  }
  const reader = entry.createReader();
  for (;;) {
    const children = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (children.length === 0)
      return;
    for (const child of children)
      await dropped_jobs(child, jobs, true);
  }
}

$('files').addEventListener('change', (event) => {
  enqueue([...event.target.files].map((file) => copy_job(file, file.name)));
  event.target.value = '';
});

$('folder').addEventListener('change', (event) => {
  const files = [...event.target.files].filter((file) => is_wave(file.name));
  enqueue(files.map((file) => copy_job(file, file.webkitRelativePath || file.name)).sort(by_path));
  event.target.value = '';
});

const drop = $('drop');
drop.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', async (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  const entries = [...event.dataTransfer.items].map((item) => item.webkitGetAsEntry()).filter(Boolean);
  const jobs = [];
  for (const entry of entries)
    await dropped_jobs(entry, jobs, false);
  enqueue(jobs);
});

if ('showDirectoryPicker' in window) {
  $('in-place').hidden = false;
  $('pick-folder').addEventListener('click', async () => {
    let directory;
    try {
      directory = await window.showDirectoryPicker({ mode: 'readwrite' });
    } catch {
      return;  // the picker was closed
    }
    const jobs = [];
    for await (const job of waves_below(directory, `${directory.name}/`))
      jobs.push(job);
    enqueue(jobs.sort(by_path));
  });
}

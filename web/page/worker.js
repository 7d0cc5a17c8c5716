// The page's worker: the converter compiled to WebAssembly (the module
// above) does every conversion, names every text and words every message;
// this script only moves bytes in and out of it, opens the zips the user
// gives and packs the zip the user takes away (fflate, above).
'use strict';

const ready = GleanTxtModule();
const utf8 = new TextDecoder('utf-8');
const encoder = new TextEncoder();
// Results go to the page in batches of at most this long a wait or this
// many files, so that it shows them as they come.
const BATCH_MS = 50;
const BATCH_FILES = 50;

let texts = [];  // [name, bytes] of the last run, for the zip of them all
// The files of the run as the page hands them over, and the reads waiting
// for them.
let arriving = [];
let handed = [];

function take(at, file) {
  if (arriving[at] === undefined) {
    handed[at] = file;
    return;
  }
  file.arrayBuffer().then(arriving[at].resolve, arriving[at].reject);
}

function bytesOf(module, pointer, size) {
  return module.HEAPU8.slice(pointer, pointer + size);
}

// Copies bytes into the module's memory for one call.
function withBytes(module, byteArrays, call) {
  const pointers = byteArrays.map((bytes) => {
    const pointer = module._gt_alloc(bytes.length);
    module.HEAPU8.set(bytes, pointer);
    return pointer;
  });
  try {
    return call(pointers);
  } finally {
    for (const pointer of pointers) module._gt_free(pointer);
  }
}

function cString(module, pointer) {
  let end = pointer;
  while (module.HEAPU8[end] !== 0) ++end;
  return utf8.decode(module.HEAPU8.subarray(pointer, end));
}

// Tells the module which file the next call is about.
function setSource(module, source) {
  const parts = [source.folder, source.below, source.shown || ''].map((text) => encoder.encode(text));
  withBytes(module, parts, ([f, b, s]) => module._gt_source(f, parts[0].length, b, parts[1].length, s, parts[2].length));
}

// The files a zip holds, in the zip's own order, each where the converter
// puts it; one that cannot be read is a file that failed, and entries whose
// names lead outside it or that are larger than any program are refused
// without being read.
function archiveEntries(module, source) {
  const names = [];
  const tooLarge = new Set();
  const largest = module._gt_largest_entry();
  let entries;
  try {
    entries = fflate.unzipSync(source.bytes, {
      filter: (entry) => {
        names.push(entry.name);
        if (entry.originalSize <= largest) return true;
        tooLarge.add(entry.name);
        return false;
      },
    });
  } catch (error) {
    return [{ ...source, broken: true }];
  }
  setSource(module, source);
  const files = [];
  for (const name of names) {
    // A folder's own entry holds nothing.
    if (name.endsWith('/') && !tooLarge.has(name) && entries[name].length === 0) continue;
    const encoded = encoder.encode(name);
    const inside = withBytes(module, [encoded], ([at]) => module._gt_entry(at, encoded.length)) === 1;
    const said = bytesOf(module, module._gt_said(), module._gt_said_size());
    const [folder, below, shown] = utf8.decode(said).split('\0');
    files.push({
      folder, below, shown, bytes: entries[name] || new Uint8Array(0),
      refused: !inside ? 'outside' : tooLarge.has(name) ? 'too-large' : null,
    });
  }
  return files;
}

function isArchive(module, bytes) {
  return withBytes(module, [bytes.subarray(0, 4)], ([at]) => module._gt_is_archive(at, Math.min(4, bytes.length)) === 1);
}

function order(module, sources) {
  const parts = [];
  for (const source of sources) {
    parts.push(encoder.encode(source.folder), new Uint8Array(1), encoder.encode(source.below), new Uint8Array(1));
  }
  const joined = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    joined.set(part, at);
    at += part.length;
  }
  return withBytes(module, [joined], ([pointer]) => {
    const indices = module._gt_order(pointer, joined.length, sources.length) >>> 2;
    return Array.from(module.HEAPU32.subarray(indices, indices + sources.length));
  });
}

function convertOne(module, source, toProgram) {
  setSource(module, source);
  if (source.broken) {
    module._gt_archive_broken();
  } else if (source.refused === 'outside') {
    module._gt_outside_entry();
  } else if (source.refused === 'too-large') {
    module._gt_too_large_entry();
  } else {
    withBytes(module, [source.bytes], ([bytes]) => {
      if (toProgram) module._gt_to_program(bytes, source.bytes.length);
      else module._gt_convert(bytes, source.bytes.length);
    });
  }
  return {
    name: utf8.decode(bytesOf(module, module._gt_name(), module._gt_name_size())),
    status: cString(module, module._gt_status_word()),
    shown: utf8.decode(bytesOf(module, module._gt_shown(), module._gt_shown_size())),
    message: utf8.decode(bytesOf(module, module._gt_message(), module._gt_message_size())),
    output: bytesOf(module, module._gt_text(), module._gt_text_size()),
  };
}

async function run(message) {
  const module = await ready;
  const toProgram = message.direction === 'to-program';
  // Each file is read as soon as the page hands it over, and converted as
  // soon as its turn comes and its bytes are there, in the order -t meets
  // them.
  const names = message.names;
  const reads = names.map((_, i) => new Promise((resolve, reject) => { arriving[i] = { resolve, reject }; }));
  handed.forEach((file, i) => take(i, file));
  const indices = order(module, names);
  module._gt_begin();
  texts = [];
  let batch = [];
  let sent = Date.now();
  let done = 0;
  let total = names.length;
  const flush = () => {
    postMessage({ type: 'results', results: batch, done, total });
    batch = [];
    sent = Date.now();
  };
  const convert = (source) => {
    const result = convertOne(module, source, toProgram);
    if (result.name !== '') texts.push([result.name, result.output]);
    if (!toProgram) result.text = utf8.decode(result.output);
    batch.push(result);
    ++done;
    if (Date.now() - sent >= BATCH_MS || batch.length >= BATCH_FILES) flush();
  };
  // A line of the run's own, in its place among the files.
  const say = (line) => {
    if (line !== '') batch.push({ note: line });
  };
  // The folder chosen whose files are being converted: when they end, the
  // run says whether it held a program.
  let folder = '';
  const endFolder = () => {
    if (folder === '') return;
    const shown = encoder.encode(folder);
    say(withBytes(module, [shown], ([at]) => cString(module, module._gt_folder_end(at, shown.length))));
    folder = '';
  };
  for (let i = 0; i < indices.length; ++i) {
    const file = names[indices[i]];
    if (file.folder !== folder) endFolder();
    folder = file.folder;
    const bytes = new Uint8Array(await reads[indices[i]]);
    reads[indices[i]] = null;
    const source = { folder: file.folder, below: file.below, bytes };
    if (!isArchive(module, bytes)) {
      convert(source);
      continue;
    }
    // A zip is a folder at its place, walked in its own order; one chosen
    // by itself is a source of its own.
    const entries = archiveEntries(module, source);
    total += entries.length - 1;
    entries.forEach(convert);
    if (file.folder === '') {
      folder = file.below;
      endFolder();
    }
  }
  endFolder();
  say(cString(module, module._gt_run_end()));
  flush();
  const summary = cString(module, module._gt_summary());
  postMessage({ type: 'finished', summary, total, written: texts.length });
}

function zipAll() {
  const tree = {};
  for (const [name, bytes] of texts) tree[name] = [bytes, { level: 6 }];
  const zipped = fflate.zipSync(tree);
  postMessage({ type: 'zip', bytes: zipped }, [zipped.buffer]);
}

onmessage = (event) => {
  const message = event.data;
  if (message.type === 'files') {
    message.files.forEach((file, i) => take(message.from + i, file));
    return;
  }
  if (message.type === 'run') {
    arriving = [];
    handed = [];
  }
  const work = message.type === 'run' ? run(message) : Promise.resolve(zipAll());
  work.catch((error) => postMessage({ type: 'error', text: String(error && error.stack || error) }));
};

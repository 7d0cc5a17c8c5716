// The page's worker: the converter compiled to WebAssembly (the module
// above) does every conversion, names every text, words every message and
// decides what becomes of each entry of a zip; this script only moves bytes
// in and out of it, opens the zips the user gives (zip.js, which reads a
// zip's directory and what it says of each entry; fflate, which reads one
// whose directory is lost entry by entry) and packs the zip the user takes
// away (fflate).
'use strict';

const ready = GleanTxtModule();
// Every entry is read here, in this worker: no worker of the library's own.
zip.configure({ useWebWorkers: false });
const utf8 = new TextDecoder('utf-8');
const encoder = new TextEncoder();
// Results go to the page in batches of at most this long a wait or this
// many files, so that it shows them as they come.
const BATCH_MS = 50;
const BATCH_FILES = 50;


// What the last run wrote, name -> its text or program's bytes, in its
// order: for the downloads.
let outputs = new Map();
const bytesToSave = (output) => (typeof output === 'string' ? encoder.encode(output) : output);
// The bytes of the run's files, in the order they are converted, as the
// page hands them over.
let arrivals = [];

function bytesOf(module, pointer, size) {
  return module.HEAPU8.slice(pointer, pointer + size);
}

function textOf(module, pointer, size) {
  return utf8.decode(module.HEAPU8.subarray(pointer, pointer + size));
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
  const parts = [source.folder, source.below].map((text) => encoder.encode(text));
  withBytes(module, parts, ([f, b]) => module._gt_source(f, parts[0].length, b, parts[1].length, f, 0));
}

function isArchive(module, bytes) {
  return withBytes(module, [bytes.subarray(0, 4)], ([at]) => module._gt_is_archive(at, Math.min(4, bytes.length)) === 1);
}

function order(module, sources) {
  const parts = [];
  for (const source of sources) {
    parts.push(encoder.encode(source.folder), new Uint8Array(1), encoder.encode(source.below), new Uint8Array(1));
  }
  const all = joined(parts);
  return withBytes(module, [all], ([pointer]) => {
    const indices = module._gt_order(pointer, all.length, sources.length) >>> 2;
    return Array.from(module.HEAPU32.subarray(indices, indices + sources.length));
  });
}

// The last file the module decided about, as the page shows it; its output
// stays here, for the downloads.
function lastFile(module) {
  return {
    name: textOf(module, module._gt_name(), module._gt_name_size()),
    status: cString(module, module._gt_status_word()),
    shown: textOf(module, module._gt_shown(), module._gt_shown_size()),
    message: textOf(module, module._gt_message(), module._gt_message_size()),
  };
}

// One run over the files: each converted as its turn comes in the order -t
// meets them, its bytes asked for a window ahead; the zips met among them
// read after them all, as -t reads them, each in its own order.
class Run {
  constructor(module, message) {
    this.module = module;
    this.toProgram = message.direction === 'to-program';
    this.batch = [];
    this.sent = Date.now();
    this.done = 0;
    this.taken = 0;  // files whose bytes have been taken
    this.total = message.names.length;
  }

  flush() {
    postMessage({ type: 'results', results: this.batch, done: this.done, total: this.total, taken: this.taken });
    this.batch = [];
    this.sent = Date.now();
  }

  tell(result) {
    this.batch.push(result);
    ++this.done;
    if (Date.now() - this.sent >= BATCH_MS || this.batch.length >= BATCH_FILES) this.flush();
  }

  // A line of the run's own, in its place among the files.
  say(line) {
    if (line !== '') this.batch.push({ note: line });
  }

  // The file the module was last told of, converted from these bytes.
  convert(bytes) {
    const module = this.module;
    withBytes(module, [bytes], ([at]) => {
      if (this.toProgram) module._gt_to_program(at, bytes.length);
      else module._gt_convert(at, bytes.length);
    });
    this.told();
  }

  // The module's last file, shown and kept.
  told() {
    const module = this.module;
    const result = lastFile(module);
    if (result.name !== '') {
      const size = module._gt_text_size();
      // A text is kept as the page shows it, made its bytes again only
      // for a download: the converter's UTF-8, it decodes and encodes back
      // to the same bytes.
      if (this.toProgram) {
        outputs.set(result.name, bytesOf(module, module._gt_text(), size));
      } else {
        result.text = textOf(module, module._gt_text(), size);
        outputs.set(result.name, result.text);
      }
    }
    this.tell(result);
  }

  // The entry of a zip that the module is told of: 0 passed by, 1 told,
  // 2 its bytes wanted.
  entry(name, extra, size, madeBy, attributes) {
    const module = this.module;
    const step = withBytes(module, [name, extra], ([at, extraAt]) => module._gt_zip_entry(at, name.length, extraAt,
      extra.length, size, madeBy, attributes, this.toProgram ? 1 : 0));
    if (step === 1) this.told();
    return step;
  }

  // A zip as a folder of its name. Read by its directory, each entry known
  // by what the directory says of it; a zip whose directory cannot be read
  // is read entry by entry from its start, as -t reads one, as far as it
  // goes.
  async archive(source) {
    const module = this.module;
    setSource(module, source);
    module._gt_zip_begin();
    let entries = null;
    try {
      entries = await new zip.ZipReader(new zip.Uint8ArrayReader(source.bytes)).getEntries();
    } catch (error) {
      entries = null;
    }
    if (entries === null) {
      this.archiveFromItsStart(source.bytes);
      return;
    }
    this.total += entries.length - 1;
    for (const entry of entries) {
      const step = this.entry(entry.rawFilename, entry.rawExtraField, entry.uncompressedSize, entry.versionMadeBy >> 8,
        entry.externalFileAttributes >>> 0);
      // A folder's entry is no result.
      if (step === 0) --this.total;
      if (step !== 2) continue;
      let bytes;
      try {
        bytes = await entry.getData(new zip.Uint8ArrayWriter());
      } catch (error) {
        // An entry that cannot be read to its end is the last read.
        module._gt_entry_damaged();
        this.told();
        break;
      }
      this.convert(bytes);
    }
    this.say(cString(module, module._gt_zip_end()));
  }

  // Entry by entry from the zip's start, each as its own header gives it:
  // the one cut short is damaged, those before it whole; a zip of which no
  // entry can be read is a file that failed.
  archiveFromItsStart(bytes) {
    const module = this.module;
    let found = 0;
    let reading = null;  // the entry whose bytes are coming, and them
    let after = 0;  // where the last entry's header ended
    const unzip = new fflate.Unzip((file) => {
      // An entry whose bytes never ended before the next began.
      if (reading !== null) {
        reading = null;
        module._gt_entry_damaged();
        this.told();
      }
      ++found;
      ++this.total;
      // Its header states its size unless the size comes after its bytes.
      const size = typeof file.originalSize === 'number' ? file.originalSize : -1;
      const header = headerOf(bytes, after, file.name);
      after = header.end;
      const step = this.entry(header.name, header.extra, size, -1, 0);
      if (step === 0) --this.total;
      if (step !== 2) return;
      const pieces = [];
      reading = pieces;
      file.ondata = (error, piece, final) => {
        if (error) return;
        pieces.push(piece);
        if (!final) return;
        reading = null;
        this.convert(pieces.length === 1 ? pieces[0] : joined(pieces));
      };
      file.start();
    });
    unzip.register(fflate.UnzipInflate);
    let failed = false;
    try {
      unzip.push(bytes, true);
    } catch (error) {
      failed = true;
    }
    if (reading !== null) {
      module._gt_entry_damaged();
      this.told();
    } else if (failed || found === 0) {
      // Told as a file of its own, the zip is one result more.
      module._gt_zip_damaged();
      this.told();
      return;
    }
    // The zip itself is no result: its entries are.
    --this.total;
    this.say(cString(module, module._gt_zip_end()));
  }
}

// The name that fflate gives decoded (one not said to be UTF-8 as Latin-1)
// as the zip stores it, and the extra fields beside it, for the module to
// read as the command line does: from the first local header at or after
// `from` whose name decodes so.
function headerOf(bytes, from, decoded) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let at = bytes.indexOf(0x50, from); at >= 0 && at + 30 <= bytes.length; at = bytes.indexOf(0x50, at + 1)) {
    if (view.getUint32(at, true) !== 0x04034b50) continue;
    const nameEnd = at + 30 + view.getUint16(at + 26, true);
    const end = nameEnd + view.getUint16(at + 28, true);
    const stored = bytes.subarray(at + 30, nameEnd);
    let name = '';
    if (view.getUint16(at + 6, true) & 0x800) {
      name = utf8.decode(stored);
    } else {
      for (const byte of stored) name += String.fromCharCode(byte);
    }
    if (name === decoded) return { name: stored, extra: bytes.subarray(nameEnd, end), end };
  }
  return { name: encoder.encode(decoded), extra: new Uint8Array(0), end: from };
}

function joined(pieces) {
  const whole = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
  let at = 0;
  for (const piece of pieces) {
    whole.set(piece, at);
    at += piece.length;
  }
  return whole;
}

async function run(message) {
  const module = await ready;
  const { names } = message;
  const indices = order(module, names);
  arrivals = indices.map(() => {
    const arrival = { here: false };
    arrival.bytes = new Promise((resolve, reject) => Object.assign(arrival, { resolve, reject }));
    return arrival;
  });
  postMessage({ type: 'order', order: indices });
  module._gt_begin();
  outputs = new Map();
  const work = new Run(module, message);
  // The folder chosen whose files are being converted: when they end, the
  // run says whether it held a program.
  let folder = '';
  const endFolder = () => {
    if (folder === '') return;
    const shown = encoder.encode(folder);
    work.say(withBytes(module, [shown], ([at]) => cString(module, module._gt_folder_end(at, shown.length))));
    folder = '';
  };
  const archives = [];
  for (let i = 0; i < indices.length; ++i) {
    const file = names[indices[i]];
    if (file.folder !== folder) endFolder();
    folder = file.folder;
    // The page reads no further ahead than it knows taken (each batch of
    // results tells it): told too whenever a file's bytes are awaited, it
    // never waits for this while this waits for it.
    if (!arrivals[i].here) postMessage({ type: 'taken', taken: i });
    const bytes = new Uint8Array(await arrivals[i].bytes);
    arrivals[i] = null;
    work.taken = i + 1;
    const source = { folder: file.folder, below: file.below, bytes };
    setSource(module, source);
    if (isArchive(module, bytes)) {
      module._gt_archive_met();
      archives.push(source);
      continue;
    }
    work.convert(bytes);
  }
  endFolder();
  for (const source of archives) await work.archive(source);
  work.say(cString(module, module._gt_run_end()));
  work.flush();
  const summary = cString(module, module._gt_summary());
  postMessage({ type: 'finished', summary, total: work.total, written: outputs.size });
}

function zipAll() {
  const tree = {};
  for (const [name, output] of outputs) tree[name] = [bytesToSave(output), { level: 6 }];
  const zipped = fflate.zipSync(tree);
  postMessage({ type: 'zip', bytes: zipped }, [zipped.buffer]);
}

onmessage = (event) => {
  const message = event.data;
  if (message.type === 'bytes') {
    for (const item of message.items) {
      arrivals[item.at].here = true;
      if (item.buffer) arrivals[item.at].resolve(item.buffer);
      else arrivals[item.at].reject(new Error(item.error));
    }
    return;
  }
  if (message.type === 'one') {
    postMessage({ type: 'one', name: message.name, bytes: bytesToSave(outputs.get(message.name)) });
    return;
  }
  const work = message.type === 'run' ? run(message) : Promise.resolve(zipAll());
  work.catch((error) => postMessage({ type: 'error', text: String(error && error.stack || error) }));
};

// The page's own script: it takes the files the user gives, hands their
// bytes to the worker, shows what the converter made of each and gives the
// results back as downloads. No rule of the conversion is here: the names,
// statuses, texts and messages all come from the converter.
'use strict';

(() => {
  const $ = (selector) => document.querySelector(selector);
  const filesInput = $('input[data-role=files]');
  const folderInput = $('input[data-role=folder]');
  const direction = $('[data-role=direction]');
  const drop = $('[data-role=drop]');
  const list = $('[data-role=results]');
  const summary = $('[data-role=summary]');
  const working = $('[data-role=working]');
  const progress = $('[data-role=progress]');
  const progressText = $('[data-role=progress-text]');
  const downloadAll = $('button[data-role=download-all]');

  // The worker is made from the page's own text: as a data: address it is
  // no request at all; a browser that refuses those takes it as a blob.
  const workerSource = $('#worker-source').textContent;
  let worker;
  try {
    worker = new Worker(`data:text/javascript;charset=utf-8,${encodeURIComponent(workerSource)}`);
  } catch (error) {
    worker = new Worker(URL.createObjectURL(new Blob([workerSource], { type: 'text/javascript' })));
  }
  // The next turn of the page's loop, after any input waiting: a timer
  // would wait 4 ms more at every turn after the first few.
  const turns = new MessageChannel();
  const waiting = [];
  turns.port1.onmessage = () => waiting.shift()();
  const nextTurn = (work) => {
    waiting.push(work);
    turns.port2.postMessage(null);
  };
  let runDirection = 'to-text';
  let pending = null;  // a choice made while a run goes on, taken after it
  let startedAt = 0;
  // The files' bytes are read here, on the page, many at once, a window
  // ahead of the worker's conversions, and handed to it as they come
  // without a copy: a File handed to a worker costs the browser a look at
  // its file first (as its size does), as much as reading it.
  const READS_AT_ONCE = 256;
  const AHEAD_FILES = 1024;
  const AHEAD_BYTES = 64 << 20;
  const FIRST_READS = 16;
  let reading = null;

  function save(bytes, name, type) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type }));
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  const baseName = (path) => path.slice(path.lastIndexOf('/') + 1);

  // One element per file found: its name, status, download and message
  // always in view, its text (with line numbers) when opened, so that
  // thousands of results cost little until they are read.
  function resultElement(result) {
    const item = document.createElement('li');
    item.dataset.role = 'result';
    item.dataset.name = result.name;
    item.dataset.status = result.status;
    const head = document.createElement('div');
    head.className = 'head';
    const shown = document.createElement('span');
    shown.className = 'name';
    shown.textContent = result.name !== '' && result.name !== result.shown ? `${result.shown} \u2192 ${result.name}` : result.shown;
    const status = document.createElement('span');
    status.className = 'status';
    status.textContent = result.status;
    head.append(shown, status);
    item.append(head);
    if (result.name !== '') {
      const save = document.createElement('button');
      save.type = 'button';
      save.dataset.role = 'download';
      save.textContent = 'Download';
      save.setAttribute('aria-label', `Download ${result.name}`);
      save.dataset.name = result.name;
      head.append(save);
    }
    if (result.message !== '') {
      const message = document.createElement('p');
      message.dataset.role = 'message';
      message.textContent = result.message;
      item.append(message);
    }
    if (result.name !== '' && runDirection === 'to-text') {
      const details = document.createElement('details');
      const opener = document.createElement('summary');
      opener.textContent = 'Text';
      opener.setAttribute('aria-label', `Text of ${result.name}`);
      const view = document.createElement('div');
      view.className = 'text';
      const pre = document.createElement('pre');
      pre.textContent = result.text;
      view.append(pre);
      details.append(opener, view);
      details.addEventListener('toggle', () => {
        if (!details.open || view.querySelector('.gutter')) return;
        const gutter = document.createElement('div');
        gutter.className = 'gutter';
        gutter.setAttribute('aria-hidden', 'true');
        const lines = pre.textContent.split('\n').length - (pre.textContent.endsWith('\n') ? 1 : 0);
        gutter.textContent = Array.from({ length: lines }, (_, i) => i + 1).join('\n');
        view.prepend(gutter);
      });
      item.append(details);
    }
    return item;
  }

  // Results are shown a few milliseconds' worth at a time, between which
  // the page answers its user: a worker faster than the page's drawing
  // never holds it up.
  const queue = [];
  let draining = false;
  let finished = null;

  function finish(message) {
    reading = null;
    working.hidden = true;
    summary.textContent = message.summary;
    downloadAll.disabled = message.written === 0;
    document.body.dataset.state = 'done';
    // How long the run took, from the files given to the last result
    // shown and laid out, in milliseconds: for those who time the page.
    void list.offsetHeight;
    document.body.dataset.took = String(Math.round(performance.now() - startedAt));
    document.body.dataset.runs = String(Number(document.body.dataset.runs || 0) + 1);
    if (pending) {
      const next = pending;
      pending = null;
      start(next);
    }
  }

  // A line of the run's own (a folder without programs), where the
  // command line says it.
  function noteElement(text) {
    const note = document.createElement('li');
    note.dataset.role = 'note';
    note.className = 'note';
    note.textContent = text;
    return note;
  }

  function drain() {
    // While files are still being read the reads come first: each one
    // waits for this thread to take its bytes.
    const stillReading = reading !== null && reading.order !== null && reading.got < reading.order.length;
    const until = performance.now() + (stillReading ? 2 : 12);
    const batch = document.createDocumentFragment();
    let last = null;
    while (queue.length > 0 && performance.now() < until) {
      const item = queue.shift();
      if (item.result.note !== undefined) {
        batch.append(noteElement(item.result.note));
        continue;
      }
      batch.append(resultElement(item.result));
      last = item;
    }
    list.append(batch);
    if (last !== null) {
      progress.max = last.total;
      progress.value = last.done;
      progressText.textContent = `${last.done} of ${last.total}`;
    }
    if (queue.length > 0) {
      nextTurn(drain);
      return;
    }
    draining = false;
    if (finished !== null) {
      const message = finished;
      finished = null;
      finish(message);
    }
  }

  worker.onmessage = (event) => {
    const message = event.data;
    if (message.type === 'order') {
      reading.order = message.order;
      readMore();
    } else if (message.type === 'taken') {
      taken(message.taken);
    } else if (message.type === 'results') {
      taken(message.taken);
      // The files of the batch are its last done; its notes count none.
      let done = message.done - message.results.filter((result) => result.note === undefined).length;
      for (const result of message.results) {
        if (result.note === undefined) ++done;
        queue.push({ result, done, total: message.total });
      }
      if (!draining) {
        draining = true;
        nextTurn(drain);
      }
    } else if (message.type === 'finished') {
      if (draining) finished = message;
      else finish(message);
    } else if (message.type === 'one') {
      save(message.bytes, baseName(message.name), runDirection === 'to-text' ? 'text/plain;charset=utf-8' : 'application/octet-stream');
    } else if (message.type === 'zip') {
      save(message.bytes, runDirection === 'to-text' ? 'gleantxt-texts.zip' : 'gleantxt-programs.zip', 'application/zip');
    } else if (message.type === 'error') {
      finish({ summary: `The converter stopped: ${message.text}`, written: 0 });
    }
  };

  // Files as the user gave them: chosen one by one (named, as -t's
  // SOURCEs are), or below a folder chosen or dropped.
  function start(files) {
    if (document.body.dataset.state === 'running') {
      pending = files;
      return;
    }
    document.body.dataset.state = 'running';
    startedAt = performance.now();
    runDirection = direction.value;
    list.replaceChildren();
    downloadAll.disabled = true;
    summary.textContent = `Reading ${files.length} files\u2026`;
    progress.value = 0;
    progress.max = Math.max(files.length, 1);
    progressText.textContent = '';
    working.hidden = false;
    // Their names go to the worker, which answers with the order it
    // converts them in; their bytes follow in that order (reading).
    reading = { got: 0, gotBytes: 0, files, order: null, next: 0, reads: 0, taken: 0, ahead: 0, sizes: [], arrived: [], posting: false };
    worker.postMessage({ type: 'run', direction: runDirection, names: files.map(({ folder, below }) => ({ folder, below })) });
  }

  function readMore() {
    const r = reading;
    // Sizes are known once read: the reads in flight are held to what the
    // files read so far weigh on average, a few until the first is there,
    // and one at least whenever nothing waits for the worker.
    const weight = r.got > 0 ? r.gotBytes / r.got : 0;
    const room = () => (r.reads === 0 && r.ahead === 0)
      || ((r.got > 0 || r.reads < FIRST_READS) && r.ahead + (r.reads + 1) * weight <= AHEAD_BYTES);
    while (r.reads < READS_AT_ONCE && r.next < r.order.length && r.next - r.taken < AHEAD_FILES && room()) {
      const at = r.next++;
      // Its size is not asked for: the browser would look at the file
      // again to give it.
      const file = r.files[r.order[at]].file;
      ++r.reads;
      file.arrayBuffer().then((buffer) => arrived(r, { at, buffer }), (error) => arrived(r, { at, error: String(error) }));
    }
  }

  function arrived(r, item) {
    if (r !== reading) return;
    --r.reads;
    if (item.buffer) {
      r.sizes[item.at] = item.buffer.byteLength;
      r.ahead += item.buffer.byteLength;
      r.gotBytes += item.buffer.byteLength;
    }
    r.arrived.push(item);
    ++r.got;
    if (!r.posting) {
      r.posting = true;
      nextTurn(() => {
        r.posting = false;
        if (r !== reading) return;
        const items = r.arrived;
        r.arrived = [];
        worker.postMessage({ type: 'bytes', items }, items.filter((one) => one.buffer).map((one) => one.buffer));
      });
    }
    readMore();
  }

  // The worker has taken this many of the files: their bytes are off the
  // window.
  function taken(count) {
    const r = reading;
    if (r === null || r.order === null) return;
    while (r.taken < count) r.ahead -= r.sizes[r.taken++] || 0;
    readMore();
  }

  function chosenFiles(input) {
    const files = [];
    for (const file of input.files) {
      const path = file.webkitRelativePath || '';
      const slash = path.indexOf('/');
      files.push(slash > 0 ? { folder: path.slice(0, slash), below: path.slice(slash + 1), file }
                           : { folder: '', below: file.name, file });
    }
    input.value = '';
    return files;
  }

  filesInput.addEventListener('change', () => start(chosenFiles(filesInput)));
  folderInput.addEventListener('change', () => start(chosenFiles(folderInput)));
  downloadAll.addEventListener('click', () => worker.postMessage({ type: 'zip' }));
  list.addEventListener('click', (event) => {
    const button = event.target.closest('button[data-role=download]');
    if (!button) return;
    worker.postMessage({ type: 'one', name: button.dataset.name });
  });

  // Dropped folders are walked through the entries the browser gives.
  async function entriesBelow(entry, folder, below, files) {
    if (entry.isFile) {
      const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
      files.push({ folder, below, file });
      return;
    }
    const reader = entry.createReader();
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (batch.length === 0) break;
      for (const child of batch) await entriesBelow(child, folder, below === '' ? child.name : `${below}/${child.name}`, files);
    }
  }

  drop.addEventListener('dragover', (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', async (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    const files = [];
    const entries = Array.from(event.dataTransfer.items, (item) => item.webkitGetAsEntry && item.webkitGetAsEntry());
    if (entries.every(Boolean)) {
      for (const entry of entries) {
        if (entry.isDirectory) await entriesBelow(entry, entry.name, '', files);
        else await entriesBelow(entry, '', entry.name, files);
      }
    } else {
      for (const file of event.dataTransfer.files) files.push({ folder: '', below: file.name, file });
    }
    start(files);
  });
})();

// The page in a real browser, opened from disk, held against the command
// line: every text, name, status and message the page shows is what
// `gleantxt -t` gives for the same files, and the zip it hands back is the
// tree -t writes.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import * as fflate from 'fflate';
import { execFileSync, launch, makePrograms, pagePath, pageUrl, root, run, tempFolder, treeOf } from './browser.mjs';

const samples = process.env.GLEANTXT_SAMPLES || path.join(root, '../shared/samples');
const sampleNames = ['opolua_Music', 'opldev_TESTOPX2', 'opldev_TOPXCLBK'];
const haveSamples = sampleNames.every((name) => fs.existsSync(path.join(samples, name)));
const work = tempFolder('page');
const utf8 = new TextDecoder('utf-8');

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// A page of its own, with every request it and its worker make logged.
async function openPage(options = {}, url = pageUrl) {
  const context = await browser.newContext({ acceptDownloads: true, ...options });
  const page = await context.newPage();
  const requests = [];
  context.on('request', (request) => requests.push(request.url()));
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url);
  return { page, context, requests, errors };
}

// Gives the files to an input of the page and waits for the run to end.
async function choose(page, role, files) {
  const runs = Number(await page.evaluate(() => document.body.dataset.runs || 0));
  await page.setInputFiles(`input[type=file][data-role=${role}]`, files);
  await page.waitForFunction((before) => Number(document.body.dataset.runs || 0) > before, runs, { timeout: 60000 });
}

// Every line the page says, of a file or of the run, in its order.
async function linesOf(page) {
  return page.$$eval('[data-role=result] [data-role=message], [data-role=note]', (lines) => lines.map((line) => line.textContent));
}

async function resultsOf(page) {
  return page.$$eval('[data-role=result]', (items) => items.map((item) => ({
    name: item.dataset.name,
    status: item.dataset.status,
    text: item.querySelector('pre')?.textContent ?? null,
    message: item.querySelector('[data-role=message]')?.textContent ?? '',
  })));
}

function write(file, bytes) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, bytes);
}

// A backup as a Series 5 leaves one: programs with and without an ending
// in folders of their own, documents of other applications, a program cut
// short.
function makeBackup(folder) {
  const sample = (name) => fs.readFileSync(path.join(samples, name));
  write(path.join(folder, 'System/Apps/Music/Music'), sample('opolua_Music'));
  write(path.join(folder, 'Documents/OPL/TESTOPX2.OPL'), sample('opldev_TESTOPX2'));
  write(path.join(folder, 'Documents/OPL/TOPXCLBK'), sample('opldev_TOPXCLBK'));
  write(path.join(folder, 'Documents/Letter'), 'Dear Sir\x06Regards\x06');
  write(path.join(folder, 'Documents/notes.txt'), 'Shopping: milk\n');
  write(path.join(folder, 'Damaged/Cut'), sample('opolua_Music').subarray(0, 500));
  write(path.join(folder, 'greeting.opl'), fs.readFileSync(path.join(root, 'samples/greeting.opl')));
}

// What -t makes of the sources: the tree it writes, and what -v says of
// them on standard error, a line for each file but the converted, and the
// summary.
function commandLine(sources, cwd, options = []) {
  const target = path.join(cwd, `out-${Math.random().toString(36).slice(2)}`);
  const plain = run([...options, '-t', target, ...sources], { cwd });
  const tree = treeOf(target);
  fs.rmSync(target, { recursive: true, force: true });
  const verbose = run([...options, '-v', '-t', target, ...sources], { cwd });
  const said = verbose.stderr.trimEnd().split('\n');
  // -v says more, never otherwise.
  for (const line of plain.stderr.split('\n').filter((l) => l !== '')) assert.ok(said.includes(line), line);
  return {
    tree,
    // What -v says of each file, but the texts it wrote: the page shows
    // those as its list.
    lines: said.slice(0, -1).filter((line) => !line.includes(' -> ')),
    summary: said.at(-1),
  };
}

// Each text the page shows is the text -t wrote under the same name, byte
// for byte, and -t wrote no text the page does not show.
function assertSameTexts(results, expected) {
  const shown = results.filter((r) => r.text !== null);
  assert.deepEqual(shown.map((r) => r.name).sort(), [...expected.tree.keys()].sort());
  for (const result of shown) {
    assert.equal(Buffer.from(result.text, 'utf8').compare(expected.tree.get(result.name)), 0, `the text of ${result.name}`);
  }
}

describe('programs to texts', { skip: !haveSamples && `the samples are not in ${samples}` }, () => {
  test('three chosen programs and a chosen non-program give -t\'s texts and messages', async () => {
    const { page, requests, errors } = await openPage();
    const folder = path.join(work, 'chosen');
    fs.mkdirSync(folder, { recursive: true });
    for (const name of sampleNames) fs.copyFileSync(path.join(samples, name), path.join(folder, name));
    fs.copyFileSync(path.join(samples, 'opolua_Music.reference.txt'), path.join(folder, 'Music.reference.txt'));
    const names = [...sampleNames, 'Music.reference.txt'];
    await choose(page, 'files', names.map((name) => path.join(folder, name)));
    const results = await resultsOf(page);
    const expected = commandLine(names, folder);
    assert.deepEqual(results.map((r) => [r.name, r.status]), [
      ['', 'failed'], ['opldev_TESTOPX2.txt', 'converted'], ['opldev_TOPXCLBK.txt', 'converted'],
      ['opolua_Music.txt', 'converted'],
    ]);
    assertSameTexts(results, expected);
    assert.deepEqual(await linesOf(page), expected.lines);
    assert.equal(await page.textContent('[data-role=summary]'), expected.summary);
    assert.deepEqual(errors, []);
    assert.deepEqual(requests, [pageUrl]);
  });

  test('a backup folder: names, skips, a damaged program kept, and the zip of it all is -t\'s tree', async () => {
    const { page, requests } = await openPage();
    const backup = path.join(work, 'backup');
    makeBackup(backup);
    await choose(page, 'folder', backup);
    const results = await resultsOf(page);
    const expected = commandLine(['backup'], work);
    const byStatus = (status) => results.filter((r) => r.status === status).map((r) => r.name);
    assert.equal(byStatus('converted').length, 4);
    assert.deepEqual(byStatus('kept-damaged'), ['backup/Damaged/Cut.txt']);
    assert.equal(byStatus('skipped').length, 2);
    assertSameTexts(results, expected);
    // The command line names the damaged program in the same words.
    assert.deepEqual(await linesOf(page), expected.lines);
    assert.equal(await page.textContent('[data-role=summary]'), expected.summary);

    const [download] = await Promise.all([page.waitForEvent('download'), page.click('button[data-role=download-all]')]);
    assert.equal(download.suggestedFilename(), 'gleantxt-texts.zip');
    const zipped = await unzipped(download, 'texts');
    assert.deepEqual([...zipped.keys()].sort(), [...expected.tree.keys()].sort());
    for (const [name, bytes] of expected.tree) assert.equal(zipped.get(name).compare(bytes), 0, name);
    assert.deepEqual(requests, [pageUrl]);
  });

  test('a folder without programs says so, as -t says it', async () => {
    const { page } = await openPage();
    const nothing = path.join(work, 'nothing');
    write(path.join(nothing, 'Letter'), 'Dear Sir\x06');
    write(path.join(nothing, 'sub/notes.txt'), 'milk\n');
    await choose(page, 'folder', nothing);
    const expected = commandLine(['nothing'], work);
    assert.deepEqual(await linesOf(page), expected.lines);
    assert.equal(expected.lines.at(-1), 'No program found - nothing');
    assert.equal(await page.textContent('[data-role=summary]'), expected.summary);
  });

  test('zips chosen are read as -t reads them: as folders of their names, entries outside refused', async () => {
    const { page } = await openPage();
    const backup = path.join(work, 'zipped/backup');
    makeBackup(backup);
    const zip = path.join(work, 'zipped/backup.zip');
    execFileSync('bsdtar', ['--format', 'zip', '-cf', zip, '-C', backup, '.']);
    // One that climbs out of its folder, beside a program.
    const evil = path.join(work, 'zipped/evil');
    write(path.join(evil, 'ok/Music'), fs.readFileSync(path.join(samples, 'opolua_Music')));
    write(path.join(evil, 'up'), 'x');
    const evilZip = path.join(work, 'zipped/evil.zip');
    execFileSync('bsdtar', ['--format', 'zip', '-cf', evilZip, '-s', ',^up$,../up,', '-C', evil, 'ok/Music', 'up']);
    await choose(page, 'files', [zip, evilZip]);
    const results = await resultsOf(page);
    const expected = commandLine(['backup.zip', 'evil.zip'], path.dirname(zip));
    assertSameTexts(results, expected);
    assert.ok(expected.tree.has('backup/System/Apps/Music/Music.txt'));
    assert.deepEqual(await linesOf(page), expected.lines);
    assert.ok(expected.lines.includes('Archive entry outside its folder, not written - evil.zip/../up'));
    assert.equal(await page.textContent('[data-role=summary]'), expected.summary);
  });

  // Names as the tools that zipped a backup stored them: UTF-8 said so, as
  // bsdtar writes it; CP437, as an old Windows wrote it, also in a zip
  // whose directory is lost; Windows-1252 with its UTF-8 in Info-ZIP's
  // extra field. Each is the name -t gives.
  test('entries are named as -t names them, whatever the zip stored their names in', async () => {
    const { page } = await openPage();
    const names = path.join(work, 'names');
    const music = fs.readFileSync(path.join(samples, 'opolua_Music'));
    write(path.join(names, 'in/Müsik'), music);
    execFileSync('bsdtar', ['-a', '-cf', path.join(names, 'bsdtar.zip'), '-C', path.join(names, 'in'), '.']);
    const latin = Buffer.from([0x4d, 0xfc, 0x73, 0x69, 0x6b]);
    write(path.join(names, 'cp437.zip'), namedZip(Buffer.from([0x4d, 0x81, 0x73, 0x69, 0x6b]), Buffer.alloc(0), music));
    write(path.join(names, 'beside.zip'), namedZip(latin, unicodePathField(latin, Buffer.from('Müsik')), music));
    // Without its directory, read entry by entry from its start.
    for (const name of ['cp437', 'beside']) {
      const whole = fs.readFileSync(path.join(names, `${name}.zip`));
      write(path.join(names, `${name}-cut.zip`), whole.subarray(0, whole.length - 10));
    }
    const zips = ['bsdtar.zip', 'cp437.zip', 'beside.zip', 'cp437-cut.zip', 'beside-cut.zip'];
    await choose(page, 'files', zips.map((name) => path.join(names, name)));
    const expected = commandLine(zips, names);
    assert.deepEqual([...expected.tree.keys()].sort(),
      ['beside-cut/Müsik.txt', 'beside/Müsik.txt', 'bsdtar/Müsik.txt', 'cp437-cut/Müsik.txt', 'cp437/Müsik.txt']);
    assertSameTexts(await resultsOf(page), expected);
    assert.deepEqual(await linesOf(page), expected.lines);
    assert.equal(await page.textContent('[data-role=summary]'), expected.summary);
  });

  // Cut short anywhere, a zip keeps on the page what -t keeps of it, told
  // in the same words: the entries before the cut whole, the one cut
  // damaged, a zip cut before its first entry a file that failed, one
  // that lost only its directory read whole.
  test('zips cut short keep the entries -t keeps, with its messages', async () => {
    const { page } = await openPage();
    const cuts = path.join(work, 'cuts');
    fs.mkdirSync(cuts, { recursive: true });
    // C's text does not compress, so that a cut near the end falls in it.
    let noise = '';
    for (let x = 1; noise.length < 4000;) {
      x = (x * 1103515245 + 12345) >>> 0;
      noise += String.fromCharCode(65 + ((x >>> 16) % 26));
    }
    const greeting = fs.readFileSync(path.join(root, 'samples/greeting.opl'));
    write(path.join(cuts, 'in/A'), greeting);
    write(path.join(cuts, 'in/B'), fs.readFileSync(path.join(samples, 'opolua_Music')));
    write(path.join(cuts, 'in/C'), Buffer.concat([greeting.subarray(0, 40), Buffer.from(noise)]));
    write(path.join(cuts, 'in/notes'), 'not a program\n');
    const whole = path.join(cuts, 'whole.zip');
    execFileSync('bsdtar', ['--format', 'zip', '-cf', whole, '-C', path.join(cuts, 'in'), 'notes', 'A', 'B', 'C']);
    const bytes = fs.readFileSync(whole);
    // Where A's entry begins: its header's signature after the first's.
    const secondEntry = bytes.indexOf(Buffer.from('PK\x03\x04'), 4);
    const cutsAt = {
      'in-the-last-entry.zip': bytes.length - 600,
      'in-an-entry-after-a-skip.zip': secondEntry + 31 + 100,
      'in-the-first-header.zip': 20,
      'in-the-directory.zip': bytes.length - 10,
    };
    for (const [name, at] of Object.entries(cutsAt)) fs.writeFileSync(path.join(cuts, name), bytes.subarray(0, at));
    fs.writeFileSync(path.join(cuts, 'no-zip-at-all.zip'), 'PK\x03\x04 and nothing of a zip');
    for (const name of [...Object.keys(cutsAt), 'no-zip-at-all.zip']) {
      await choose(page, 'files', [path.join(cuts, name)]);
      const expected = commandLine([name], cuts);
      assertSameTexts(await resultsOf(page), expected);
      assert.deepEqual(await linesOf(page), expected.lines, name);
      assert.equal(await page.textContent('[data-role=summary]'), expected.summary, name);
    }
    // The cut that matters most: the entries before it kept.
    const last = commandLine(['in-the-last-entry.zip'], cuts);
    assert.deepEqual([...last.tree.keys()].sort(), ['in-the-last-entry/A.txt', 'in-the-last-entry/B.txt']);
    assert.ok(last.lines.includes('Damaged archive - in-the-last-entry.zip/C'));
    assert.ok(commandLine(['in-an-entry-after-a-skip.zip'], cuts).lines.includes('Damaged archive - in-an-entry-after-a-skip.zip/A'));
  });

  // What a zip's directory says an entry is: a link (by tar from a real
  // one, or stated by a Unix system), a device, a pipe (which -t's library
  // reads as a file), a folder stated by DOS, and a link's mode from a
  // system whose attributes say no such thing.
  test('entries of zips that are links, devices or folders are told as -t tells them', async () => {
    const { page } = await openPage();
    const kinds = path.join(work, 'kinds');
    const program = fs.readFileSync(path.join(root, 'samples/greeting.opl'));
    write(path.join(kinds, 'tree/greeting.opl'), program);
    fs.symlinkSync('greeting.opl', path.join(kinds, 'tree/link'));
    execFileSync('bsdtar', ['--format', 'zip', '-cf', path.join(kinds, 'tar.zip'), '-C', path.join(kinds, 'tree'), 'link', 'greeting.opl']);
    const unix = 3;
    const dos = 0;
    const made = fflate.zipSync({
      'Music': [program, { os: unix, attrs: 0o100644 << 16 }],
      'link': [new TextEncoder().encode('Music'), { os: unix, attrs: (0o120777 << 16) >>> 0 }],
      'fifo': [new Uint8Array(0), { os: unix, attrs: 0o010644 << 16 }],
      'tty': [new Uint8Array(0), { os: unix, attrs: 0o020644 << 16 }],
      'SUB': [new Uint8Array(0), { os: dos, attrs: 0x10 }],
      'mac': [new TextEncoder().encode('Music'), { os: 19, attrs: (0o120777 << 16) >>> 0 }],
    });
    fs.writeFileSync(path.join(kinds, 'made.zip'), made);
    await choose(page, 'files', [path.join(kinds, 'tar.zip'), path.join(kinds, 'made.zip')]);
    const expected = commandLine(['tar.zip', 'made.zip'], kinds);
    assertSameTexts(await resultsOf(page), expected);
    assert.deepEqual(await linesOf(page), expected.lines);
    assert.equal(await page.textContent('[data-role=summary]'), expected.summary);
    for (const line of ['Archive entry is a link, not followed - tar.zip/link', 'Archive entry is a link, not followed - made.zip/link',
      'Skipped - made.zip/tty: device or pipe', 'Skipped - made.zip/mac: not a Psion file']) {
      assert.ok(expected.lines.includes(line), line);
    }
  });

  // A zip met in a folder is read as a folder at its place, after every
  // other file, as -t reads it; a zip inside a zip is a file that is no
  // program.
  test('a zip in a folder and a zip in a zip are read as -t reads them', async () => {
    const { page } = await openPage();
    const nested = path.join(work, 'nested');
    const program = fs.readFileSync(path.join(root, 'samples/greeting.opl'));
    write(path.join(nested, 'inner/Inner'), program);
    execFileSync('bsdtar', ['--format', 'zip', '-cf', path.join(nested, 'inner.zip'), '-C', path.join(nested, 'inner'), 'Inner']);
    write(path.join(nested, 'outer/Music'), fs.readFileSync(path.join(samples, 'opolua_Music')));
    fs.copyFileSync(path.join(nested, 'inner.zip'), path.join(nested, 'outer/inner.zip'));
    const folder = path.join(nested, 'psion');
    write(path.join(folder, 'A.opl'), program);
    execFileSync('bsdtar', ['--format', 'zip', '-cf', path.join(folder, 'Old backup'), '-C', path.join(nested, 'outer'), 'inner.zip', 'Music']);
    write(path.join(folder, 'Z.opl'), program);
    write(path.join(folder, 'sub/empty.zip'), fs.readFileSync(path.join(nested, 'inner.zip')).subarray(0, 0));
    execFileSync('bsdtar', ['--format', 'zip', '-cf', path.join(folder, 'sub/notes.zip'), '-C', path.join(root, 'samples'), '../README.md']);
    await choose(page, 'folder', folder);
    const expected = commandLine(['psion'], nested);
    assertSameTexts(await resultsOf(page), expected);
    assert.deepEqual(await linesOf(page), expected.lines);
    assert.equal(await page.textContent('[data-role=summary]'), expected.summary);
    assert.ok(expected.tree.has('psion/Old backup/Music.txt'));
    assert.ok(expected.lines.includes('Skipped - psion/Old backup/inner.zip: not a Psion file'));
  });

  test('a program dropped on the page is converted as one chosen', async () => {
    const { page } = await openPage();
    const bytes = [...fs.readFileSync(path.join(root, 'samples/greeting.opl'))];
    const runs = Number(await page.evaluate(() => document.body.dataset.runs || 0));
    const dropped = await page.evaluateHandle((program) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(program)], 'greeting.opl'));
      return transfer;
    }, bytes);
    await page.dispatchEvent('[data-role=drop]', 'dragover', { dataTransfer: dropped });
    await page.dispatchEvent('[data-role=drop]', 'drop', { dataTransfer: dropped });
    await page.waitForFunction((before) => Number(document.body.dataset.runs || 0) > before, runs);
    const [result] = await resultsOf(page);
    assert.equal(result.name, 'greeting.txt');
    assert.equal(Buffer.from(result.text, 'utf8').compare(run(['--stdout', path.join(root, 'samples/greeting.opl')]).stdout), 0);
  });

  test('one text downloads under its name, its bytes -t\'s', async () => {
    const { page } = await openPage();
    await choose(page, 'files', [path.join(root, 'samples/greeting.opl')]);
    const [download] = await Promise.all([
      page.waitForEvent('download'), page.click('[data-role=result][data-name="greeting.txt"] button[data-role=download]'),
    ]);
    assert.equal(download.suggestedFilename(), 'greeting.txt');
    const expected = run(['--stdout', path.join(root, 'samples/greeting.opl')]).stdout;
    assert.equal(fs.readFileSync(await download.path()).compare(expected), 0);
  });
});

function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; ++bit) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return (crc ^ 0xffffffff) >>> 0;
}

// Info-ZIP's extra field holding a name's UTF-8 beside the name stored.
function unicodePathField(stored, utf8) {
  const field = Buffer.alloc(9);
  field.writeUInt16LE(0x7075, 0);
  field.writeUInt16LE(5 + utf8.length, 2);
  field.writeUInt8(1, 4);
  field.writeUInt32LE(crc32(stored), 5);
  return Buffer.concat([field, utf8]);
}

// One stored file under a name given byte by byte, its UTF-8 flag clear:
// no library writes a CP437 name today.
function namedZip(name, extra, bytes) {
  const fields = (signature, directory) => {
    const head = Buffer.alloc(directory ? 46 : 30);
    let at = head.writeUInt32LE(signature, 0);
    if (directory) at = head.writeUInt16LE(20, at);  // made by: MS-DOS
    at = head.writeUInt16LE(20, at);
    at = head.writeUInt16LE(0, at);  // flags
    at = head.writeUInt16LE(0, at);  // stored
    at = head.writeUInt32LE(0x28210000, at);
    at = head.writeUInt32LE(crc32(bytes), at);
    at = head.writeUInt32LE(bytes.length, at);
    at = head.writeUInt32LE(bytes.length, at);
    at = head.writeUInt16LE(name.length, at);
    head.writeUInt16LE(extra.length, at);
    return head;
  };
  const local = Buffer.concat([fields(0x04034b50, false), name, extra, bytes]);
  const directory = Buffer.concat([fields(0x02014b50, true), name, extra]);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(1, 8);
  end.writeUInt16LE(1, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(local.length, 16);
  return Buffer.concat([local, directory, end]);
}

async function unzipped(download, name) {
  const unpacked = path.join(work, name);
  fs.mkdirSync(unpacked);
  execFileSync('bsdtar', ['-xf', await download.path(), '-C', unpacked]);
  return treeOf(unpacked);
}

describe('texts to programs', { skip: !haveSamples && `the samples are not in ${samples}` }, () => {
  test('a folder of texts gives --to-program -t\'s programs, names, skips and messages', async () => {
    const { page, requests } = await openPage();
    // Texts as -t writes them, and three that are not: a character no
    // program holds, a program under a text's name, a picture.
    const backup = path.join(work, 'back/backup');
    makeBackup(backup);
    const texts = path.join(work, 'back/texts');
    run(['-t', texts, backup]);
    write(path.join(texts, 'Documents/Ticks.txt'), 'PROC main:\n\tPRINT "done \u2713"\nENDP\n');
    write(path.join(texts, 'Documents/Old.TXT'), fs.readFileSync(path.join(samples, 'opolua_Music')));
    write(path.join(texts, 'Documents/picture.png'), '\x89PNG');
    await page.selectOption('[data-role=direction]', 'to-program');
    await choose(page, 'folder', texts);
    const results = await resultsOf(page);
    const expected = commandLine(['texts'], path.dirname(texts), ['--to-program']);
    const written = results.filter((r) => r.status === 'converted').map((r) => r.name);
    assert.deepEqual(written.sort(), [...expected.tree.keys()].sort());
    assert.ok(written.length >= 4);
    assert.deepEqual(results.filter((r) => r.status === 'skipped').length, 1);
    assert.deepEqual(await linesOf(page), expected.lines);
    assert.ok(expected.lines.some((line) => line.startsWith('Character a program cannot hold - U+2713, texts/Documents/Ticks.txt')));
    assert.equal(await page.textContent('[data-role=summary]'), expected.summary);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('button[data-role=download-all]')]);
    assert.equal(download.suggestedFilename(), 'gleantxt-programs.zip');
    const zipped = await unzipped(download, 'programs');
    assert.deepEqual([...zipped.keys()].sort(), [...expected.tree.keys()].sort());
    for (const [name, bytes] of expected.tree) assert.equal(zipped.get(name).compare(bytes), 0, name);
    assert.deepEqual(requests, [pageUrl]);
  });

  test('a zip of texts gives --to-program -t\'s programs, a name not a text\'s skipped before it is read', async () => {
    const { page } = await openPage();
    const folder = path.join(work, 'zipped-texts');
    write(path.join(folder, 'in/Music.txt'), run(['--stdout', path.join(samples, 'opolua_Music')]).stdout);
    write(path.join(folder, 'in/sub/TESTOPX2.TXT'), run(['--stdout', path.join(samples, 'opldev_TESTOPX2')]).stdout);
    write(path.join(folder, 'in/notes'), 'not a text\'s name\n');
    write(path.join(folder, 'in/Prog.txt'), fs.readFileSync(path.join(samples, 'opldev_TOPXCLBK')));
    execFileSync('bsdtar', ['--format', 'zip', '-cf', path.join(folder, 'texts.zip'), '-C', path.join(folder, 'in'),
      'Music.txt', 'sub/TESTOPX2.TXT', 'notes', 'Prog.txt']);
    await page.selectOption('[data-role=direction]', 'to-program');
    await choose(page, 'files', [path.join(folder, 'texts.zip')]);
    const results = await resultsOf(page);
    const expected = commandLine(['texts.zip'], folder, ['--to-program']);
    assert.deepEqual(results.filter((r) => r.status === 'converted').map((r) => r.name).sort(), [...expected.tree.keys()].sort());
    assert.equal(expected.tree.size, 2);
    assert.deepEqual(await linesOf(page), expected.lines);
    assert.ok(expected.lines.includes('Skipped - texts.zip/notes: not a NAME.txt text'));
    assert.equal(await page.textContent('[data-role=summary]'), expected.summary);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('button[data-role=download-all]')]);
    const zipped = await unzipped(download, 'zipped-programs');
    for (const [name, bytes] of expected.tree) assert.equal(zipped.get(name).compare(bytes), 0, name);
  });
});

describe('thousands of programs', () => {
  test('2,000 programs: the progress bar moves and the page answers input meanwhile', async () => {
    const { page, context } = await openPage();
    // A slow laptop's speed, so that the run lasts long enough to be met
    // while it goes, and the page must answer all the same.
    await (await context.newCDPSession(page)).send('Emulation.setCPUThrottlingRate', { rate: 4 });
    const many = path.join(work, 'many');
    makePrograms(many, 20, 2000, 20480);
    // The page's own clock: a timer that runs late tells a page that did
    // not answer; the bar's value is read at each turn.
    await page.evaluate(() => {
      const bar = document.querySelector('[data-role=progress]');
      window.seen = { values: [], longest: 0 };
      let last = performance.now();
      let wasRunning = false;
      window.ticking = setInterval(() => {
        const now = performance.now();
        const running = document.body.dataset.state === 'running';
        if (running) window.seen.values.push(bar.value);
        // Between two turns of the run: the browser's own filling of the
        // file input before it is not the page's.
        if (running && wasRunning) window.seen.longest = Math.max(window.seen.longest, now - last);
        last = now;
        wasRunning = running;
      }, 10);
    });
    const runs = Number(await page.evaluate(() => document.body.dataset.runs || 0));
    await page.setInputFiles('input[type=file][data-role=folder]', many);
    // Input while it converts: the first result opened by a click, and
    // the direction switch reached and left by the keyboard.
    await page.waitForSelector('[data-role=result]');
    const running = await page.evaluate(() => document.body.dataset.state);
    await page.click('[data-role=result] summary');
    const openedWhileRunning = await page.evaluate(() => ({
      open: document.querySelector('[data-role=result] details').open,
      state: document.body.dataset.state,
    }));
    await page.waitForFunction((before) => Number(document.body.dataset.runs || 0) > before, runs, { timeout: 120000 });
    const seen = await page.evaluate(() => window.seen);
    assert.equal(running, 'running');
    assert.deepEqual(openedWhileRunning, { open: true, state: 'running' });
    const between = new Set(seen.values.filter((value) => value > 0 && value < 2000));
    assert.ok(between.size >= 3, `the bar stood at ${[...between].join(', ')} on its way`);
    // A slowed page on a busy machine: never held up for three quarters of
    // a second.
    assert.ok(seen.longest < 750, `the page did not answer for ${Math.round(seen.longest)} ms`);
    assert.equal(await page.locator('[data-role=result][data-status=converted]').count(), 2000);
    assert.equal(await page.textContent('[data-role=summary]'), 'Converted 2,000 programs, skipped 0 other files, 0 failed');
  });
});

describe('files larger than the page reads ahead', () => {
  // The page reads only so far ahead of the conversions, by the bytes it
  // holds: files that fill that many times over, among programs, must not
  // leave it waiting for the worker while the worker waits for it.
  test('large files among programs: every file is read and converted', async () => {
    const { page } = await openPage();
    const mixed = path.join(work, 'mixed');
    makePrograms(mixed, 1, 20, 2048);
    const [folder] = fs.readdirSync(mixed);
    const large = Buffer.alloc(6 << 20, 0x41);
    for (let i = 0; i < 30; ++i) fs.writeFileSync(path.join(mixed, folder, `L${String(i).padStart(2, '0')}`), large);
    await choose(page, 'folder', path.join(mixed, folder));
    const expected = commandLine([folder], mixed);
    assertSameTexts(await resultsOf(page), expected);
    assert.equal(expected.tree.size, 20);
    assert.deepEqual(await linesOf(page), expected.lines);
    assert.equal(await page.textContent('[data-role=summary]'), expected.summary);
  });
});

describe('for everyone', () => {
  test('served by a plain static server, it works the same and asks it for nothing more', async () => {
    const served = [];
    const server = http.createServer((request, response) => {
      served.push(request.url);
      if (request.url !== '/gleantxt.html') {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { 'Content-Type': 'text/html' }).end(fs.readFileSync(pagePath));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    try {
      const url = `http://127.0.0.1:${server.address().port}/gleantxt.html`;
      const { page, requests, errors } = await openPage({}, url);
      await choose(page, 'files', [path.join(root, 'samples/greeting.opl')]);
      const [result] = await resultsOf(page);
      assert.equal(result.status, 'converted');
      assert.equal(Buffer.from(result.text, 'utf8').compare(run(['--stdout', path.join(root, 'samples/greeting.opl')]).stdout), 0);
      assert.deepEqual(errors, []);
      assert.deepEqual(requests, [url]);
      assert.deepEqual(served, ['/gleantxt.html']);
    } finally {
      server.close();
    }
  });

  test('every control is labelled and reached by the keyboard; a result opens with Enter', async () => {
    const { page } = await openPage();
    await choose(page, 'files', [path.join(root, 'samples/greeting.opl')]);
    for (const selector of ['input[data-role=files]', 'input[data-role=folder]', '[data-role=direction]',
      'button[data-role=download-all]', '[data-role=progress]']) {
      const label = await page.locator(selector).evaluate((element) => element.labels?.[0]?.textContent
        || element.getAttribute('aria-label') || element.textContent);
      assert.ok(label && label.trim() !== '', `${selector} has a label`);
    }
    assert.equal(await page.getAttribute('[data-role=summary]', 'role'), 'status');
    const reached = [];
    for (let i = 0; i < 8; ++i) {
      await page.keyboard.press('Tab');
      reached.push(await page.evaluate(() => document.activeElement.dataset.role || document.activeElement.tagName));
    }
    for (const role of ['direction', 'files', 'folder', 'download-all', 'SUMMARY']) assert.ok(reached.includes(role), `${role} in ${reached}`);
    await page.focus('[data-role=result] summary');
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('[data-role=result] details').evaluate((details) => details.open), true);
  });

  test('readable on a phone: nothing wider than the screen, and the line that nothing leaves the machine', async () => {
    const { page } = await openPage({ viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true });
    await choose(page, 'files', [path.join(root, 'samples/greeting.opl')]);
    await page.click('[data-role=result] summary');
    const widths = await page.evaluate(() => ({ page: document.documentElement.scrollWidth, screen: window.innerWidth }));
    assert.ok(widths.page <= widths.screen, `the page is ${widths.page} px wide on a screen of ${widths.screen}`);
    assert.match(await page.textContent('[data-role=privacy]'), /Nothing leaves your machine/);
    if (process.env.GLEANTXT_SCREENSHOT_PHONE) await page.screenshot({ path: process.env.GLEANTXT_SCREENSHOT_PHONE, fullPage: true });
  });

  test('the bundled sample, as the README shows it', async () => {
    const { page } = await openPage({ viewport: { width: 1000, height: 800 } });
    await choose(page, 'files', [path.join(root, 'samples/greeting.opl')]);
    await page.click('[data-role=result] summary');
    const shot = process.env.GLEANTXT_SCREENSHOT || path.join(work, 'page.png');
    await page.screenshot({ path: shot, fullPage: true });
    assert.ok(fs.statSync(shot).size > 10000);
  });
});

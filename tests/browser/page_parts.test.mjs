// The page's pure parts in Node, without a browser: the word box's shell
// words, the key map and the ZIP writer.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const load = (file) => createRequire(import.meta.url)(path.join(root, 'web', file));
const { splitWords, quoteWord } = load('shell_words.js');
const { keyCodes, forTheBrowser } = load('key_map.js');
const { crc32, zipArchive } = load('zip.js');

test('words are split as a shell splits them', () => {
  const cases = [
    ['', []],
    ['  SAMPLE.BMN  ', ['SAMPLE.BMN']],
    ['a b\tc', ['a', 'b', 'c']],
    ['"my pic (1).BMN"', ['my pic (1).BMN']],
    ["'a \"b\" \\c'", ['a "b" \\c']],
    ['"a \\"b\\" \\\\ \\c"', ['a "b" \\ \\c']],
    ['a\\ b c', ['a b', 'c']],
    ['x""y \'\'', ['xy', '']],
  ];
  for (const [text, words] of cases) assert.deepEqual(splitWords(text), words, text);
  assert.throws(() => splitWords('"open'), /not closed/);
  assert.throws(() => splitWords("it's"), /not closed/);
});

test('a quoted name comes back whole from the splitter', () => {
  for (const name of ['SAMPLE.BMN', 'my pic (1).BMN', "it's.BMN", 'a "b".BMN', 'back\\slash', '$HOME', 'дом.BMN']) {
    assert.deepEqual(splitWords(quoteWord(name)), [name], name);
  }
  assert.equal(quoteWord('SAMPLE.BMN'), 'SAMPLE.BMN');
});

test('keys are the DOS characters they type', () => {
  const press = (key, { code = '', ctrl = false, alt = false, meta = false, altGraph = false } = {}) => ({
    key, code, ctrlKey: ctrl, altKey: alt, metaKey: meta,
    getModifierState: (name) => name === 'AltGraph' && altGraph,
  });
  const cases = [
    [press('Enter'), [13]],
    [press('Escape'), [27]],
    [press('ArrowUp'), [0, 72]],
    [press('F12'), [0, 134]],
    [press('c', { ctrl: true }), [3]],
    [press('Z', { ctrl: true }), [26]],
    [press('q', { code: 'KeyQ', alt: true }), [0, 16]],
    [press('й', { code: 'KeyQ', alt: true }), [0, 16]],  // by the key's place, whatever the layout
    [press('1', { code: 'Digit1', alt: true }), [0, 120]],
    [press('0', { code: 'Digit0', alt: true }), [0, 129]],
    [press('@', { code: 'KeyQ', altGraph: true }), [-'@'.codePointAt(0)]],
    [press('-', { code: 'Minus', alt: true }), null],
    [press('a', { meta: true }), null],
    [press('й'), [-0x439]],
    [press('Shift'), null],
  ];
  for (const [event, codes] of cases) assert.deepEqual(keyCodes(event), codes, JSON.stringify(event));
  assert.equal(forTheBrowser(press('+', { ctrl: true })), true);
  assert.equal(forTheBrowser(press('V', { ctrl: true })), true);
  assert.equal(forTheBrowser(press('c', { ctrl: true })), false);
});

test('the ZIP archive is read back whole by another reader', async () => {
  assert.equal(crc32(new TextEncoder().encode('123456789')), 0xcbf43926);
  const entries = [
    ['SAMPLE.BMN', Uint8Array.from({ length: 70000 }, (_, i) => (i * 7) & 255)],
    ['пустой.txt', new Uint8Array(0)],
    ['my pic (1).BMN', new TextEncoder().encode('row-RLE')],
  ];
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'zip-'));
  const archive = path.join(folder, 'files.zip');
  fs.writeFileSync(archive, new Uint8Array(await zipArchive(entries).arrayBuffer()));
  const read = JSON.parse(execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    print(json.dumps([[i.filename, list(z.read(i))] for i in z.infolist()]))
`, archive]).toString());
  fs.rmSync(folder, { recursive: true });
  assert.deepEqual(read, entries.map(([name, bytes]) => [name, [...bytes]]));
});

test('past 65,534 files the archive carries ZIP64 counts, and a reader lists them all', async () => {
  const count = 65536;
  const entries = Array.from({ length: count }, (_, i) => [`F${i}.BMN`, Uint8Array.of(i & 255)]);
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'zip64-'));
  const archive = path.join(folder, 'files.zip');
  fs.writeFileSync(archive, new Uint8Array(await zipArchive(entries).arrayBuffer()));
  const read = JSON.parse(execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    infos = z.infolist()
    print(json.dumps([len(infos), infos[-1].filename, list(z.read(infos[-1])), z.testzip()]))
`, archive]).toString());
  // Readers that walk the directory list them even with a wrapped count;
  // Info-ZIP's report says what the archive's records give.
  const report = execFileSync('zipinfo', ['-v', archive, 'F0.BMN']).toString();
  fs.rmSync(folder, { recursive: true });
  assert.deepEqual(read, [count, `F${count - 1}.BMN`, [(count - 1) & 255], null]);
  assert.match(report, new RegExp(`central directory contains ${count} entries`));
});

// The keyboard as DOS sees it: the browser's key events as DOS characters.
'use strict';

// Keys that type no text, as DOS characters: 0 then the scan code for an
// extended key.
const SPECIAL_KEYS = {
  Enter: [13], Backspace: [8], Tab: [9], Escape: [27],
  ArrowUp: [0, 72], ArrowDown: [0, 80], ArrowLeft: [0, 75], ArrowRight: [0, 77],
  Home: [0, 71], End: [0, 79], PageUp: [0, 73], PageDown: [0, 81],
  Insert: [0, 82], Delete: [0, 83],
  F1: [0, 59], F2: [0, 60], F3: [0, 61], F4: [0, 62], F5: [0, 63], F6: [0, 64],
  F7: [0, 65], F8: [0, 66], F9: [0, 67], F10: [0, 68], F11: [0, 133], F12: [0, 134],
};

// Alt with a letter or digit: 0 and the key's scan code, by its place on
// the keyboard (so also under another layout), as on DOS.
const ALT_ROWS = [['QWERTYUIOP', 16], ['ASDFGHJKL', 30], ['ZXCVBNM', 44]];
function altScanCode(code) {
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return digit[1] === '0' ? 129 : 119 + Number(digit[1]);
  const letter = /^Key([A-Z])$/.exec(code);
  if (!letter) return 0;
  for (const [row, first] of ALT_ROWS) {
    if (row.includes(letter[1])) return first + row.indexOf(letter[1]);
  }
  return 0;
}

// The DOS characters a key press types (negative: a character by its code
// point, for the host to put in code page 866), or null where it types none.
function keyCodes(event) {
  if (event.ctrlKey && !event.altKey && /^[a-z]$/i.test(event.key)) {
    return [event.key.toLowerCase().charCodeAt(0) - 96];
  }
  if (event.altKey && !event.ctrlKey && !event.metaKey && !event.getModifierState('AltGraph')) {
    const scan = altScanCode(event.code);
    if (scan) return [0, scan];
  }
  if (event.altKey || event.metaKey) return null;
  if (SPECIAL_KEYS[event.key]) return SPECIAL_KEYS[event.key];
  if ([...event.key].length === 1) return [-event.key.codePointAt(0)];
  return null;
}
// The keys left to the browser while a program runs: its zoom and paste.
function forTheBrowser(event) {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return false;
  return ['-', '=', '+', '0', '_'].includes(event.key) || event.key.toLowerCase() === 'v';
}

if (typeof module !== 'undefined') module.exports = { SPECIAL_KEYS, altScanCode, keyCodes, forTheBrowser };

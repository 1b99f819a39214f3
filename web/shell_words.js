// The word box's words, split and quoted as a shell does it.
'use strict';

// Words as a shell splits them: blanks between words, '...' taken as it
// is, "..." with \" and \\ inside, a backslash before any character.
function splitWords(text) {
  const words = [];
  let word = null;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (/\s/.test(c)) {
      if (word !== null) words.push(word);
      word = null;
      continue;
    }
    word ??= '';
    if (c === "'") {
      const end = text.indexOf("'", i + 1);
      if (end < 0) throw new Error('a quote (\') is not closed');
      word += text.slice(i + 1, end);
      i = end;
    } else if (c === '"') {
      let j = i + 1;
      for (; j < text.length && text[j] !== '"'; ++j) {
        if (text[j] === '\\' && (text[j + 1] === '"' || text[j + 1] === '\\')) ++j;
        word += text[j];
      }
      if (j >= text.length) throw new Error('a quote (") is not closed');
      i = j;
    } else if (c === '\\' && i + 1 < text.length) {
      word += text[++i];
    } else {
      word += c;
    }
  }
  if (word !== null) words.push(word);
  return words;
}

// A name as one word: as it is where a shell would keep it whole.
function quoteWord(name) {
  if (/^[\w.,+=@%:\/-]+$/u.test(name)) return name;
  if (!/["\\$`]/.test(name)) return `"${name}"`;
  return `'${name.replaceAll("'", "'\\''")}'`;
}

if (typeof module !== 'undefined') module.exports = { splitWords, quoteWord };

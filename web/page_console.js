// The page's console: the programs' text, as a terminal shows it.
'use strict';

// The 16 text colours, as a VGA text screen shows them.
const TEXT_COLOURS = [
  '#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500', '#aaaaaa',
  '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff',
];
const DEFAULT_FOREGROUND = 7;
const DEFAULT_BACKGROUND = 0;
const CONSOLE_COLUMNS = 80;
const CONSOLE_ROWS = 25;
const CONSOLE_LINES_KEPT = 2000;

// A terminal of 80 columns: CR, LF, backspace and tab as a terminal takes
// them, colours per character, the cursor where the next one goes.
class PageConsole {
  // `news`, where given, is the live region that a screen reader reads:
  // only what was written since it last spoke goes into it.
  constructor(element, news = null) {
    this.element = element;
    this.news = news;
    this.fresh = '';
    this.idle = true;  // no program runs: no cursor, and a blank console says so
    this.transcript = '';
    this.foreground = -1;
    this.background = -1;
    this.lines = [[]];
    this.clear();
  }

  colours(foreground, background) {
    this.foreground = foreground;
    this.background = background;
  }

  // A cleared screen starts below what was written before it, as a
  // terminal's scrollback keeps the history above a cleared screen.
  clear() {
    const written = this.lines.length > 1 || this.lines[0].length > 0;
    if (written) {
      this.row = this.lines.length;
      for (let i = 0; i < CONSOLE_ROWS; ++i) this.lines.push([]);
      this.dropOldLines();
    } else {
      this.row = 0;
    }
    this.column = 0;
    this.wrapOwed = false;
    this.element.style.background =
      TEXT_COLOURS[this.background < 0 ? DEFAULT_BACKGROUND : this.background];
    this.changed();
  }

  dropOldLines() {
    const extra = this.lines.length - CONSOLE_LINES_KEPT;
    if (extra > 0) {
      this.lines.splice(0, extra);
      this.row -= extra;
    }
  }

  write(text) {
    for (const character of text) {
      switch (character) {
        case '\r':
          this.column = 0;
          this.wrapOwed = false;
          break;
        case '\n':
          this.lineFeed();
          this.fresh += '\n';
          break;
        case '\b':
          if (this.wrapOwed) this.wrapOwed = false;
          else if (this.column > 0) --this.column;
          // What is taken back before it was read out is not read out.
          if (this.fresh && !this.fresh.endsWith('\n')) this.fresh = this.fresh.slice(0, -1);
          break;
        case '\t':
          this.column = Math.min(CONSOLE_COLUMNS - 1, (this.column + 8) & ~7);
          break;
        case '\x07':
          break;
        default:
          this.put(character);
      }
    }
    this.changed();
    return true;
  }

  lineFeed() {
    this.wrapOwed = false;
    ++this.row;
    if (this.row >= this.lines.length) this.lines.push([]);
    this.dropOldLines();
  }

  put(character) {
    if (this.wrapOwed) {
      this.column = 0;
      this.lineFeed();
    }
    const line = this.lines[this.row];
    while (line.length < this.column) line.push({ c: ' ', f: -1, b: -1 });
    line[this.column] = { c: character, f: this.foreground, b: this.background };
    this.fresh += character;
    if (this.column === CONSOLE_COLUMNS - 1) this.wrapOwed = true;
    else ++this.column;
  }

  // The text as shown, one string per line, trailing blanks dropped.
  text() {
    return this.lines.map((line) => line.map((cell) => cell.c).join('').replace(/ +$/, ''));
  }

  changed() {
    if (this.renderPending) return;
    this.renderPending = true;
    setTimeout(() => {
      this.renderPending = false;
      this.render();
    }, 0);
  }

  // Idle between runs: the text stays, the cursor goes.
  setIdle(idle) {
    this.idle = idle;
    this.changed();
  }

  render() {
    this.tellNews();
    const fragment = document.createDocumentFragment();
    const blank = this.lines.every((line) => line.length === 0);
    if (this.idle && blank) {
      this.element.replaceChildren();
      return;
    }
    this.lines.forEach((line, row) => {
      const cells = line.slice();
      if (row === this.row && !this.idle) {
        while (cells.length <= this.column) cells.push({ c: ' ', f: -1, b: -1 });
      }
      let run = null;
      cells.forEach((cell, column) => {
        const cursor = !this.idle && row === this.row && column === this.column;
        const key = `${cell.f},${cell.b},${cursor}`;
        if (!run || run.key !== key) {
          run = { key, span: document.createElement('span') };
          if (cell.f >= 0) run.span.style.color = TEXT_COLOURS[cell.f];
          if (cell.b >= 0) run.span.style.background = TEXT_COLOURS[cell.b];
          if (cursor) run.span.className = 'cursor';
          fragment.appendChild(run.span);
        }
        run.span.textContent += cell.c;
      });
      fragment.appendChild(document.createTextNode('\n'));
    });
    this.element.replaceChildren(fragment);
    this.element.scrollTop = this.element.scrollHeight;
  }

  // The live region gets what is new as one more entry; the oldest go.
  tellNews() {
    const fresh = this.fresh;
    this.fresh = '';
    if (!this.news || !fresh.trim()) return;
    const entry = document.createElement('div');
    entry.textContent = fresh;
    this.news.append(entry);
    while (this.news.childElementCount > 40) this.news.firstElementChild.remove();
  }
}

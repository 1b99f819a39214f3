// A 16-colour BMP: 118 bytes of headers, then the rows bottom up, each
// padded to four bytes; `colourAt(x, y)` gives each pixel's colour number.
// The page makes its sample pictures with it, its tests their fixtures.
'use strict';

function bmp16(width, height, colourAt) {
  const rowBytes = Math.ceil(width / 2 + 3) & ~3;
  const bytes = new Uint8Array(118 + rowBytes * height);
  const view = new DataView(bytes.buffer);
  bytes.set([0x42, 0x4d]);
  view.setUint32(2, bytes.length, true);
  view.setUint32(10, 118, true);
  view.setUint32(14, 40, true);
  view.setInt32(18, width, true);
  view.setInt32(22, height, true);
  view.setUint16(26, 1, true);
  view.setUint16(28, 4, true);
  view.setUint32(34, rowBytes * height, true);
  view.setUint32(46, 16, true);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const colour = colourAt(x, y) & 15;
      const at = 118 + y * rowBytes + (x >> 1);
      bytes[at] |= x & 1 ? colour : colour << 4;
    }
  }
  return bytes;
}

if (typeof module !== 'undefined') module.exports = { bmp16 };

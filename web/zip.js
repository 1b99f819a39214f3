// The page's files as one download.
'use strict';

// Every file in one ZIP archive (stored, as the files are): local headers,
// the central directory and its end record.
const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; ++i) c = CRC_TABLE[(c ^ bytes[i]) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// A value the plain record has no room for is 0xffff or 0xffffffff there,
// and is given in full in a ZIP64 field or record.
const FULL16 = 0xffff;
const FULL32 = 0xffffffff;

// `entries`: [name, bytes] pairs. Past 65534 files, or a file or an offset
// past 4 GiB, the sizes and counts go into ZIP64 fields, which every
// current reader takes.
function zipArchive(entries) {
  const parts = [];
  const directory = [];
  let offset = 0;
  const now = new Date();
  const time = (now.getHours() << 11) | (now.getMinutes() << 5) | (now.getSeconds() >> 1);
  const date = ((now.getFullYear() - 1980) << 9) | ((now.getMonth() + 1) << 5) | now.getDate();
  const record = (signature, size) => {
    const view = new DataView(new ArrayBuffer(size));
    view.setUint32(0, signature, true);
    return view;
  };
  for (const [name, bytes] of entries) {
    const encoded = new TextEncoder().encode(name);
    const crc = crc32(bytes);
    const large = bytes.length >= FULL32;
    const far = offset >= FULL32;
    const version = large || far ? 45 : 20;
    // Local header: ZIP64 sizes where the file is too large for 32 bits.
    const local = record(0x04034b50, 30);
    [[4, version], [6, 0x0800], [8, 0], [10, time], [12, date]].forEach(([at, v]) => local.setUint16(at, v, true));
    local.setUint32(14, crc, true);
    local.setUint32(18, large ? FULL32 : bytes.length, true);
    local.setUint32(22, large ? FULL32 : bytes.length, true);
    local.setUint16(26, encoded.length, true);
    if (large) local.setUint16(28, 20, true);
    // Central header: its ZIP64 field holds the sizes, then the offset, each
    // only where the plain field is full.
    const extra = [];
    if (large) extra.push(bytes.length, bytes.length);
    if (far) extra.push(offset);
    const central = record(0x02014b50, 46);
    [[4, version], [6, version], [8, 0x0800], [10, 0], [12, time], [14, date]].forEach(([at, v]) => central.setUint16(at, v, true));
    central.setUint32(16, crc, true);
    central.setUint32(20, large ? FULL32 : bytes.length, true);
    central.setUint32(24, large ? FULL32 : bytes.length, true);
    central.setUint16(28, encoded.length, true);
    central.setUint16(30, extra.length ? 4 + 8 * extra.length : 0, true);
    central.setUint32(42, far ? FULL32 : offset, true);
    parts.push(local, encoded);
    if (large) parts.push(zip64Field([bytes.length, bytes.length]));
    parts.push(bytes);
    directory.push(central, encoded);
    if (extra.length) directory.push(zip64Field(extra));
    offset += 30 + encoded.length + (large ? 20 : 0) + bytes.length;
  }
  const size = directory.reduce((sum, part) => sum + part.byteLength, 0);
  const tail = [];
  if (entries.length >= FULL16 || size >= FULL32 || offset >= FULL32) {
    const end64 = record(0x06064b50, 56);
    end64.setBigUint64(4, 44n, true);
    end64.setUint16(12, 45, true);
    end64.setUint16(14, 45, true);
    end64.setBigUint64(24, BigInt(entries.length), true);
    end64.setBigUint64(32, BigInt(entries.length), true);
    end64.setBigUint64(40, BigInt(size), true);
    end64.setBigUint64(48, BigInt(offset), true);
    const locator = record(0x07064b50, 20);
    locator.setBigUint64(8, BigInt(offset + size), true);
    locator.setUint32(16, 1, true);
    tail.push(end64, locator);
  }
  const end = record(0x06054b50, 22);
  end.setUint16(8, Math.min(entries.length, FULL16), true);
  end.setUint16(10, Math.min(entries.length, FULL16), true);
  end.setUint32(12, Math.min(size, FULL32), true);
  end.setUint32(16, Math.min(offset, FULL32), true);
  return new Blob([...parts, ...directory, ...tail, end], { type: 'application/zip' });
}

// A ZIP64 extra field: its id, its length, then 64-bit values.
function zip64Field(values) {
  const view = new DataView(new ArrayBuffer(4 + 8 * values.length));
  view.setUint16(0, 0x0001, true);
  view.setUint16(2, 8 * values.length, true);
  values.forEach((value, i) => view.setBigUint64(4 + 8 * i, BigInt(value), true));
  return view;
}

if (typeof module !== 'undefined') module.exports = { crc32, zipArchive };

// Makes JSON texts from a fixed seed and answers, for each, what JavaScript
// itself makes of it: JSON.stringify(JSON.parse(text)), or that JSON.parse
// refuses it. The C++ test compares our parse and write with these answers.
//
// Usage: node gen.js SEED COUNT
// Output, per case: "<input bytes> <1 accepted | 0 refused> <output bytes>\n",
// then the input's UTF-8 bytes, then the output's UTF-8 bytes.
//
// Usage: node gen.js sort SEED COUNT
// Output: one JSON array [strings, the same strings sorted by JavaScript's
// default string order], to check our string order.
'use strict';

const sortMode = process.argv[2] === 'sort';
const args = sortMode ? process.argv.slice(3) : process.argv.slice(2);
const seed = Number(args[0] ?? 1) >>> 0;
const count = Number(args[1] ?? 1000);

// mulberry32: small, fast and the same on every machine.
let state = seed;
function rand() {
  state = (state + 0x6d2b79f5) >>> 0;
  let t = state;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const int = (n) => Math.floor(rand() * n);
const pick = (list) => list[int(list.length)];

function ws() {
  if (rand() < 0.8) return '';
  let s = '';
  const n = 1 + int(3);
  for (let i = 0; i < n; i++) s += pick([' ', '\t', '\n', '\r']);
  return s;
}

function digits(n, leadingNonZero) {
  let s = leadingNonZero ? String(1 + int(9)) : String(int(10));
  for (let i = 1; i < n; i++) s += String(int(10));
  return s;
}

function numberText() {
  switch (int(12)) {
    case 0:
      return pick(['0', '-0', '0.0', '-0.0', '0e0', '-0E+5', '1e400', '-1e400', '1e-400', '-1e-400',
                   '5e-324', '-5e-324', '2e-324', '3e-324', '2.4703282292062327e-324',
                   '2.4703282292062328e-324', '1.7976931348623157e308', '1.7976931348623158e308',
                   '1.7976931348623159e308', '2.2250738585072011e-308', '2.2250738585072014e-308',
                   '4294967295', '4294967296', '9007199254740993', '9007199254740992',
                   '123456789012345678901234567890', '1e21', '1e20', '999999999999999999999',
                   '0.000001', '0.0000001', '1.5e-7', '1E21', '0.1', '0.30000000000000004']);
    case 1:  // small integers
      return (rand() < 0.3 ? '-' : '') + digits(1 + int(6), true);
    case 2:  // integers of any length
      return (rand() < 0.3 ? '-' : '') + digits(1 + int(30), true);
    case 3:  // plain decimals
      return (rand() < 0.3 ? '-' : '') + (rand() < 0.3 ? '0' : digits(1 + int(8), true)) + '.' +
             digits(1 + int(18), false);
    case 4:  // tiny decimals
      return (rand() < 0.3 ? '-' : '') + '0.' + '0'.repeat(int(12)) + digits(1 + int(17), true);
    case 5:  // exponents across the whole range
    case 6: {
      const m = digits(1 + int(17), true);
      const dot = m.length > 1 && rand() < 0.7 ? m[0] + '.' + m.slice(1) : m;
      const e = int(700) - 350;
      const sign = e < 0 ? '-' : pick(['', '+']);
      return (rand() < 0.3 ? '-' : '') + dot + pick(['e', 'E']) + sign + Math.abs(e);
    }
    case 7: {  // subnormals
      const m = digits(1 + int(17), true);
      return (rand() < 0.3 ? '-' : '') + m[0] + '.' + (m.slice(1) || '0') + 'e-' + (308 + int(17));
    }
    case 8: {  // near the top
      const m = digits(1 + int(17), true);
      return (rand() < 0.3 ? '-' : '') + m[0] + '.' + (m.slice(1) || '0') + 'e+' + (300 + int(10));
    }
    case 9: {  // shortest texts of random doubles
      const buf = new DataView(new ArrayBuffer(8));
      buf.setUint32(0, int(0x100000000));
      buf.setUint32(4, int(0x100000000));
      const d = buf.getFloat64(0);
      return Number.isFinite(d) ? String(d) : '1';
    }
    case 10:  // long mantissas (correct rounding off the fast path)
      return digits(1 + int(3), true) + '.' + digits(20 + int(30), false) +
             (rand() < 0.5 ? 'e' + (int(40) - 20) : '');
    default:
      return String(int(1000) / pick([1, 10, 100, 1000, 3, 7]));
  }
}

const hex4 = (n) => n.toString(16).padStart(4, '0');

function stringText() {
  let s = '"';
  const n = int(4) === 0 ? int(40) : int(8);
  for (let i = 0; i < n; i++) {
    const r = int(20);
    if (r < 8) {
      s += String.fromCharCode(0x20 + int(0x5f)).replace(/["\\]/, 'q');
    } else if (r === 8) {
      s += pick(['\\"', '\\\\', '\\/', '\\b', '\\f', '\\n', '\\r', '\\t']);
    } else if (r === 9) {  // control characters and DEL by escape
      s += '\\u' + (rand() < 0.5 ? hex4(int(0x20)) : '007f');
    } else if (r === 10) {  // lone surrogates, in either case
      const u = hex4(0xd800 + int(0x800));
      s += '\\u' + (rand() < 0.5 ? u : u.toUpperCase());
    } else if (r === 11) {  // an escaped pair
      s += '\\u' + hex4(0xd800 + int(0x400)) + '\\u' + hex4(0xdc00 + int(0x400));
    } else if (r === 12) {  // any BMP unit by escape
      s += '\\u' + hex4(int(0x10000));
    } else if (r === 13) {  // raw non-ASCII, BMP (no surrogates)
      let c = 0x80 + int(0xff80);
      if (c >= 0xd800 && c <= 0xdfff) c = 0xe9;
      s += String.fromCharCode(c);
    } else if (r === 14) {  // raw astral
      s += String.fromCodePoint(0x10000 + int(0x100000));
    } else if (r === 15) {
      s += pick(['\u2028', '\u2029', '\x7f', '\ufeff', '\uffff', '\ue000', '\u00e9']);
    } else {
      s += pick(['a', 'b', 'x', '0', '1', ' ', '.', '/']);
    }
  }
  return s + '"';
}

const specialKeys = ['"10"', '"2"', '"01"', '"0"', '"00"', '"-1"', '"1.5"', '"4294967294"',
                     '"4294967295"', '"4294967296"', '"9"', '"a"', '"b"', '"__proto__"', '""',
                     '"\\u0031"', '"\\ud800"', '"\u00e9"', '"z"', '"length"', '"1e3"', '" 1"'];

function keyText() {
  const r = int(10);
  if (r < 5) return pick(specialKeys);
  if (r < 7) return '"' + String(int(rand() < 0.5 ? 30 : 5000000000)) + '"';
  if (r < 8) return '"k' + int(40) + '"';
  return stringText();
}

// A random value, built with an explicit stack so deep values are cheap too.
function valueText(depth) {
  const r = int(10);
  if (depth <= 0 || r < 4) {
    const s = int(8);
    if (s < 3) return numberText();
    if (s < 6) return stringText();
    return pick(['null', 'true', 'false']);
  }
  if (r < 7) {
    const n = int(6);
    const items = [];
    for (let i = 0; i < n; i++) items.push(ws() + valueText(depth - 1) + ws());
    return '[' + (items.length ? items.join(',') : ws()) + ']';
  }
  // Objects: sometimes many keys (past the hash index size), with repeats.
  const n = int(5) === 0 ? 14 + int(30) : int(7);
  const entries = [];
  for (let i = 0; i < n; i++) {
    const key = entries.length && rand() < 0.15 ? pick(entries).key : keyText();
    entries.push({key, text: ws() + key + ws() + ':' + ws() + valueText(depth - 1) + ws()});
  }
  return '{' + (entries.length ? entries.map((e) => e.text).join(',') : ws()) + '}';
}

// Small damage to a text: JSON.parse then refuses most of them, and the two
// parsers must agree on which.
function mutate(text) {
  const at = int(text.length + 1);
  const c = text.charCodeAt(at);
  if (c >= 0xd800 && c <= 0xdfff) return text;  // never split a pair
  const prev = text.charCodeAt(at - 1);
  if (prev >= 0xd800 && prev <= 0xdbff) return text;
  const chars = ['[', ']', '{', '}', ':', ',', '"', '\\', ' ', '0', '1', '9', '.', '-', '+', 'e',
                 'E', 't', 'n', 'f', 'u', 'x', '\t', '\x01', '\x7f', '\u00e9'];
  switch (int(3)) {
    case 0:
      return text.slice(0, at) + text.slice(at + 1);
    case 1:
      return text.slice(0, at) + pick(chars) + text.slice(at);
    default:
      return text.slice(0, at) + pick(chars) + text.slice(at + 1);
  }
}

// Strings that stress UTF-16 order: astral characters against U+E000..U+FFFF,
// lone surrogates, shared prefixes.
function sortCase() {
  const pieces = ['a', 'b', 'ab', '\u00e9', '\u20ac', '\ue000', '\uffff', '\ufffd', '\ud7ff',
                  '\u{1f600}', '\u{10000}', '\u{10ffff}', '\ud800', '\udfff', '\udbff', 'Z', '~',
                  '\u007f', '\u0080', '0', '10', '9'];
  const strings = [];
  for (let i = 0; i < count; i++) {
    let s = '';
    for (let k = int(5); k > 0; k--) s += pick(pieces);
    strings.push(s);
  }
  const sorted = [...strings].sort();
  process.stdout.write(JSON.stringify([strings, sorted]));
}

// Output goes to a pipe, which node writes asynchronously: never end the
// process early (process.exit would cut it off), let it drain.
function parseCases() {
  const parts = [];
  for (let i = 0; i < count; i++) {
    let text = ws() + valueText(1 + int(4)) + ws();
    if (rand() < 0.2) text = mutate(text);
    const input = Buffer.from(text, 'utf8');
    // Parse what the bytes say, exactly as the C++ side sees them.
    let output = Buffer.alloc(0);
    let ok = 1;
    try {
      output = Buffer.from(JSON.stringify(JSON.parse(input.toString('utf8'))), 'utf8');
    } catch (e) {
      ok = 0;
    }
    parts.push(Buffer.from(`${input.length} ${ok} ${output.length}\n`), input, output);
  }
  process.stdout.write(Buffer.concat(parts));
}

if (sortMode) {
  sortCase();
} else {
  parseCases();
}

// OSC 1.0 packets for the page server's relay: messages and bundles in, messages out.
// Arguments read: s S i h f d T F N (anything else makes the packet malformed); written: s i f.
export const MAX_DATAGRAM = 8192;

function readString(buf, at) {
  const end = buf.indexOf(0, at);
  if (end < 0) throw new Error('unterminated string');
  const next = (end + 4) & ~3;
  if (next > buf.length) throw new Error('truncated padding');
  for (let i = end; i < next; ++i) if (buf[i] !== 0) throw new Error('bad padding');
  return { text: buf.toString('utf8', at, end), next };
}

function need(buf, at, n) {
  if (at + n > buf.length) throw new Error('truncated argument');
}

function decodeMessage(buf, out) {
  if (buf.length % 4 !== 0) throw new Error('size not a multiple of four');
  const addr = readString(buf, 0);
  if (!addr.text.startsWith('/')) throw new Error('address must start with /');
  const tags = readString(buf, addr.next);
  if (!tags.text.startsWith(',')) throw new Error('no type tags');
  let at = tags.next;
  const args = [];
  for (const t of tags.text.slice(1)) {
    if (t === 's' || t === 'S') {
      const s = readString(buf, at);
      args.push(s.text);
      at = s.next;
    } else if (t === 'i') { need(buf, at, 4); args.push(buf.readInt32BE(at)); at += 4; }
    else if (t === 'f') { need(buf, at, 4); args.push(buf.readFloatBE(at)); at += 4; }
    else if (t === 'h') { need(buf, at, 8); args.push(Number(buf.readBigInt64BE(at))); at += 8; }
    else if (t === 'd') { need(buf, at, 8); args.push(buf.readDoubleBE(at)); at += 8; }
    else if (t === 'T') args.push(true);
    else if (t === 'F') args.push(false);
    else if (t === 'N') args.push(null);
    else throw new Error(`argument type ${t} not taken`);
  }
  if (at !== buf.length) throw new Error('bytes after the arguments');
  out.push({ address: addr.text, args });
}

function decodeInto(buf, out, depth) {
  if (buf.length >= 8 && buf.toString('latin1', 0, 8) === '#bundle\0') {
    if (depth >= 16) throw new Error('bundles nested too deep');
    if (buf.length < 16 || buf.length % 4 !== 0) throw new Error('truncated bundle');
    let at = 16;
    while (at < buf.length) {
      need(buf, at, 4);
      const n = buf.readUInt32BE(at);
      at += 4;
      if (n === 0 || n % 4 !== 0 || at + n > buf.length) throw new Error('truncated bundle element');
      decodeInto(buf.subarray(at, at + n), out, depth + 1);
      at += n;
    }
    return;
  }
  decodeMessage(buf, out);
}

// The messages of one datagram; throws on anything malformed.
export function decode(buf) {
  if (!buf.length || buf.length > MAX_DATAGRAM) throw new Error(buf.length ? 'datagram too large' : 'empty datagram');
  const out = [];
  decodeInto(buf, out, 0);
  return out;
}

function padded(text) {
  const b = Buffer.from(text + '\0', 'utf8');
  const out = Buffer.alloc((b.length + 3) & ~3);
  b.copy(out);
  return out;
}

// A message of texts, whole numbers (written as int32) and other numbers (float32).
export function encode(address, args = []) {
  const parts = [padded(address)];
  let tags = ',';
  const data = [];
  for (const a of args) {
    if (typeof a === 'string') { tags += 's'; data.push(padded(a)); }
    else if (Number.isInteger(a) && a >= -2147483648 && a <= 2147483647) {
      tags += 'i';
      const b = Buffer.alloc(4); b.writeInt32BE(a); data.push(b);
    } else if (typeof a === 'number') {
      tags += 'f';
      const b = Buffer.alloc(4); b.writeFloatBE(a); data.push(b);
    } else throw new Error(`cannot write ${typeof a} into OSC`);
  }
  parts.push(padded(tags), ...data);
  return Buffer.concat(parts);
}

// A small TrueType subsetter for embedding: only the glyphs a document uses (and the parts of
// composite glyphs) keep their outlines. Glyph ids stay as they are, because the page content
// addresses glyphs by their original id; tables a PDF reader does not need for an embedded
// CID font shrink to their minimal forms.

interface Table {
  offset: number;
  length: number;
}

function tableDirectory(bytes: Uint8Array): Map<string, Table> {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tables = new Map<string, Table>();
  const count = view.getUint16(4);
  for (let i = 0; i < count; i += 1) {
    const entry = 12 + 16 * i;
    const tag = String.fromCharCode(bytes[entry], bytes[entry + 1], bytes[entry + 2], bytes[entry + 3]);
    tables.set(tag, { offset: view.getUint32(entry + 8), length: view.getUint32(entry + 12) });
  }
  return tables;
}

function checksum(data: Uint8Array): number {
  let sum = 0;
  const padded = data.length % 4 === 0 ? data : concat([data, new Uint8Array(4 - (data.length % 4))]);
  const view = new DataView(padded.buffer, padded.byteOffset, padded.byteLength);
  for (let i = 0; i < padded.length; i += 4) sum = (sum + view.getUint32(i)) >>> 0;
  return sum;
}

function concat(parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

export interface SubsetSource {
  bytes: Uint8Array;
  tables: Map<string, Table>;
  glyphOffsets: Uint32Array;
}

export function subsetSource(bytes: Uint8Array): SubsetSource {
  const tables = tableDirectory(bytes);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const head = tables.get('head')!;
  const maxp = tables.get('maxp')!;
  const loca = tables.get('loca')!;
  const longOffsets = view.getInt16(head.offset + 50) === 1;
  const numGlyphs = view.getUint16(maxp.offset + 4);
  const glyphOffsets = new Uint32Array(numGlyphs + 1);
  for (let g = 0; g <= numGlyphs; g += 1) {
    glyphOffsets[g] = longOffsets ? view.getUint32(loca.offset + 4 * g) : view.getUint16(loca.offset + 2 * g) * 2;
  }
  return { bytes, tables, glyphOffsets };
}

/** The glyphs a composite glyph is built from. */
function components(view: DataView, start: number): number[] {
  const ids: number[] = [];
  let at = start + 10;
  for (;;) {
    const flags = view.getUint16(at);
    ids.push(view.getUint16(at + 2));
    at += 4 + (flags & 0x0001 ? 4 : 2);
    if (flags & 0x0008) at += 2;
    else if (flags & 0x0040) at += 4;
    else if (flags & 0x0080) at += 8;
    if (!(flags & 0x0020)) return ids;
  }
}

export function subsetFont(source: SubsetSource, used: Iterable<number>): Uint8Array {
  const { bytes, tables, glyphOffsets } = source;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const raw = (tag: string) => {
    const t = tables.get(tag);
    return t ? bytes.slice(t.offset, t.offset + t.length) : undefined;
  };
  const glyf = tables.get('glyf')!;
  const numGlyphs = glyphOffsets.length - 1;

  const keep = new Set<number>([0]);
  const pending = [...used].filter((g) => g >= 0 && g < numGlyphs);
  while (pending.length > 0) {
    const g = pending.pop()!;
    if (keep.has(g) && g !== 0) continue;
    keep.add(g);
    const start = glyf.offset + glyphOffsets[g];
    if (glyphOffsets[g + 1] > glyphOffsets[g] && view.getInt16(start) < 0) {
      for (const c of components(view, start)) if (!keep.has(c) && c < numGlyphs) pending.push(c);
    }
  }
  const count = Math.max(...keep) + 1;

  // Outlines of the kept glyphs, others empty.
  const loca = new Uint8Array(4 * (count + 1));
  const locaView = new DataView(loca.buffer);
  const pieces: Uint8Array[] = [];
  let offset = 0;
  for (let g = 0; g < count; g += 1) {
    locaView.setUint32(4 * g, offset);
    if (!keep.has(g)) continue;
    const piece = bytes.subarray(glyf.offset + glyphOffsets[g], glyf.offset + glyphOffsets[g + 1]);
    const padded = piece.length % 4 === 0 ? piece : concat([piece, new Uint8Array(4 - (piece.length % 4))]);
    pieces.push(padded);
    offset += padded.length;
  }
  locaView.setUint32(4 * count, offset);

  // Advance widths and side bearings of the kept glyphs.
  const hhea = raw('hhea')!;
  const hheaView = new DataView(hhea.buffer);
  const metricsCount = hheaView.getUint16(34);
  const hmtxTable = tables.get('hmtx')!;
  const hmtx = new Uint8Array(4 * count);
  const hmtxView = new DataView(hmtx.buffer);
  for (const g of keep) {
    const m = Math.min(g, metricsCount - 1);
    const advance = view.getUint16(hmtxTable.offset + 4 * m);
    const lsb =
      g < metricsCount ? view.getInt16(hmtxTable.offset + 4 * g + 2) : view.getInt16(hmtxTable.offset + 4 * metricsCount + 2 * (g - metricsCount));
    hmtxView.setUint16(4 * g, advance);
    hmtxView.setInt16(4 * g + 2, lsb);
  }
  hheaView.setUint16(34, count);

  const head = raw('head')!;
  const headView = new DataView(head.buffer);
  headView.setUint32(8, 0);
  headView.setInt16(50, 1);
  const maxp = raw('maxp')!;
  new DataView(maxp.buffer).setUint16(4, count);

  // Glyphs are addressed by id; the character map only has to be well formed.
  const cmap = new Uint8Array([
    0, 0, 0, 1, 0, 3, 0, 1, 0, 0, 0, 12,
    0, 4, 0, 24, 0, 0, 0, 2, 0, 2, 0, 0, 0, 0, 0xff, 0xff, 0, 0, 0xff, 0xff, 0, 1, 0, 0,
  ]);
  const post = raw('post')!.slice(0, 32);
  new DataView(post.buffer).setUint32(0, 0x00030000);

  const out: Record<string, Uint8Array> = { head, hhea, maxp, hmtx, loca, glyf: concat(pieces), cmap, post };
  for (const tag of ['name', 'OS/2', 'cvt ', 'fpgm', 'prep']) {
    const t = raw(tag);
    if (t) out[tag] = t;
  }

  const tags = Object.keys(out).sort();
  const headerLength = 12 + 16 * tags.length;
  const header = new Uint8Array(headerLength);
  const hv = new DataView(header.buffer);
  hv.setUint32(0, 0x00010000);
  hv.setUint16(4, tags.length);
  const power = 2 ** Math.floor(Math.log2(tags.length));
  hv.setUint16(6, power * 16);
  hv.setUint16(8, Math.log2(power));
  hv.setUint16(10, tags.length * 16 - power * 16);
  const bodies: Uint8Array[] = [];
  let at = headerLength;
  tags.forEach((tag, i) => {
    const data = out[tag];
    const entry = 12 + 16 * i;
    for (let c = 0; c < 4; c += 1) header[entry + c] = tag.charCodeAt(c);
    hv.setUint32(entry + 4, checksum(data));
    hv.setUint32(entry + 8, at);
    hv.setUint32(entry + 12, data.length);
    const padded = data.length % 4 === 0 ? data : concat([data, new Uint8Array(4 - (data.length % 4))]);
    bodies.push(padded);
    at += padded.length;
  });
  return concat([header, ...bodies]);
}

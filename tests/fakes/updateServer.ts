// Loopback stand-in for the maker's update server: a manifest at /latest.json and files under
// /download/, plus a minisign signer (Ed25519 through node:crypto) for the tests' own releases.
import { createHash, generateKeyPairSync, sign, type KeyObject } from 'node:crypto';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface MinisignSigner {
  /** Base64 of the two-line public key file: the form a build (or the endpoints file) takes. */
  readonly publicKeyBase64: string;
  /** Base64 of the four-line signature file over `data` (pre-hashed with BLAKE2b-512). */
  signBase64(data: Buffer, trustedComment?: string): string;
}

function keyIdBytes(id: bigint): Buffer {
  const bytes = Buffer.alloc(8);
  bytes.writeBigUInt64LE(id);
  return bytes;
}

export function minisignSigner(keyId: bigint = 0x4b53545645524eb1n): MinisignSigner {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const raw = Buffer.from((publicKey.export({ format: 'jwk' }).x as string), 'base64url');
  const id = keyIdBytes(keyId);
  const idText = Buffer.from(id).reverse().toString('hex').toUpperCase();
  const keyFile = `untrusted comment: minisign public key ${idText}\n${Buffer.concat([Buffer.from('Ed'), id, raw]).toString('base64')}\n`;
  const ed = (key: KeyObject, message: Buffer) => sign(null, message, key);
  return {
    publicKeyBase64: Buffer.from(keyFile).toString('base64'),
    signBase64(data, trustedComment = `timestamp:${Math.floor(Date.now() / 1000)}\tfile:kestrava`) {
      const digest = createHash('blake2b512').update(data).digest();
      const signature = ed(privateKey, digest);
      const global = ed(privateKey, Buffer.concat([signature, Buffer.from(trustedComment)]));
      const file =
        'untrusted comment: signature from minisign secret key\n' +
        `${Buffer.concat([Buffer.from('ED'), id, signature]).toString('base64')}\n` +
        `trusted comment: ${trustedComment}\n${global.toString('base64')}\n`;
      return Buffer.from(file).toString('base64');
    },
  };
}

export interface UpdateServer {
  readonly base: string;
  readonly manifestUrl: string;
  fileUrl(name: string): string;
  setManifest(body: string, status?: number): void;
  setFile(name: string, bytes: Buffer, status?: number): void;
  /** Paths requested so far. */
  readonly requests: string[];
  close(): Promise<void>;
}

export function manifestJson(version: string, url: string, signature: string, platform = 'linux-x86_64'): string {
  return JSON.stringify({
    version,
    notes: `Kestrava ${version}`,
    pub_date: '2026-12-01T12:00:00Z',
    platforms: { [platform]: { url, signature } },
  });
}

export async function startUpdateServer(): Promise<UpdateServer> {
  let manifest = { status: 404, body: 'Not Found' };
  const files = new Map<string, { status: number; bytes: Buffer }>();
  const requests: string[] = [];
  const server = createServer((req, res) => {
    const path = (req.url ?? '/').split('?')[0];
    requests.push(path);
    if (path === '/latest.json') {
      res.writeHead(manifest.status, { 'Content-Type': 'application/json' });
      res.end(manifest.body);
      return;
    }
    const file = path.startsWith('/download/') ? files.get(decodeURIComponent(path.slice('/download/'.length))) : undefined;
    if (!file) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('Not Found');
      return;
    }
    res.writeHead(file.status, { 'Content-Type': 'application/octet-stream', 'Content-Length': file.bytes.length });
    res.end(file.bytes);
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return {
    base,
    manifestUrl: `${base}/latest.json`,
    fileUrl: (name) => `${base}/download/${encodeURIComponent(name)}`,
    setManifest(body, status = 200) {
      manifest = { status, body };
    },
    setFile(name, bytes, status = 200) {
      files.set(name, { status, bytes });
    },
    requests,
    close: () => new Promise<void>((done) => server.close(() => done())),
  };
}

// Independent WalletConnect crypto for cross-checks, built on node:crypto only.
// Reads one JSON job from argv[2], prints one JSON answer.
'use strict';
const crypto = require('node:crypto');
const bs58 = require('bs58').default || require('bs58');

const b64u = (buf) => Buffer.from(buf).toString('base64url');
const x25519Private = (hex) => crypto.createPrivateKey({
  key: { kty: 'OKP', crv: 'X25519', d: b64u(Buffer.from(hex, 'hex')),
         x: b64u(Buffer.alloc(32)) }, format: 'jwk' });
const x25519Public = (hex) => crypto.createPublicKey({
  key: { kty: 'OKP', crv: 'X25519', x: b64u(Buffer.from(hex, 'hex')) }, format: 'jwk' });

function publicOf(secretHex) {
  // Derive the public key through a key object made from the raw secret (PKCS#8).
  const der = Buffer.concat([Buffer.from('302e020100300506032b656e04220420', 'hex'), Buffer.from(secretHex, 'hex')]);
  const priv = crypto.createPrivateKey({ key: der, format: 'der', type: 'pkcs8' });
  const jwk = crypto.createPublicKey(priv).export({ format: 'jwk' });
  return { priv, pub: Buffer.from(jwk.x, 'base64url').toString('hex') };
}

function sessionKey(secretHex, peerHex) {
  const { priv } = publicOf(secretHex);
  const shared = crypto.diffieHellman({ privateKey: priv, publicKey: x25519Public(peerHex) });
  return Buffer.from(crypto.hkdfSync('sha256', shared, Buffer.alloc(0), Buffer.alloc(0), 32)).toString('hex');
}

function seal(keyHex, plaintext) {
  const nonce = crypto.randomBytes(12);
  const c = crypto.createCipheriv('chacha20-poly1305', Buffer.from(keyHex, 'hex'), nonce, { authTagLength: 16 });
  const ct = Buffer.concat([c.update(Buffer.from(plaintext, 'utf8')), c.final(), c.getAuthTag()]);
  return Buffer.concat([Buffer.from([0]), nonce, ct]).toString('base64');
}

function open(keyHex, b64) {
  const env = Buffer.from(b64, 'base64');
  const at = env[0] === 1 ? 33 : 1;
  const nonce = env.subarray(at, at + 12);
  const body = env.subarray(at + 12);
  const d = crypto.createDecipheriv('chacha20-poly1305', Buffer.from(keyHex, 'hex'), nonce, { authTagLength: 16 });
  d.setAuthTag(body.subarray(body.length - 16));
  return Buffer.concat([d.update(body.subarray(0, body.length - 16)), d.final()]).toString('utf8');
}

function verifyJwt(jwt) {
  const [h, c, s] = jwt.split('.');
  const claims = JSON.parse(Buffer.from(c, 'base64url').toString('utf8'));
  const raw = Buffer.from(bs58.decode(claims.iss.slice('did:key:z'.length)));
  if (raw[0] !== 0xed || raw[1] !== 0x01) return false;
  const pub = crypto.createPublicKey({ key: { kty: 'OKP', crv: 'Ed25519', x: b64u(raw.subarray(2)) }, format: 'jwk' });
  return crypto.verify(null, Buffer.from(h + '.' + c), pub, Buffer.from(s, 'base64url'));
}

const job = JSON.parse(process.argv[2]);
const out = {};
switch (job.op) {
  case 'public': out.pub = publicOf(job.secret).pub; break;
  case 'session_key': out.key = sessionKey(job.secret, job.peer); break;
  case 'topic': out.topic = crypto.createHash('sha256').update(Buffer.from(job.key, 'hex')).digest('hex'); break;
  case 'seal': out.envelope = seal(job.key, job.plaintext); break;
  case 'open': out.plaintext = open(job.key, job.envelope); break;
  case 'verify_jwt': out.ok = verifyJwt(job.jwt); break;
  default: throw new Error('unknown op ' + job.op);
}
process.stdout.write(JSON.stringify(out));

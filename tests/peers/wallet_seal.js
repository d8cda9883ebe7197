// Opens blobs sealed by vorn and seals blobs for vorn to open, with the argon2
// package (Argon2id v1.3, 19456 KiB, 2 passes, 1 lane, 32 bytes) and
// node:crypto aes-256-gcm. stdin: {"open":[{password,salt,nonce,blob}], "seal":[{password,plaintext}]}
// (bytes as hex); stdout: {"opened":[plaintext|null], "sealed":[{salt,nonce,blob}]}.
const fs = require('fs');
const crypto = require('node:crypto');
const argon2 = require('argon2');

const deriveKey = (password, salt) =>
  argon2.hash(password, { type: argon2.argon2id, version: 0x13, memoryCost: 19456, timeCost: 2,
                          parallelism: 1, hashLength: 32, salt, raw: true });

(async () => {
  const input = JSON.parse(fs.readFileSync(0, 'utf8'));
  const opened = [];
  for (const item of input.open || []) {
    const key = await deriveKey(item.password, Buffer.from(item.salt, 'hex'));
    const blob = Buffer.from(item.blob, 'hex');
    try {
      const d = crypto.createDecipheriv('aes-256-gcm', key, Buffer.from(item.nonce, 'hex'));
      d.setAuthTag(blob.subarray(blob.length - 16));
      opened.push(Buffer.concat([d.update(blob.subarray(0, blob.length - 16)), d.final()]).toString('utf8'));
    } catch (e) {
      opened.push(null);
    }
  }
  const sealed = [];
  for (const item of input.seal || []) {
    const salt = crypto.randomBytes(16);
    const nonce = crypto.randomBytes(12);
    const key = await deriveKey(item.password, salt);
    const c = crypto.createCipheriv('aes-256-gcm', key, nonce);
    const ct = Buffer.concat([c.update(Buffer.from(item.plaintext, 'utf8')), c.final(), c.getAuthTag()]);
    sealed.push({ salt: salt.toString('hex'), nonce: nonce.toString('hex'), blob: ct.toString('hex') });
  }
  process.stdout.write(JSON.stringify({ opened, sealed }));
})().catch((e) => { console.error(e); process.exit(1); });

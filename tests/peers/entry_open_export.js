// Opens an encrypted log export the way a user's own tool would: salt (16) |
// nonce (12) | AES-256-GCM ciphertext + tag, key = Argon2id v1.3 (19456 KiB,
// 2 passes, 1 lane, 32 bytes), then gunzip. argv: <file> <password as hex>.
// stdout: the JSON Lines content; exit 1 when the file does not open.
const fs = require('fs');
const zlib = require('zlib');
const crypto = require('node:crypto');
const argon2 = require('argon2');

(async () => {
  const data = fs.readFileSync(process.argv[2]);
  const password = Buffer.from(process.argv[3], 'hex');
  const salt = data.subarray(0, 16);
  const nonce = data.subarray(16, 28);
  const body = data.subarray(28);
  const key = await argon2.hash(password, { type: argon2.argon2id, version: 0x13, memoryCost: 19456, timeCost: 2,
                                            parallelism: 1, hashLength: 32, salt, raw: true });
  const d = crypto.createDecipheriv('aes-256-gcm', key, nonce);
  d.setAuthTag(body.subarray(body.length - 16));
  const gz = Buffer.concat([d.update(body.subarray(0, body.length - 16)), d.final()]);
  process.stdout.write(zlib.gunzipSync(gz));
})().catch((e) => { console.error(e.message); process.exit(1); });

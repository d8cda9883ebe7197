// A local HTTPS server for key files, with a plain HTTP twin for redirects that
// leave HTTPS.
//
// Usage: node https_key_server.js <cert.pem> <key.pem>
//   prints {"https":N,"http":M} and serves on 127.0.0.1 until standard input closes.
//
// Both servers answer:
//   /key            the key file text (KEY below)
//   /big            one byte more than 1 MiB
//   /to-https       302 to https://127.0.0.1:N/key
//   /to-http        302 to http://127.0.0.1:M/key
//   anything else   404
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const https = require('node:https');

const KEY = 'a key file served over https, long enough';
const [certFile, keyFile] = process.argv.slice(2);
if (!certFile || !keyFile) {
  process.stderr.write('usage: node https_key_server.js <cert.pem> <key.pem>\n');
  process.exit(2);
}

const ports = { https: 0, http: 0 };

function handle(req, res) {
  const path = new URL(req.url, 'http://127.0.0.1').pathname;
  if (path === '/key') {
    res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
    return res.end(KEY);
  }
  if (path === '/big') {
    res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
    return res.end(Buffer.alloc(1024 * 1024 + 1, 0x61));
  }
  if (path === '/to-https') {
    res.writeHead(302, { Location: `https://127.0.0.1:${ports.https}/key` });
    return res.end();
  }
  if (path === '/to-http') {
    res.writeHead(302, { Location: `http://127.0.0.1:${ports.http}/key` });
    return res.end();
  }
  res.writeHead(404);
  return res.end();
}

const secure = https.createServer({ cert: fs.readFileSync(certFile), key: fs.readFileSync(keyFile) }, handle);
const plain = http.createServer(handle);

secure.listen(0, '127.0.0.1', () => {
  ports.https = secure.address().port;
  plain.listen(0, '127.0.0.1', () => {
    ports.http = plain.address().port;
    process.stdout.write(JSON.stringify(ports) + '\n');
  });
});

// Stop with the test: when standard input closes, or after an hour at most.
process.stdin.on('end', () => process.exit(0));
process.stdin.on('error', () => process.exit(0));
process.stdin.resume();
setTimeout(() => process.exit(0), 60 * 60 * 1000).unref();

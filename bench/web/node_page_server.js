// The floor the web interface is judged against, on a loopback port it prints,
// until its standard input closes: node:http serving one small fixed page at
// every path but two. /same-page serves the bytes of the file argv[4] (the web
// interface's own page); /api/status does that route's job as plainly as Node
// can (a fresh connection to the daemon's socket, argv[2]; the command line,
// argv[3]; the reply line's data in the envelope).
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');

const [daemonSocket, statusCommand, samePageFile] = process.argv.slice(2);
const samePage = fs.readFileSync(samePageFile);
const page = Buffer.from(
  '<!doctype html><html><head><meta charset="utf-8"><title>Floor</title></head>' +
    '<body><h1>Floor</h1><p>A small fixed page.</p></body></html>',
);

function answer(res, type, body) {
  res.writeHead(200, { 'content-type': type, 'content-length': Buffer.byteLength(body) });
  res.end(body);
}

function daemonStatus(res) {
  const daemon = net.createConnection(daemonSocket);
  let pending = '';
  daemon.setEncoding('utf8');
  daemon.on('connect', () => daemon.write(statusCommand + '\n'));
  daemon.on('data', (chunk) => {
    pending += chunk;
    const end = pending.indexOf('\n');
    if (end < 0) return;
    daemon.destroy();
    const reply = JSON.parse(pending.slice(0, end));
    answer(res, 'application/json', JSON.stringify({ data: reply.data ?? null, ok: reply.status === 'ok' }));
  });
  daemon.on('error', (e) => answer(res, 'application/json', JSON.stringify({ error: String(e), ok: false })));
}

const server = http.createServer((req, res) => {
  if (req.url === '/api/status') daemonStatus(res);
  else if (req.url === '/same-page') answer(res, 'text/html; charset=utf-8', samePage);
  else answer(res, 'text/html; charset=utf-8', page);
});
server.listen(0, '127.0.0.1', () => process.stdout.write(`${server.address().port}\n`));
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();

// Loaded with `node --require` by test peers that must not reach the internet:
// every outgoing TCP connection, DNS look-up and fetch to a host other than
// 127.0.0.1, ::1 or localhost fails at once and is counted on stderr.
'use strict';

const net = require('node:net');
const dns = require('node:dns');

const LOOPBACK = new Set(['127.0.0.1', '::1', 'localhost']);
const refuse = (what, host) => {
  process.stderr.write(`loopback_only: refused ${what} to ${host}\n`);
  return new Error(`loopback_only: ${host} is not loopback`);
};

const connect = net.Socket.prototype.connect;
net.Socket.prototype.connect = function guardedConnect(...args) {
  const options = typeof args[0] === 'object' && args[0] !== null ? args[0] : { port: args[0], host: args[1] };
  const host = options.host ?? 'localhost';
  if (!options.path && !LOOPBACK.has(host)) {
    const error = refuse('connect', host);
    process.nextTick(() => this.destroy(error));
    return this;
  }
  return connect.apply(this, args);
};

const lookup = dns.lookup;
dns.lookup = function guardedLookup(host, ...rest) {
  const callback = rest[rest.length - 1];
  if (!LOOPBACK.has(host)) return process.nextTick(() => callback(refuse('lookup', host)));
  return lookup.call(this, host, ...rest);
};

if (typeof globalThis.fetch === 'function') {
  const realFetch = globalThis.fetch;
  globalThis.fetch = async (input, init) => {
    const url = new URL(typeof input === 'string' ? input : input.url);
    if (!LOOPBACK.has(url.hostname.replace(/^\[|\]$/g, ''))) throw refuse('fetch', url.hostname);
    return realFetch(input, init);
  };
}

// A small WalletConnect relay for tests: a WebSocket server on 127.0.0.1 that
// routes the relay's JSON-RPC (irn_subscribe, irn_batchSubscribe, irn_publish,
// irn_unsubscribe, irn_batchFetchMessages and the SDK's wc_proposeSession) and
// pushes irn_subscription messages to the subscribers of a topic.
//
// Like the real relay it keeps each topic's messages for their ttl and hands
// them to a client identity that subscribes later: a wallet that restarts with
// a fresh identity is given the topic's old messages again.
'use strict';

const crypto = require('node:crypto');
const { WebSocketServer } = require('ws');

// JSON-RPC ids of WalletConnect clients exceed 2^53: keep every integer of 16
// or more digits as its text, and write it back unquoted.
const BIG = /([\[:,]\s*)(-?\d{16,})(?=\s*[,\]}])/g;
const MARK = '#exact#';
function parseExact(text) {
  const marked = text.replace(BIG, (_, before, digits) => `${before}"${MARK}${digits}"`);
  return JSON.parse(marked, (_, v) => (typeof v === 'string' && v.startsWith(MARK) ? { raw: v.slice(MARK.length) } : v));
}
function writeExact(value) {
  return JSON.stringify(value, (_, v) => (v && typeof v === 'object' && typeof v.raw === 'string' ? `${MARK}${v.raw}` : v))
    .replace(/"#exact#(-?\d+)"/g, '$1');
}

// The client's identity: the issuer of its auth token (a fresh one at each
// wallet start), else the connection itself.
function identityOf(request, fallback) {
  try {
    const url = new URL(request.url, 'ws://127.0.0.1');
    const jwt = url.searchParams.get('auth');
    if (!jwt) return fallback;
    const claims = JSON.parse(Buffer.from(jwt.split('.')[1], 'base64url').toString('utf8'));
    return claims.iss || fallback;
  } catch {
    return fallback;
  }
}

function startRelay({ port = 0, log = () => {} } = {}) {
  const wss = new WebSocketServer({ host: '127.0.0.1', port });
  const topics = new Map(); // topic -> Set of connections
  const stored = new Map(); // topic -> [{ id, message, tag, publishedAt, expires, from }]
  const delivered = new Map(); // identity -> Set of message ids handed to it
  const stats = { connections: 0, published: 0, pushed: 0, replayed: 0, methods: {} };
  let counter = 0;
  const nextId = () => `${Date.now()}${String(++counter % 1000000).padStart(6, '0')}`;

  function push(ws, topic, entry, fromStore = false) {
    const seen = delivered.get(ws.identity) || new Set();
    delivered.set(ws.identity, seen);
    if (seen.has(entry.id)) return;
    seen.add(entry.id);
    stats.pushed++;
    if (fromStore) stats.replayed++;
    const data = { topic, message: entry.message, publishedAt: entry.publishedAt, tag: entry.tag };
    ws.send(writeExact({ id: { raw: nextId() }, jsonrpc: '2.0', method: 'irn_subscription', params: { id: topic, data } }));
  }

  // SDK DApps do not subscribe their pairing and session topics themselves:
  // the relay does it for them, from wc_proposeSession and from the wallet's
  // answer. A wallet that answers with irn_publish (tag 1101 on the pairing,
  // then 1102 on the new session topic) gets its session topic linked to the
  // pairing's other subscribers, as wc_approveSession would.
  function linkSession(wallet, pairingTopic, sessionTopic) {
    for (const ws of topics.get(pairingTopic) || []) if (ws !== wallet) subscribe(ws, sessionTopic);
  }

  function publish(from, topic, message, tag, ttl) {
    if (tag === 1101) from.answeredPairing = topic;
    if (tag === 1102 && from.answeredPairing) linkSession(from, from.answeredPairing, topic);
    const entry = {
      id: crypto.randomUUID(),
      message,
      tag,
      publishedAt: Date.now(),
      expires: Date.now() + 1000 * (ttl || 300),
      from: from.identity,
    };
    const list = (stored.get(topic) || []).filter((e) => e.expires > Date.now());
    list.push(entry);
    stored.set(topic, list);
    stats.published++;
    log(`publish topic=${topic.slice(0, 8)} tag=${tag}`);
    // No client hears its own messages; a new identity hears the old ones.
    for (const ws of topics.get(topic) || []) if (ws.identity !== entry.from) push(ws, topic, entry);
  }

  function subscribe(ws, topic) {
    if (!topics.has(topic)) topics.set(topic, new Set());
    topics.get(topic).add(ws);
    ws.topics.add(topic);
    // Stored messages come after the answer to the subscription.
    setImmediate(() => {
      for (const entry of stored.get(topic) || []) {
        if (entry.expires > Date.now() && entry.from !== ws.identity && ws.readyState === ws.OPEN) push(ws, topic, entry, true);
      }
    });
    return topic;
  }

  wss.on('connection', (ws, request) => {
    stats.connections++;
    ws.topics = new Set();
    ws.identity = identityOf(request, crypto.randomUUID());
    ws.on('message', (raw) => {
      let msg;
      try {
        msg = parseExact(raw.toString('utf8'));
      } catch {
        return;
      }
      if (!msg || typeof msg.method !== 'string') return; // an acknowledgement
      stats.methods[msg.method] = (stats.methods[msg.method] || 0) + 1;
      const p = msg.params || {};
      let result = true;
      switch (msg.method) {
        case 'irn_subscribe':
          result = subscribe(ws, p.topic);
          break;
        case 'irn_batchSubscribe':
          result = (p.topics || []).map((t) => subscribe(ws, t));
          break;
        case 'irn_unsubscribe':
          topics.get(p.topic)?.delete(ws);
          ws.topics.delete(p.topic);
          break;
        case 'irn_batchUnsubscribe':
          for (const s of p.subscriptions || []) {
            topics.get(s.topic)?.delete(ws);
            ws.topics.delete(s.topic);
          }
          break;
        case 'irn_publish':
          publish(ws, p.topic, p.message, p.tag, p.ttl);
          break;
        case 'irn_batchPublish':
          for (const m of p.messages || []) publish(ws, m.topic, m.message, m.tag, m.ttl);
          break;
        case 'irn_batchFetchMessages':
          result = { messages: [], hasMore: false };
          break;
        case 'wc_proposeSession':
          subscribe(ws, p.pairingTopic);
          publish(ws, p.pairingTopic, p.sessionProposal, 1100, p.ttl);
          break;
        case 'wc_approveSession':
          subscribe(ws, p.sessionTopic);
          publish(ws, p.pairingTopic, p.sessionProposalResponse, 1101, p.ttl);
          publish(ws, p.sessionTopic, p.sessionSettlementRequest, 1102, p.ttl);
          break;
        default:
          ws.send(writeExact({ id: msg.id, jsonrpc: '2.0', error: { code: -32601, message: 'Method not found' } }));
          return;
      }
      ws.send(writeExact({ id: msg.id, jsonrpc: '2.0', result }));
    });
    ws.on('close', () => {
      for (const t of ws.topics) topics.get(t)?.delete(ws);
    });
  });

  return new Promise((resolve, reject) => {
    wss.once('error', reject);
    wss.once('listening', () => {
      const { port: bound } = wss.address();
      resolve({
        url: `ws://127.0.0.1:${bound}`,
        stats,
        // Ends every connection (a relay that goes away) and stops listening.
        close: () =>
          new Promise((done) => {
            for (const ws of wss.clients) ws.terminate();
            wss.close(() => done());
          }),
      });
    });
  });
}

module.exports = { startRelay, parseExact, writeExact };

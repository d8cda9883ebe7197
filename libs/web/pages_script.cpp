// The script every page carries: API helpers, list renderers, shared actions,
// toasts, the connection indicator and the event subscription. Data is always
// put into the page as text nodes, never parsed as markup.
#include "web/pages_shell.hpp"

namespace vorn_web::pages {

std::string_view shared_script() {
  return R"js(// Text from agents, DApps and the chain may carry control characters or
// bidirectional overrides that reorder what follows (an address on the same
// line); they are dropped before any text reaches the page.
const UNSAFE_TEXT = /[\u0000-\u001F\u007F-\u009F\u202A-\u202E\u2066-\u2069]/g;
function clean(text) { return String(text).replace(UNSAFE_TEXT, ''); }
function el(tag, props) {
  const e = document.createElement(tag);
  if (props) {
    for (const k of Object.keys(props)) {
      const v = props[k];
      if (v === undefined || v === null) continue;
      if (k === 'class') e.className = v;
      else if (k === 'style') e.style.cssText = v;
      else if (k === 'text') e.textContent = clean(v);
      else if (k.startsWith('on')) e.addEventListener(k.slice(2), v);
      else e.setAttribute(k, clean(v));
    }
  }
  for (let i = 2; i < arguments.length; i++) {
    const kid = arguments[i];
    if (kid === null || kid === undefined || kid === false) continue;
    e.append(kid instanceof Node ? kid : clean(kid));
  }
  return e;
}
function fill(container, ...kids) { container.replaceChildren(...kids.filter(k => k !== null && k !== undefined)); }
function emptyLine(text) { return el('div', {class: 'empty'}, text); }
function loadingLine(text) { return el('div', {class: 'loading'}, text); }
function colored(text, cls) { return el('span', {class: cls}, text); }
function setResult(id, node) { const c = document.getElementById(id); if (c) fill(c, node); }
function byId(id) { return document.getElementById(id); }

async function fetchAndRender(url, containerId, render) {
  const container = document.getElementById(containerId);
  if (!container) return;
  try {
    const res = await fetch(url);
    const env = await res.json();
    if (env.ok === true) {
      const spinner = container.querySelector('.loading');
      if (spinner) spinner.remove();
      render(container, env.data);
      setConnStatus(true);
    } else {
      fill(container, emptyLine('Error: ' + (env.error !== undefined ? env.error : 'unknown')));
      setConnStatus(false);
    }
  } catch (e) {
    fill(container, emptyLine('Daemon not reachable'));
    setConnStatus(false);
  }
}

async function postJson(url, body) {
  const res = await fetch(url, {method: 'POST', headers: {'Content-Type': 'application/json'},
                                body: JSON.stringify(body === undefined ? {} : body)});
  return await res.json();
}

async function apiPost(url, body) {
  try {
    const env = await postJson(url, body);
    if (env.ok === true) { showToast('Done'); return env.data; }
    showToast(env.error !== undefined ? env.error : 'Error', 'error');
  } catch (e) {
    showToast('Connection error', 'error');
  }
  return undefined;
}

function setConnStatus(ok) {
  const s = document.getElementById('conn-status');
  if (!s) return;
  fill(s, el('span', {class: 'conn-dot ' + (ok ? 'ok' : 'err')}), ok ? 'connected' : 'disconnected');
}

function showToast(message, type) {
  const t = el('div', {class: 'toast toast-' + (type || 'success')}, message);
  document.body.appendChild(t);
  setTimeout(() => t.remove(), 3000);
}

function truncateAddr(a) {
  if (!a) return '';
  a = String(a);
  return a.length >= 12 ? a.slice(0, 6) + '...' + a.slice(-4) : a;
}
function badge(status) {
  return el('span', {class: 'badge badge-' + String(status).toLowerCase()}, status);
}
function timeFmt(iso) { return iso ? new Date(iso).toLocaleString() : ''; }
function humanDuration(secs) {
  if (!secs || secs <= 0) return 'expired';
  const d = Math.floor(secs / 86400), h = Math.floor((secs % 86400) / 3600), m = Math.floor((secs % 3600) / 60);
  const parts = [];
  if (d) parts.push(d + 'd');
  if (h) parts.push(h + 'h');
  if (m) parts.push(m + 'm');
  return parts.length ? parts.join(' ') : '< 1m';
}
function timeRemaining(iso) {
  if (!iso) return '';
  const left = (new Date(iso).getTime() - Date.now()) / 1000;
  return left <= 0 ? 'expired' : humanDuration(left);
}
function actionButton(label, cls, action) {
  return el('button', {class: 'btn ' + cls, onclick: (ev) => { ev.preventDefault(); ev.stopPropagation(); action(); }}, label);
}
function isList(data) { return Array.isArray(data) && data.length > 0; }

function renderWalletList(container, wallets) {
  if (!isList(wallets)) { fill(container, emptyLine('No wallets')); return; }
  fill(container, ...wallets.map(w => el('a', {class: 'list-item', href: '/wallets/' + encodeURIComponent(String(w.id || '').slice(0, 4))},
    el('div', null, el('div', {class: 'wallet-name'}, w.name), el('div', {class: 'wallet-address', title: w.address}, w.address),
       el('div', {class: 'wallet-network'}, w.network)),
    el('div', {class: 'wallet-balance'}, w.balance_sol + ' SOL'))));
}

function renderTokenList(container, tokens) {
  if (!isList(tokens)) { fill(container, emptyLine('No tokens')); return; }
  fill(container, ...tokens.map(t => el('div', {class: 'list-item'},
    el('div', null,
       el('div', null, el('span', {style: 'color: var(--ctp-teal); font-weight: 600'}, t.symbol ? t.symbol : String(t.mint || '').slice(0, 6) + '...'),
          t.name ? el('span', {class: 'text-dim'}, ' (' + t.name + ')') : null),
       el('div', {class: 'wallet-address', title: t.mint}, t.mint)),
    el('div', null, el('div', {style: 'color: var(--ctp-green); font-weight: 600'}, t.balance),
       el('div', {class: 'text-dim'}, t.decimals + ' decimals')))));
}

function renderSlkList(container, keys, showActions) {
  if (!isList(keys)) { fill(container, emptyLine('No SLKs')); return; }
  fill(container, ...keys.map(k => {
    const active = String(k.status).toLowerCase() === 'active';
    let expiry = timeFmt(k.valid_until);
    if (active) expiry += ' (' + timeRemaining(k.valid_until) + ')';
    const buttons = showActions ? el('div', {class: 'btn-group'},
      actionButton('Duplicate', '', () => duplicateSlk(k.id)),
      active ? actionButton('Revoke', 'btn-deny', () => revokeSlk(k.id)) : null,
      actionButton('Delete', 'btn-deny', () => deleteSlk(k.id))) : null;
    return el('a', {class: 'list-item', href: '/keys/' + encodeURIComponent(String(k.id || '').slice(0, 8))},
      el('div', null, el('div', {class: 'slk-name'}, k.name), el('div', {class: 'slk-expiry'}, expiry), buttons),
      badge(k.status));
  }));
}

// The request's own fields that decide what it does, each on its own line.
const REQUEST_FACTS = [['wallet', 'Wallet'], ['amount', 'Amount'], ['token', 'Token'], ['recipient', 'Recipient'],
  ['input_mint', 'From token'], ['output_mint', 'To token'], ['slippage_bps', 'Slippage (bps)'], ['platform', 'Platform'],
  ['name', 'Name'], ['permissions', 'Grants'], ['wallets', 'Wallets'], ['max_amount_per_tx', 'Max per TX'],
  ['total_amount', 'Total'], ['whitelist', 'Recipients'], ['duration_secs', 'Duration (s)'], ['address', 'Address'],
  ['network', 'Network'], ['session', 'Session']];
function requestFacts(details) {
  if (!details || typeof details !== 'object') return null;
  const rows = REQUEST_FACTS.filter(([k]) => details[k] !== undefined && details[k] !== null &&
                                             !(Array.isArray(details[k]) && !details[k].length))
    .map(([k, label]) => el('div', {class: 'request-fact'}, el('span', {class: 'info-label'}, label),
                            el('span', {class: 'request-fact-value'}, Array.isArray(details[k]) ? details[k].join(', ') : details[k])));
  return rows.length ? el('div', {class: 'request-facts'}, ...rows) : null;
}
function outcomeFailure(r) {
  if (!r.outcome || r.outcome.success) return null;
  return el('div', {class: 'request-failure'}, 'Failed: ' + (r.outcome.error || 'unknown error'));
}
// "Approved" is green only beside a success: the decision alone says nothing
// of how the execution ended.
function statusBadge(r) {
  const b = badge(r.status);
  if (String(r.status).toLowerCase() === 'approved' && !(r.outcome && r.outcome.success)) b.classList.add('badge-unconfirmed');
  return b;
}
function outcomeBadge(r) {
  if (!r.outcome) return null;
  return el('span', {class: 'badge ' + (r.outcome.success ? 'badge-succeeded' : 'badge-failed'), title: r.outcome.error || ''},
            r.outcome.success ? 'Succeeded' : 'Failed');
}
function renderRequestList(container, requests, showActions) {
  if (!isList(requests)) { fill(container, emptyLine('No requests')); return; }
  fill(container, ...requests.map(r => {
    const pending = String(r.status).toLowerCase() === 'pending';
    const buttons = showActions && pending ? el('div', {class: 'btn-group'},
      actionButton('Approve', 'btn-approve', () => approveReq(r.id)),
      actionButton('Deny', 'btn-deny', () => denyReq(r.id))) : null;
    return el('a', {class: 'list-item', href: '/requests/' + encodeURIComponent(r.id)},
      el('div', {class: 'request-main'}, el('div', {class: 'request-action'}, r.action),
         r.description ? el('div', {class: 'request-desc'}, r.description) : null,
         requestFacts(r.details), outcomeFailure(r), el('div', {class: 'request-time'}, timeFmt(r.received_at)), buttons),
      el('div', {class: 'request-side'}, statusBadge(r), outcomeBadge(r)));
  }));
}

function renderAddressBook(container, contacts, showActions) {
  if (!isList(contacts)) { fill(container, emptyLine('No contacts')); return; }
  fill(container, ...contacts.map(c => el('div', {class: 'list-item'},
    el('div', null, el('div', {style: 'font-weight: bold'}, c.name), el('div', {class: 'wallet-address', title: c.address}, c.address)),
    el('div', {class: 'btn-group'}, el('span', {class: 'text-dim'}, c.network || ''),
       showActions ? actionButton('Edit', '', () => editContact(c.id, c.name, c.address)) : null,
       showActions ? actionButton('Delete', 'btn-deny', () => deleteContact(c.id)) : null))));
}

function infoRow(label, value, cls) {
  return el('div', {class: 'info-row'}, el('span', {class: 'info-label'}, label),
            el('span', {class: 'info-value' + (cls ? ' ' + cls : '')}, value));
}
function renderDaemonStatus(container, status) {
  status = status || {};
  fill(container, infoRow('Status', status.status, 'text-green'), infoRow('Device', status.device_name), infoRow('PID', status.pid));
}

function reloadSoon(ms) { setTimeout(() => location.reload(), ms === undefined ? 300 : ms); }
async function revokeSlk(id) { if (!confirm('Revoke this SLK?')) return; await apiPost('/api/slks/revoke', {slk_id: id}); reloadSoon(); }
function duplicateSlk(id) { location.href = '/keys/create?from=' + encodeURIComponent(String(id).slice(0, 8)); }
async function deleteSlk(id) { if (!confirm('Delete this SLK permanently?')) return; await apiPost('/api/slks/delete', {slk_id: id}); reloadSoon(); }
// An approval answers only after the request ran; its outcome is what the
// human learns, never a bare "Done".
function outcomeText(outcome) {
  if (!outcome) return 'Approved, but nothing ran: the agent no longer waits';
  if (outcome.success) return 'Approved and executed' + (outcome.signature ? ': ' + String(outcome.signature).slice(0, 20) + '...' : '');
  return 'Approved, but it failed: ' + (outcome.error || 'unknown error');
}
// While this page waits for its own decision, events do not reload it: the
// reload would drop the answer that carries the outcome.
let decisionInFlight = false;
function reloadForEvent() { if (!decisionInFlight) reloadSoon(300); }
async function approveReq(id) {
  decisionInFlight = true;
  let env;
  try { env = await postJson('/api/requests/approve', {request_id: id}); } catch (e) { env = {ok: false, error: 'Connection error'}; }
  if (env.ok !== true) showToast(env.error !== undefined ? env.error : 'Error', 'error');
  else showToast(outcomeText(env.data && env.data.outcome), env.data && env.data.outcome && env.data.outcome.success ? 'success' : 'error');
  reloadSoon(1500);
}
async function denyReq(id) {
  decisionInFlight = true;
  await apiPost('/api/requests/deny', {request_id: id});
  reloadSoon();
}
async function deleteReq(id) {
  if (!confirm('Delete this request from history?')) return;
  await apiPost('/api/requests/delete', {request_id: id});
  reloadSoon();
}
async function clearResolved() {
  if (!confirm('Delete all approved and denied requests from history?')) return;
  let env;
  try { env = await (await fetch('/api/requests')).json(); } catch (e) { return; }
  if (!env || env.ok !== true) return;
  const done = (env.data || []).filter(r => String(r.status).toLowerCase() !== 'pending');
  for (const r of done) {
    try { await postJson('/api/requests/delete', {request_id: r.id}); } catch (e) {}
  }
  showToast('Cleared ' + done.length + ' requests');
  reloadSoon();
}
async function deleteContact(id) { if (!confirm('Delete this contact?')) return; await apiPost('/api/address-book/delete', {id: id}); reloadSoon(); }
function editContact(id, name, address) {
  const layer = el('div', {class: 'modal-layer', id: 'edit-contact-layer'});
  const card = el('div', {class: 'card'}, el('h2', null, 'Edit Contact'),
    el('div', {class: 'form-group'}, el('label', {class: 'form-label'}, 'Name'), el('input', {class: 'form-input', id: 'edit-name'})),
    el('div', {class: 'form-group'}, el('label', {class: 'form-label'}, 'Address'), el('input', {class: 'form-input', id: 'edit-address'})),
    el('div', {class: 'btn-group'}, el('button', {class: 'btn btn-primary', onclick: () => submitEditContact(id)}, 'Save'),
       el('button', {class: 'btn', onclick: () => layer.remove()}, 'Cancel')));
  layer.appendChild(card);
  layer.addEventListener('click', (ev) => { if (ev.target === layer) layer.remove(); });
  document.body.appendChild(layer);
  byId('edit-name').value = name;
  byId('edit-address').value = address;
}
async function submitEditContact(id) {
  const name = byId('edit-name').value.trim(), address = byId('edit-address').value.trim();
  if (!name || !address) { showToast('Fill all fields', 'error'); return; }
  const data = await apiPost('/api/address-book/update', {id: id, name: name, address: address});
  if (data) { showToast('Contact updated'); reloadSoon(); }
}

function switchTab(group, name) {
  document.querySelectorAll('.tab, .tab-content').forEach(e => {
    if (e.dataset.tabGroup === group) e.classList.toggle('active', e.dataset.tab === name);
  });
}
async function copyToClipboard(text) {
  try {
    await navigator.clipboard.writeText(text);
  } catch (e) {
    const area = el('textarea');
    area.value = text;
    document.body.appendChild(area);
    area.select();
    try { document.execCommand('copy'); } catch (e2) {}
    area.remove();
  }
  showToast('Copied!');
}

// One stream per tab: a page kept in the back/forward cache would otherwise
// hold its stream open, and a handful of those use up the browser's
// connections to this server until no page loads.
let eventSource = null;
let reconnectTimer = null;
function closeSSE() {
  if (reconnectTimer !== null) { clearTimeout(reconnectTimer); reconnectTimer = null; }
  if (eventSource) { eventSource.close(); eventSource = null; }
}
function connectSSE() {
  closeSSE();
  const source = new EventSource('/api/events');
  eventSource = source;
  source.onopen = () => setConnStatus(true);
  source.onerror = () => {
    setConnStatus(false);
    source.close();
    if (eventSource === source) { eventSource = null; reconnectTimer = setTimeout(() => { reconnectTimer = null; connectSSE(); }, 5000); }
  };
  source.addEventListener('RequestResolved', () => {
    if (location.pathname === '/' || location.pathname === '/requests' || location.pathname.startsWith('/requests/')) reloadForEvent();
  });
  source.addEventListener('RequestReceived', () => {
    showToast('New request pending');
    if (location.pathname === '/' || location.pathname === '/requests') reloadForEvent();
  });
  source.addEventListener('BalanceUpdated', () => {
    if (location.pathname === '/' || location.pathname === '/wallets') location.reload();
  });
  source.addEventListener('SlkChanged', () => {
    if (location.pathname === '/' || location.pathname === '/keys') location.reload();
  });
}
window.addEventListener('pagehide', closeSSE);
window.addEventListener('pageshow', (ev) => { if (ev.persisted) connectSSE(); });
fetch('/api/status').then(r => r.json()).then(env => setConnStatus(env.ok === true)).catch(() => setConnStatus(false));
connectSSE();)js";
}

}  // namespace vorn_web::pages

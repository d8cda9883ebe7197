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

// The settings that change what every page shows, read once per page before
// anything is rendered. Hide Balances hides every balance figure.
const settingsReady = fetch('/api/settings').then(r => r.json())
  .then(env => (env.ok === true && env.data) ? env.data : {}).catch(() => ({}));
let balancesHidden = false;
settingsReady.then(s => { balancesHidden = s.hide_balance === true; });
const HIDDEN_BALANCE = '••••';
function balanceText(text) { return balancesHidden ? HIDDEN_BALANCE : String(text); }
function clockTime(date) { return date.toLocaleTimeString(); }

// Chain failures come with the program's bare code; the common one of a
// transfer says the wallet holds too little. The raw text stays after it.
function readableError(text) {
  const raw = String(text === undefined || text === null ? '' : text);
  if (/custom program error: 0x1\b/.test(raw)) return 'Insufficient funds for this transfer (' + raw + ')';
  if (/insufficient lamports|insufficient funds/i.test(raw) && !/^Insufficient funds/.test(raw)) return 'Insufficient funds (' + raw + ')';
  return raw;
}

async function fetchAndRender(url, containerId, render) {
  const container = document.getElementById(containerId);
  if (!container) return;
  try {
    const res = await fetch(url);
    const env = await res.json();
    await settingsReady;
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
    showToast(env.error !== undefined ? readableError(env.error) : 'Error', 'error');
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

// A balance figure says when it was read: the stored value first, marked as
// such, then the chain's answer with its time (or that the chain could not be
// read, and the stored value stands).
function balanceFigure(balanceSol) {
  return el('div', {class: 'balance-figure'}, el('div', {class: 'wallet-balance'}, balanceText(balanceSol) + ' SOL'),
            el('div', {class: 'balance-read text-dim'}, 'stored value, reading the chain...'));
}
function showBalanceReading(figure, env) {
  if (!figure) return;
  const amount = figure.querySelector('.wallet-balance'), note = figure.querySelector('.balance-read');
  if (!env || env.ok !== true || !env.data) {
    note.textContent = 'stored value: the daemon did not answer';
    return;
  }
  amount.textContent = balanceText(env.data.balance_sol) + ' SOL';
  note.textContent = env.data.from_chain === true ? 'read ' + clockTime(new Date()) + ' from the chain'
                                                  : 'stored value: the chain could not be read';
  figure.dataset.read = env.data.from_chain === true ? 'chain' : 'stored';
}
async function readBalance(walletId) {
  try {
    const res = await fetch('/api/wallets/' + encodeURIComponent(String(walletId).slice(0, 4)) + '/refresh', {method: 'POST'});
    return await res.json();
  } catch (e) { return undefined; }
}
async function refreshFigures(pairs) {
  await Promise.all(pairs.map(async ([id, figure]) => showBalanceReading(figure, await readBalance(id))));
}
function renderWalletList(container, wallets) {
  if (!isList(wallets)) { fill(container, emptyLine('No wallets')); return; }
  const figures = [];
  fill(container, ...wallets.map(w => {
    const figure = balanceFigure(w.balance_sol);
    figures.push([w.id, figure]);
    return el('a', {class: 'list-item', href: '/wallets/' + encodeURIComponent(String(w.id || '').slice(0, 4))},
      el('div', null, el('div', {class: 'wallet-name'}, w.name), el('div', {class: 'wallet-address', title: w.address}, w.address),
         el('div', {class: 'wallet-network'}, w.network)),
      figure);
  }));
  refreshFigures(figures);
}

function renderTokenList(container, tokens) {
  if (!isList(tokens)) { fill(container, emptyLine('No tokens')); return; }
  fill(container, ...tokens.map(t => el('div', {class: 'list-item'},
    el('div', null,
       el('div', null, el('span', {style: 'color: var(--ctp-teal); font-weight: 600'}, t.symbol ? t.symbol : String(t.mint || '').slice(0, 6) + '...'),
          t.name ? el('span', {class: 'text-dim'}, ' (' + t.name + ')') : null),
       el('div', {class: 'wallet-address', title: t.mint}, t.mint)),
    el('div', null, el('div', {style: 'color: var(--ctp-green); font-weight: 600'}, balanceText(t.balance)),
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
const REQUEST_FACTS = [['wallet', 'Wallet'], ['wallet_address', 'Wallet address'], ['amount', 'Amount'], ['token', 'Token'], ['recipient', 'Recipient'],
  ['input_mint', 'From token'], ['output_mint', 'To token'], ['slippage_bps', 'Slippage (bps)'], ['platform', 'Platform'],
  ['name', 'Name'], ['permissions', 'Grants'], ['wallets', 'Wallets'], ['max_amount_per_tx', 'Max per TX'],
  ['total_amount', 'Total'], ['whitelist', 'Recipients'], ['duration_secs', 'Duration (s)'], ['address', 'Address'],
  ['network', 'Network'], ['memo', 'Memo'], ['session', 'Session']];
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
  return el('div', {class: 'request-failure'}, 'Failed: ' + readableError(r.outcome.error || 'unknown error'));
}
// A request nobody decided (its agent left, its wait ended) says so instead of
// reading as the human's denial.
function closedReason(r) {
  return r.closed_reason ? el('div', {class: 'request-closed'}, r.closed_reason) : null;
}
// "Approved" is green only beside a success: the decision alone says nothing
// of how the execution ended.
function statusBadge(r) {
  if (r.closed_reason) {
    const word = String(r.closed_reason).split(':')[0];
    return el('span', {class: 'badge badge-withdrawn', title: r.closed_reason}, word);
  }
  const b = badge(r.status);
  if (String(r.status).toLowerCase() === 'approved' && !(r.outcome && r.outcome.success)) b.classList.add('badge-unconfirmed');
  return b;
}
// Requests that sign with their wallet fail on approval while it is locked:
// the page says so beside Approve and offers the wallet's own unlock.
const SIGNING_ACTIONS = ['wallet_send', 'wallet_token_send', 'wallet_swap'];
function lockNotice(r) {
  // The wallet the request was pinned to when it was parked, else its name.
  const wallet = r.details && (r.details.wallet_id || r.details.wallet);
  if (!wallet || !SIGNING_ACTIONS.includes(String(r.action))) return null;
  const box = el('div', {class: 'lock-notice'});
  box.addEventListener('click', (ev) => { ev.preventDefault(); ev.stopPropagation(); });
  (async () => {
    let env;
    try { env = await (await fetch('/api/wallets/' + encodeURIComponent(wallet))).json(); } catch (e) { return; }
    if (env.ok !== true || !env.data || env.data.unlocked !== false) return;
    const w = env.data;
    const password = el('input', {class: 'form-input lock-password', type: 'password', placeholder: 'Password of ' + w.name,
                                  autocomplete: 'off'});
    const result = el('span', {class: 'lock-result'});
    const unlock = async () => {
      if (!password.value) { showToast('Enter password', 'error'); return; }
      let answer;
      try { answer = await postJson('/api/wallets/unlock', {wallet_id: w.id, password: password.value}); }
      catch (e) { answer = {ok: false, error: 'Connection error'}; }
      password.value = '';
      if (answer.ok === true) fill(box, colored('Wallet ' + w.name + ' is unlocked: Approve can sign now', 'text-green'));
      else fill(result, colored(answer.error !== undefined ? answer.error : 'Unlock failed', 'text-red'));
    };
    password.addEventListener('keydown', (ev) => { if (ev.key === 'Enter') unlock(); });
    fill(box, el('div', {class: 'text-yellow'}, 'Wallet ' + w.name + ' is locked: approving will fail until it is unlocked.'),
         el('div', {class: 'btn-group'}, password, actionButton('Unlock', 'btn-primary', unlock), result));
  })();
  return box;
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
         requestFacts(r.details), outcomeFailure(r), closedReason(r), el('div', {class: 'request-time'}, timeFmt(r.received_at)),
         showActions && pending ? lockNotice(r) : null, buttons),
      el('div', {class: 'request-side'}, statusBadge(r), outcomeBadge(r)));
  }));
}

// DApp session proposals: the DApp's own name, url and chains are shown as
// text only. Approve names the wallet the DApp will see.
let wcWallets = null;
async function solanaWallets() {
  if (wcWallets) return wcWallets;
  try {
    const env = await (await fetch('/api/wallets')).json();
    wcWallets = env.ok === true ? (env.data || []).filter(w => String(w.network).toLowerCase() === 'solana') : [];
  } catch (e) { wcWallets = []; }
  return wcWallets;
}
function listText(items) { return Array.isArray(items) && items.length ? items.join(', ') : 'none named'; }
async function renderProposals(container, proposals) {
  if (!isList(proposals)) { fill(container, emptyLine('No DApp is waiting for a decision')); return; }
  const wallets = await solanaWallets();
  fill(container, ...proposals.map(p => {
    const chooser = el('select', {class: 'form-input wc-wallet', style: 'width: auto'},
      ...wallets.map(w => el('option', {value: w.id}, w.name + ' (' + truncateAddr(w.address) + ')')));
    return el('div', {class: 'list-item proposal', 'data-proposal': String(p.proposal_id)},
      el('div', null, el('div', {class: 'request-action'}, 'Session proposal from ' + (p.peer_name || 'an unnamed DApp')),
         el('div', {class: 'request-facts'},
            el('div', {class: 'request-fact'}, el('span', {class: 'info-label'}, 'DApp'), el('span', {class: 'request-fact-value wc-name'}, p.peer_name || '')),
            el('div', {class: 'request-fact'}, el('span', {class: 'info-label'}, 'URL'), el('span', {class: 'request-fact-value wc-url'}, p.peer_url || '')),
            el('div', {class: 'request-fact'}, el('span', {class: 'info-label'}, 'Chains'), el('span', {class: 'request-fact-value wc-chains'},
               listText([...(p.required_chains || []), ...(p.optional_chains || [])]))),
            el('div', {class: 'request-fact'}, el('span', {class: 'info-label'}, 'Methods'),
               el('span', {class: 'request-fact-value'}, listText([...(p.required_methods || []), ...(p.optional_methods || [])])))),
         wallets.length
           ? el('div', {class: 'btn-group', style: 'margin-top: 0.375rem'}, 'Wallet:', chooser,
                actionButton('Approve', 'btn-approve', () => approveProposal(p.proposal_id, chooser.value, p.peer_name)),
                actionButton('Reject', 'btn-deny', () => rejectProposal(p.proposal_id, p.peer_name)))
           : el('div', {class: 'btn-group'}, el('span', {class: 'text-yellow'}, 'Create a Solana wallet to approve. '),
                actionButton('Reject', 'btn-deny', () => rejectProposal(p.proposal_id, p.peer_name)))),
      badge('Pending'));
  }));
}
function renderSessions(container, sessions) {
  if (!isList(sessions)) { fill(container, emptyLine('No connected DApps')); return; }
  fill(container, ...sessions.map(x => el('div', {class: 'list-item wc-session', 'data-topic': x.topic},
    el('div', null, el('div', {style: 'font-weight: 600'}, x.peer_name || 'Unnamed DApp'),
       el('div', {class: 'text-dim'}, x.peer_url || ''),
       el('div', {class: 'wallet-address', title: x.wallet_address}, 'Wallet ' + (x.wallet_address || '')),
       el('div', {class: 'text-dim'}, 'Expires ' + (x.expiry ? new Date(x.expiry * 1000).toLocaleString() : 'never'))),
    actionButton('Disconnect', 'btn-deny', () => disconnectSession(x.topic, x.peer_name)))));
}
// WalletConnect may be off in the daemon; that is no lost connection.
async function fetchWc(url, containerId, render) {
  const container = byId(containerId);
  if (!container) return;
  let env;
  try { env = await (await fetch(url)).json(); } catch (e) { fill(container, emptyLine('Daemon not reachable')); return; }
  if (env.ok === true) render(container, env.data);
  else fill(container, emptyLine('WalletConnect unavailable: ' + (env.error !== undefined ? env.error : 'unknown')));
}
function refreshWc() {
  fetchWc('/api/wc/proposals', 'wc-proposals', renderProposals);
  fetchWc('/api/wc/sessions', 'wc-sessions', renderSessions);
}
async function approveProposal(id, walletId, name) {
  if (!walletId) { showToast('Choose a wallet', 'error'); return; }
  const data = await apiPost('/api/wc/approve', {proposal_id: id, wallet_id: walletId});
  if (data) showToast('Approved ' + (name || 'the DApp') + ': waiting for it to confirm the session');
  refreshWc();
}
async function rejectProposal(id, name) {
  if (await apiPost('/api/wc/reject', {proposal_id: id})) showToast('Rejected ' + (name || 'the DApp'));
  refreshWc();
}
async function disconnectSession(topic, name) {
  if (!confirm('Disconnect ' + (name || 'this DApp') + '?')) return;
  if (await apiPost('/api/wc/disconnect', {topic: topic})) showToast('Disconnecting ' + (name || 'the DApp'));
  refreshWc();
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
  return 'Approved, but it failed: ' + readableError(outcome.error || 'unknown error');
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
  source.addEventListener('RequestResolved', (ev) => {
    if (location.pathname === '/' || location.pathname === '/requests' || location.pathname.startsWith('/requests/')) reloadForEvent();
    // An approval that ran may have moved funds: balances on view are read again.
    let data = {};
    try { data = JSON.parse(ev.data).data || {}; } catch (e) {}
    if (!(data.outcome && data.outcome.success)) return;
    if (location.pathname === '/wallets') location.reload();
    else if (typeof afterFundsMoved === 'function') afterFundsMoved();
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
  // A DApp's proposal, settlement, deletion or failed pairing: the pages that
  // list them read them again in place.
  source.addEventListener('WcSessionEvent', (ev) => {
    let data = {};
    try { data = JSON.parse(ev.data).data || {}; } catch (e) {}
    if (data.kind === 'SessionProposed') showToast('A DApp asks to connect: ' + clean(data.peer_name || ''));
    const changesLists = ['SessionProposed', 'SessionSettled', 'SessionDeleted'].includes(data.kind);
    if (changesLists && (byId('wc-proposals') || byId('wc-sessions'))) refreshWc();
    if (typeof onWcEvent === 'function') onWcEvent(data);
  });
}
window.addEventListener('pagehide', closeSSE);
window.addEventListener('pageshow', (ev) => { if (ev.persisted) connectSSE(); });
fetch('/api/status').then(r => r.json()).then(env => setConnStatus(env.ok === true)).catch(() => setConnStatus(false));
connectSSE();)js";
}

}  // namespace vorn_web::pages

// The script every page carries: API helpers, list renderers, shared actions,
// toasts, the connection indicator and the event subscription. Data is always
// put into the page as text nodes, never parsed as markup.
#include "web/pages_shell.hpp"

namespace vorn_web::pages {

// Answers a view of one string literal, which has static storage duration: the view stays valid
// for the whole run, and no call copies or allocates, so every page can carry the very same script
// text.
std::string_view shared_script() {
  // The raw literal's delimiter js lets the script keep quotes, backslashes and regex escapes
  // exactly as written, but it must never contain )js" or the literal ends there. At load the
  // script opens the event stream at once. Decision buttons stay disabled while the stream is
  // down, while their decision runs, and until each 4 px line of their card has stood in view for
  // 1000 ms with the buttons unmoved for 1000 ms. Request and proposal readings are chained
  // promises, so only one runs at a time, and a request reading is abandoned after 10000 ms.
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
  if (/UNIQUE constraint failed: address_book\./.test(raw)) return 'This address is already in your contacts: edit that contact instead of adding it again.';
  if (/UNIQUE constraint failed: wallets\.public_address/.test(raw)) return 'This wallet is already here: its address belongs to a wallet you have. Nothing was imported.';
  if (/custom program error: 0x1\b/.test(raw)) return 'Insufficient funds for this transfer (' + raw + ')';
  // The chain keeps every account at or above its rent minimum (0.00089088 SOL
  // for a plain account): the balance is not what refused.
  if (/insufficient funds for rent/i.test(raw)) {
    const account = /account \((\d+)\)/.exec(raw);
    if (account && account[1] === '0') return 'Refused by the rent minimum: the wallet would keep less than the 0.00089088 SOL an account must hold. Send all of it, or leave at least that much (' + raw + ')';
    return "Refused by the rent minimum: the recipient's account would hold less than the 0.00089088 SOL an account must hold. Send at least that much to an empty address (" + raw + ')';
  }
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
      // A render that first reads more leaves the spinner until it draws.
      const spinner = container.querySelector('.loading');
      const drawn = render(container, env.data);
      if (drawn && typeof drawn.then === 'function') await drawn;
      if (spinner) spinner.remove();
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

// As apiPost, with one success toast that says what was done in place of "Done".
async function apiPostSaying(url, body, said) {
  try {
    const env = await postJson(url, body);
    if (env.ok === true) { showToast(said); return env.data === undefined || env.data === null ? true : env.data; }
    showToast(env.error !== undefined ? readableError(env.error) : 'Error', 'error');
  } catch (e) {
    showToast('Connection error', 'error');
  }
  return undefined;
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

// Toasts go into one live region, so screen readers announce them; an error
// interrupts, anything else waits its turn.
function toastRegion() {
  let region = byId('toast-region');
  if (!region) {
    region = el('div', {id: 'toast-region', 'aria-live': 'polite', 'aria-atomic': 'false'});
    document.body.appendChild(region);
  }
  return region;
}
function showToast(message, type) {
  const t = el('div', {class: 'toast toast-' + (type || 'success'), role: type === 'error' ? 'alert' : 'status'}, message);
  toastRegion().appendChild(t);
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
async function renderWalletList(container, wallets) {
  if (!isList(wallets)) { fill(container, emptyLine('No wallets')); return; }
  await learnWallets(wallets.map(w => w.id));
  const figures = [];
  fill(container, ...wallets.map(w => {
    const figure = balanceFigure(w.balance_sol);
    figures.push([w.id, figure]);
    const facts = knownWallets.get(String(w.id));
    return el('a', {class: 'list-item', href: '/wallets/' + encodeURIComponent(String(w.id || '').slice(0, 4))},
      el('div', {class: 'wallet-main'}, el('div', {class: 'wallet-name'}, w.name), el('div', {class: 'wallet-address', title: w.address}, w.address),
         el('div', {class: 'wallet-network'}, w.network, ' ', networkTag(facts && facts.effective_cluster))),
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
      active ? actionButton('Revoke', 'btn-deny', () => revokeSlk(k.id, k.name)) : null,
      actionButton('Delete', 'btn-deny', () => deleteSlk(k.id, k.name))) : null;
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
  ['network', 'Network'], ['memo', 'Memo'], ['session', 'Session'], ['extra_cost_limit', 'Extra cost']];
function requestFacts(details) {
  if (!details || typeof details !== 'object') return null;
  const rows = REQUEST_FACTS.filter(([k]) => details[k] !== undefined && details[k] !== null &&
                                             !(Array.isArray(details[k]) && !details[k].length))
    .map(([k, label]) => el('div', {class: 'request-fact'}, el('span', {class: 'info-label'}, label),
                            k === 'wallet' ? walletFactValue(details)
                              : TOKEN_FACTS.includes(k) ? tokenFactValue(details, details[k])
                              : k === 'extra_cost_limit' ? el('span', {class: 'request-fact-value'}, extraCostLimitText(details[k]))
                              : el('span', {class: 'request-fact-value'}, Array.isArray(details[k]) ? details[k].join(', ') : details[k])));
  return rows.length ? el('div', {class: 'request-facts'}, ...rows) : null;
}
// The wallets that cards name, with their address and the network their
// transfers use. They are read before a card is drawn, so a card shown once
// never grows under the pointer; a list read again reads them again, so a
// rename or a deletion shows.
const walletFactsCache = new Map();
function walletFacts(ref, fresh) {
  ref = String(ref);
  if (fresh || !walletFactsCache.has(ref)) {
    walletFactsCache.set(ref, fetch('/api/wallets/' + encodeURIComponent(ref)).then(r => r.json())
      .then(env => env.ok === true && env.data ? env.data : /Wallet ('.*' )?not found/.test(String(env.error)) ? null : undefined)
      .catch(() => undefined));
  }
  return walletFactsCache.get(ref);
}
const knownWallets = new Map();
// What the daemon said of each wallet id asked for: its facts, or null when
// it has no such wallet (an unreachable daemon says nothing).
const goneWallets = new Set();
async function learnWallets(refs, fresh) {
  await Promise.all([...new Set(refs.filter(x => x !== undefined && x !== null).map(String))]
    .map(async ref => {
      const w = await walletFacts(ref, fresh);
      if (w) { knownWallets.set(ref, w); goneWallets.delete(ref); }
      else if (w === null) { knownWallets.delete(ref); goneWallets.add(ref); }
    }));
}
// A request names the wallet it was pinned to when it came, by id: that is
// the wallet that pays, whatever carries its name now.
function pinnedWallet(details) { return details && details.wallet_id ? String(details.wallet_id) : null; }
function requestWallets(requests) { return (requests || []).map(r => pinnedWallet(r.details)); }
// Token symbols the pinned wallets hold, by mint.
const tokenSymbolsCache = new Map();
const knownSymbols = new Map();
async function learnTokenSymbols(walletIds) {
  await Promise.all([...new Set(walletIds.filter(x => x))].map(async id => {
    if (!tokenSymbolsCache.has(id)) {
      tokenSymbolsCache.set(id, fetch('/api/wallets/' + encodeURIComponent(id) + '/tokens').then(r => r.json())
        .then(env => env.ok === true && Array.isArray(env.data) ? env.data : []).catch(() => []));
    }
    for (const t of await tokenSymbolsCache.get(id)) if (t && t.mint && t.symbol) knownSymbols.set(String(t.mint), String(t.symbol));
  }));
}
async function learnRequestFacts(requests) {
  const tokenRequests = (requests || []).filter(r => r.details && TOKEN_FACTS.some(k => r.details[k] && r.details[k] !== 'SOL'));
  await Promise.all([learnWallets(requestWallets(requests), true), learnTokenSymbols(requestWallets(tokenRequests))]);
}
const TOKEN_FACTS = ['token', 'input_mint', 'output_mint'];
const SOL_MINT_ADDRESS = 'So11111111111111111111111111111111111111112';
function tokenFactValue(details, mint) {
  const text = String(mint);
  const symbol = text === SOL_MINT_ADDRESS ? 'SOL' : knownSymbols.get(text);
  if (!symbol || symbol === text) return el('span', {class: 'request-fact-value'}, text);
  return el('span', {class: 'request-fact-value token-fact'}, symbol, ' ', el('span', {class: 'wallet-fact-address'}, text));
}
const NETWORK_NAMES = {mainnet: 'Mainnet', devnet: 'Devnet', testnet: 'Testnet'};
// The network as a tag; mainnet moves real funds and is marked as a warning.
function networkTag(cluster) {
  const key = String(cluster || '').toLowerCase();
  if (!key) return el('span', {class: 'network-tag'}, 'network unknown');
  return el('span', {class: 'network-tag network-' + key}, key === 'mainnet' ? 'Mainnet (real funds)' : (NETWORK_NAMES[key] || key));
}
// The wallet row of a card, from the wallet the request is pinned to: its
// name now (and the name the request came with, when it changed), its
// network and address. A wallet deleted meanwhile is said to be gone.
function walletFactValue(details) {
  const id = pinnedWallet(details);
  const named = details.wallet;
  if (!id) return el('span', {class: 'request-fact-value'}, named, ' ', el('span', {class: 'text-yellow'}, '(names no single wallet: approving cannot pay)'));
  const address = details.wallet_address || '';
  if (goneWallets.has(id)) {
    return el('span', {class: 'request-fact-value wallet-fact wallet-gone'}, named, ' ',
              el('span', {class: 'text-red'}, '(deleted while this request waits: approving cannot pay)'),
              el('span', {class: 'wallet-fact-address'}, address));
  }
  const w = knownWallets.get(id);
  if (!w) return el('span', {class: 'request-fact-value wallet-fact'}, named, ' ', el('span', {class: 'network-tag'}, 'network not read'),
                    el('span', {class: 'wallet-fact-address'}, address));
  const renamed = named !== undefined && named !== null && String(w.name) !== String(named);
  return el('span', {class: 'request-fact-value wallet-fact'}, w.name, ' ', networkTag(w.effective_cluster),
            renamed ? el('span', {class: 'text-yellow wallet-renamed'}, ' (renamed: the request came for "' + clean(named) + '")') : null,
            el('span', {class: 'wallet-fact-address'}, w.address || address));
}
// What a card shows of its wallet, so a rename or a deletion draws it again.
function walletState(r) {
  const id = pinnedWallet(r.details);
  if (!id) return null;
  const w = knownWallets.get(id);
  return goneWallets.has(id) ? 'gone' : w ? [w.name, w.effective_cluster, w.address] : 'unread';
}
// A request that a key sent to the human (it broke one of the key's limits and
// the key falls back to approval) names the key and the limit, as text.
function keyReferral(details) {
  const s = details && details.sent_by_key;
  if (!s || typeof s !== 'object') return null;
  return el('div', {class: 'request-referral', title: s.code}, "Sent to you by key '" + s.key_name + "': " + s.message);
}
// A transfer the network took but did not confirm in time may have landed:
// neither a success nor a failure until the chain answers for its signature.
// Answers that signature, or nothing for any other outcome.
function mayHaveLanded(outcome) {
  if (!outcome || outcome.success || !outcome.signature) return null;
  return /may have landed/.test(String(outcome.error || '')) ? String(outcome.signature) : null;
}
function mayHaveLandedText(signature) {
  return 'May have landed: the network took the transfer but did not confirm it in time. Signature ' + signature +
         ': look it up before any retry.';
}
// What a swap cost beyond its quote, in the daemon's SOL text (nine places):
// said on a success, none when it cost nothing.
function trimSol(text) {
  const t = String(text);
  return /^[0-9]+\.[0-9]+$/.test(t) ? t.replace(/0+$/, '').replace(/\.$/, '') : t;
}
function extraCostNote(solText) {
  if (solText === undefined || solText === null || /^[0.]*$/.test(String(solText))) return null;
  return 'It cost ' + trimSol(solText) + ' SOL beyond its quote (a priority fee or tip)';
}
function extraCostLimitText(solText) { return 'up to ' + trimSol(solText) + ' SOL beyond its quote (a priority fee or tip)'; }
// A success with a text: what a swap cost beyond its quote.
function outcomeNote(r) {
  return r.outcome && r.outcome.success && r.outcome.error ? el('div', {class: 'request-note'}, r.outcome.error) : null;
}
// An agent's transfer that repeats an earlier same payment names it: approving
// is paying again.
function earlierSendNotice(details) {
  const e = details && details.earlier_send;
  if (!e || typeof e !== 'object') return null;
  return el('div', {class: 'request-earlier-send', role: 'note'}, String(e.text || ''));
}
function outcomeFailure(r) {
  if (!r.outcome || r.outcome.success) return null;
  const unsure = mayHaveLanded(r.outcome);
  if (unsure) return el('div', {class: 'request-unsure'}, mayHaveLandedText(unsure));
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
                                  'aria-label': 'Password of wallet ' + w.name, autocomplete: 'off'});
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
  if (mayHaveLanded(r.outcome)) return el('span', {class: 'badge badge-unsure', title: r.outcome.error || ''}, 'May have landed');
  return el('span', {class: 'badge ' + (r.outcome.success ? 'badge-succeeded' : 'badge-failed'), title: r.outcome.error || ''},
            r.outcome.success ? 'Succeeded' : 'Failed');
}
// A button that decides something the daemon holds. It is offered only while
// the page can check what it decides: while the event stream is down, or
// until the page has read the requests again after it came back, it is held.
let decisionsChecked = true;
const decisionsInFlight = new Set();
function decisionButton(label, cls, id, action) {
  // Looked at again as it is clicked: a button that moved or left the view
  // since the last look decides nothing.
  const b = actionButton(label, cls, () => { if (!decisionHeld(b)) action(); });
  b.dataset.decision = String(id);
  b.disabled = !decisionsChecked || decisionsInFlight.has(String(id));
  return b;
}
function decisionHeld(b) {
  return !decisionsChecked || decisionsInFlight.has(b.dataset.decision) || shownTooBriefly(b);
}
function offerDecisions(checked) {
  decisionsChecked = checked;
  document.querySelectorAll('button[data-decision]').forEach(b => { b.disabled = decisionHeld(b); });
}
// An item's decisions (a card's, a question's) act only once it has been read
// in view, whatever the page did meanwhile: a click meant for what was there
// before never decides it. What is read is all the item says down to its
// buttons (a hold's warning, a key's referral, the description, the facts):
// each line of it must have stood in view about a second, so an item taller
// than the window is read by scrolling through it, and one that fits is read
// where it stands. In view means the tab is shown, no dialog or other layer
// covers it, and the window shows the line (a sliver of a border is not the
// item). The buttons must stand whole in view, uncovered and unmoved, for
// that second before the click. A hidden tab, a dialog over it, a scroll that
// takes all of it out of view or a redraw that changes its layout starts its
// reading again. A held repeat of a send is read the same way before it can
// be paid.
const CARD_READ_MS = 1000;
// Part of an edge that may be cut off and still count as in view, how far a
// button may shift (rounding) and still count as where it stood, and the
// height of the lines whose reading time is kept, in px.
const VIEW_SLACK_PX = 2;
const MOVE_SLACK_PX = 1;
const READ_LINE_PX = 4;
// The items being read, each with the time every line of it has been in
// view, the lines shown and the layout at the last look (and when that was),
// where its buttons stood, and since when they have stood there in view.
const readingClocks = new Map();
let readingPoll = null;
function freshClock() { return {lines: [], shown: null, layout: null, at: null, spots: null, steadySince: null}; }
// `refusal`, when given, is where a press on a held decision says it did
// nothing: {line, notDone, what}. A held button takes no focus and no click,
// but the press still reaches the card.
function readBeforeDeciding(card, refusal) {
  card.dataset.unread = 'yes';
  card.dataset.reading = 'yes';
  card.querySelectorAll('button[data-decision]').forEach(b => { b.disabled = true; });
  if (refusal) card.addEventListener('pointerdown', (ev) => {
    const b = ev.target && ev.target.closest ? ev.target.closest('button[data-decision]') : null;
    if (b && card.contains(b) && shownTooBriefly(b)) sayReadFirst(refusal.line, refusal.notDone, refusal.what);
  }, true);
  readingClocks.set(card, freshClock());
  if (readingPoll === null) readingPoll = setInterval(checkAllReading, 100);
  requestAnimationFrame(() => checkReading(card));
}
// Every event that can take an item out of view, or bring it back, looks
// again at once; the poll catches what moves without one (a redraw).
function checkAllReading() {
  for (const card of [...readingClocks.keys()]) {
    if (card.isConnected) checkReading(card);
    else readingClocks.delete(card);
  }
  if (!readingClocks.size && readingPoll !== null) { clearInterval(readingPoll); readingPoll = null; }
}
document.addEventListener('visibilitychange', checkAllReading);
window.addEventListener('scroll', checkAllReading, {capture: true, passive: true});
window.addEventListener('resize', checkAllReading);
// A change to the page is looked at before any input that follows it: a
// button that moved is held before a click can reach it.
if (typeof MutationObserver === 'function' && document.documentElement) {
  new MutationObserver(() => { if (readingClocks.size) checkAllReading(); })
    .observe(document.documentElement, {childList: true, subtree: true, characterData: true, attributes: true,
                                        attributeFilter: ['class', 'style', 'hidden']});
}
// Time under one of the page's dialogs is no reading time: its items read
// afresh once it is gone.
function coveredByDialog(card) {
  const layers = document.querySelectorAll('.modal-layer');
  return layers.length > 0 && !layers[layers.length - 1].contains(card);
}
function restartUncoveredReading() { checkAllReading(); }
function viewSize() {
  return {width: document.documentElement.clientWidth || window.innerWidth,
          height: document.documentElement.clientHeight || window.innerHeight};
}
// The part of `e` the window shows, cut by every ancestor that clips.
function shownBox(e) {
  const r = e.getBoundingClientRect();
  const view = viewSize();
  const box = {left: Math.max(r.left, 0), top: Math.max(r.top, 0), right: Math.min(r.right, view.width), bottom: Math.min(r.bottom, view.height)};
  for (let a = e.parentElement; a && a !== document.body && a !== document.documentElement; a = a.parentElement) {
    const style = getComputedStyle(a);
    if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
    const c = a.getBoundingClientRect();
    box.left = Math.max(box.left, c.left); box.top = Math.max(box.top, c.top);
    box.right = Math.min(box.right, c.right); box.bottom = Math.min(box.bottom, c.bottom);
  }
  return {whole: r, top: box.top, bottom: box.bottom, width: Math.max(0, box.right - box.left), height: Math.max(0, box.bottom - box.top)};
}
// Shown whole, or as much of it as the window holds when it is larger.
function wholeInView(e) {
  const shown = shownBox(e);
  if (shown.whole.width <= 0 || shown.whole.height <= 0) return false;
  const view = viewSize();
  return shown.width >= Math.min(shown.whole.width, view.width) - VIEW_SLACK_PX &&
         shown.height >= Math.min(shown.whole.height, view.height) - VIEW_SLACK_PX;
}
// What a human reads of an item before deciding: all of it from its top down
// to its lowest button, and the buttons.
function readingParts(card) {
  const buttons = [...card.querySelectorAll('button')].filter(b => b.getClientRects().length > 0);
  const box = card.getBoundingClientRect();
  const end = buttons.reduce((low, b) => Math.max(low, b.getBoundingClientRect().bottom), buttons.length ? -Infinity : box.bottom);
  return {box: box, height: Math.max(0, end - box.top), buttons: buttons};
}
// Nothing of the page lies over the button's middle.
function uncovered(b) {
  const r = b.getBoundingClientRect();
  const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
  return top !== null && (top === b || b.contains(top));
}
function sameSpots(a, b) {
  return a !== null && a.length === b.length && a.every((spot, i) => spot.every((v, k) => Math.abs(v - b[i][k]) <= MOVE_SLACK_PX));
}
// How the item stands now: its layout (its size and its buttons' places
// within it, which a scroll leaves alone), the lines of it the window shows
// (null when it cannot be read at all now), where its buttons stand, and
// whether they stand whole in view and uncovered.
function lookAt(card) {
  const parts = readingParts(card);
  const layout = [[parts.box.width, parts.height]].concat(parts.buttons.map(b => {
    const r = b.getBoundingClientRect();
    return [r.left - parts.box.left, r.top - parts.box.top, r.width, r.height];
  }));
  const spots = parts.buttons.map(b => { const r = b.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; });
  const look = {layout: layout, spots: spots, lines: Math.ceil(parts.height / READ_LINE_PX), shown: null, buttons: false};
  if (document.visibilityState !== 'visible' || coveredByDialog(card) || parts.height <= 0) return look;
  const shown = shownBox(card);
  // Cut at the side, it is not read however much of its height shows.
  if (shown.width < Math.min(shown.whole.width, viewSize().width) - VIEW_SLACK_PX) return look;
  const top = shown.top - parts.box.top - VIEW_SLACK_PX, bottom = shown.bottom - parts.box.top + VIEW_SLACK_PX;
  const first = Math.max(0, Math.ceil(top / READ_LINE_PX));
  let last = first - 1;
  while (last + 1 < look.lines && Math.min((last + 2) * READ_LINE_PX, parts.height) <= bottom) ++last;
  if (last >= first) look.shown = [first, last];
  look.buttons = parts.buttons.every(b => wholeInView(b) && uncovered(b));
  return look;
}
// Brings the item's state in line with what the window shows now: each line
// gains the time it stood in view since the last look (shown then and now),
// and the buttons' second runs while they stand in view where they stood.
function checkReading(card) {
  const clock = readingClocks.get(card);
  if (!clock) return;
  const now = performance.now();
  const look = lookAt(card);
  // Out of view, hidden, covered or laid out anew: read from the start.
  if (look.shown === null || !sameSpots(clock.layout, look.layout) || clock.lines.length !== look.lines) {
    Object.assign(clock, freshClock(), {lines: new Array(look.lines).fill(0)});
  }
  if (look.shown !== null && clock.shown !== null) {
    const from = Math.max(look.shown[0], clock.shown[0]), to = Math.min(look.shown[1], clock.shown[1]);
    for (let i = from; i <= to; ++i) clock.lines[i] += now - clock.at;
  }
  if (!look.buttons) clock.steadySince = null;
  else if (clock.steadySince === null || !sameSpots(clock.spots, look.spots)) clock.steadySince = now;
  Object.assign(clock, {shown: look.shown, layout: look.layout, at: now, spots: look.spots});
  const read = clock.lines.length > 0 && clock.lines.every(ms => ms >= CARD_READ_MS) && clock.steadySince !== null && now - clock.steadySince >= CARD_READ_MS;
  if (read === (card.dataset.unread === undefined)) return;
  if (read) delete card.dataset.unread; else card.dataset.unread = 'yes';
  card.querySelectorAll('button[data-decision]').forEach(b => {
    b.disabled = !read || !decisionsChecked || decisionsInFlight.has(b.dataset.decision);
  });
}
// Whether what `control` belongs to is still being read, as the window shows
// it now.
function shownTooBriefly(control) {
  const card = control.closest('[data-reading]');
  if (card) checkReading(card);
  return control.closest('[data-unread]') !== null;
}
// What a press given before its question was read is told: nothing was done.
function readFirstText(notDone, what) { return notDone + ': ' + what + ' was shown under a second, read it first'; }
function sayReadFirst(line, notDone, what) { line.textContent = readFirstText(notDone, what); }
// A key held down repeats: its repeats answer nothing, whenever they come.
function ignoreHeldKeys(control) {
  control.addEventListener('keydown', (ev) => { if (ev.repeat && (ev.key === 'Enter' || ev.key === ' ')) ev.preventDefault(); });
}
// One card per request, found again by its id: arrivals and decisions change
// only their own card, so the control under the pointer never moves.
function requestCard(r, showActions) {
  const pending = String(r.status).toLowerCase() === 'pending';
  const buttons = showActions && pending ? el('div', {class: 'btn-group'},
    decisionButton('Approve', 'btn-approve', r.id, () => approveReq(r.id)),
    decisionButton('Deny', 'btn-deny', r.id, () => denyReq(r.id))) : null;
  const progress = el('div', {class: 'request-progress', role: 'status'});
  const card = el('a', {class: 'list-item', href: '/requests/' + encodeURIComponent(r.id)},
    el('div', {class: 'request-main'}, el('div', {class: 'request-action'}, r.action),
       r.description ? el('div', {class: 'request-desc'}, r.description) : null, keyReferral(r.details),
       earlierSendNotice(r.details), requestFacts(r.details), outcomeFailure(r), outcomeNote(r), closedReason(r), el('div', {class: 'request-time'}, timeFmt(r.received_at)),
       showActions && pending ? lockNotice(r) : null, buttons, progress),
    el('div', {class: 'request-side'}, statusBadge(r), outcomeBadge(r)));
  card.dataset.requestId = r.id;
  card.dataset.pending = pending ? 'yes' : 'no';
  card.dataset.state = requestState(r);
  if (buttons) readBeforeDeciding(card, {line: progress, notDone: 'Nothing decided', what: 'the request'});
  return card;
}
function requestState(r) {
  const earlier = r.details && r.details.earlier_send ? r.details.earlier_send.text : null;
  return JSON.stringify([r.status, r.outcome || null, r.closed_reason || null, walletState(r), earlier]);
}
// One order everywhere: the requests that wait, longest waiting first (a new
// one joins at their end), then the decided ones, newest first.
function requestOrder(list) {
  const at = (r) => { const t = Date.parse(r.received_at); return Number.isFinite(t) ? t : 0; };
  const waiting = (r) => String(r.status).toLowerCase() === 'pending';
  return (list || []).slice().sort((a, b) => waiting(a) !== waiting(b) ? (waiting(a) ? -1 : 1)
                                               : waiting(a) ? at(a) - at(b) : at(b) - at(a));
}
function renderRequestList(container, requests, showActions) {
  if (!isList(requests)) { fill(container, emptyLine('No requests')); return; }
  fill(container, ...requestOrder(requests).map(r => requestCard(r, showActions)));
}
// The list a page keeps up to date in place, and how it was drawn.
let liveRequests = null;
function watchRequests(containerId, showActions, pendingOnly, afterRender) {
  liveRequests = {containerId: containerId, showActions: showActions, pendingOnly: pendingOnly, afterRender: afterRender};
  fetchAndRender('/api/requests', containerId, async (c, d) => {
    await learnRequestFacts(d);
    recheckUnsure(d);
    // A later reading that finished first drew the list already.
    if (liveRequests.shown) return;
    drawWholeRequestList(c, d || []);
  });
}
function drawWholeRequestList(container, all) {
  liveRequests.shown = true;
  renderRequestList(container, shownRequests(all), liveRequests.showActions);
  if (liveRequests.afterRender) liveRequests.afterRender(all);
}
function shownRequests(list) {
  list = list || [];
  return liveRequests && liveRequests.pendingOnly ? list.filter(r => String(r.status).toLowerCase() === 'pending') : list;
}
// Reads the requests again and brings the page in line, one reading at a
// time. Answers whether the daemon answered.
let requestsReading = Promise.resolve(true);
// While a transfer shown may have landed, the requests are read again now and
// then: each reading has the daemon ask the chain, and its answer redraws the card.
let unsureRecheck = null;
function recheckUnsure(list) {
  if (unsureRecheck !== null || !(list || []).some(r => mayHaveLanded(r.outcome))) return;
  unsureRecheck = setTimeout(() => { unsureRecheck = null; refreshRequestsInPlace(); }, 5000);
}
function refreshRequestsInPlace() {
  requestsReading = requestsReading.then(boundedReconcile).catch(() => false);
  return requestsReading;
}
// A reading that does not finish (a page frozen in the back/forward cache
// while it waited, a daemon that stopped answering) is abandoned after a time
// limit, or at once when the page is left: the readings after it never wait
// behind it, and what it would have drawn is drawn by the next.
const REQUESTS_READ_LIMIT_MS = 10000;
const requestsReadsOpen = new Set();
function boundedReconcile() {
  const control = new AbortController();
  requestsReadsOpen.add(control);
  const timer = setTimeout(() => control.abort(), REQUESTS_READ_LIMIT_MS);
  const abandoned = new Promise(resolve => control.signal.addEventListener('abort', () => {
    // A symbol read caught with it would hold every later reading.
    tokenSymbolsCache.clear();
    resolve(false);
  }, {once: true}));
  return Promise.race([reconcileRequests(control.signal), abandoned])
    .finally(() => { clearTimeout(timer); requestsReadsOpen.delete(control); });
}
function abandonRequestsReads() {
  for (const control of [...requestsReadsOpen]) control.abort();
}
window.addEventListener('pagehide', abandonRequestsReads);
// Shown again from the back/forward cache: a fresh chain of readings, and
// one now, whatever was in flight when the page was left.
window.addEventListener('pageshow', (ev) => {
  if (!ev.persisted) return;
  abandonRequestsReads();
  requestsReading = Promise.resolve(true);
  if (liveRequests) refreshRequestsInPlace();
});
// A card whose request changed is replaced where it stands, no smaller than
// it was; a request not shown yet joins below every card shown, decided ones
// included, with a mark: no card moves, and nothing new appears where a card
// (or its buttons) was. The next whole drawing puts it among the waiting ones.
async function reconcileRequests(signal) {
  const abandoned = () => signal !== undefined && signal.aborted;
  if (typeof onRequestsChanged === 'function') await onRequestsChanged();
  let env;
  try { env = await (await fetch('/api/requests', {signal: signal})).json(); } catch (e) { return false; }
  if (env.ok !== true || abandoned()) return false;
  const container = liveRequests && byId(liveRequests.containerId);
  if (!container) return true;
  const all = env.data || [];
  recheckUnsure(all);
  await learnRequestFacts(all);
  if (abandoned()) return false;
  // The page's own first reading never finished: this one draws the list.
  if (!liveRequests.shown) { drawWholeRequestList(container, all); return true; }
  const cards = new Map([...container.querySelectorAll('[data-request-id]')].map(c => [c.dataset.requestId, c]));
  if (liveRequests.afterRender) liveRequests.afterRender(all);
  // Changed cards first, so the new ones join what still waits.
  for (const r of all) {
    const card = cards.get(r.id);
    if (!card || card.dataset.state === requestState(r)) continue;
    const next = requestCard(r, liveRequests.showActions);
    next.style.minHeight = card.offsetHeight + 'px';
    card.replaceWith(next);
    cards.set(r.id, next);
  }
  for (const r of requestOrder(all)) {
    if (!cards.has(r.id) && shownRequests([r]).length && String(r.status).toLowerCase() === 'pending') {
      if (!cards.size) fill(container);
      const next = requestCard(r, liveRequests.showActions);
      next.classList.add('request-new');
      next.querySelector('.request-main').prepend(el('div', {class: 'request-new-mark'}, 'New request'));
      container.append(next);
      cards.set(r.id, next);
    }
  }
  return true;
}
// DApp session proposals: the DApp's own name, url and chains are shown as
// text only, chains by name. Approve names the wallet the DApp will see and
// the one network the session gets.
let wcWallets = null;
async function solanaWallets() {
  if (wcWallets) return wcWallets;
  try {
    const env = await (await fetch('/api/wallets')).json();
    wcWallets = env.ok === true ? (env.data || []).filter(w => String(w.network).toLowerCase() === 'solana') : [];
  } catch (e) { wcWallets = []; }
  await learnWallets(wcWallets.map(w => w.id));
  return wcWallets;
}
function listText(items) { return Array.isArray(items) && items.length ? items.join(', ') : 'none named'; }
// Solana's chain ids (the genesis hash, cut), current and older forms.
const CHAIN_NETWORKS = {'solana:5eykt4UsFv8P8NJdTREpY1vzqKqZKvdp': 'mainnet', 'solana:4sGjMW1sUnHzSxGspuhpqLDx6wiyjNtZ': 'mainnet',
  'solana:EtWTRABZaYq6iMfeYKouRu166VU2xqa1': 'devnet', 'solana:8E9rvCKLFQia2Y35HvivXdfFs4Y7J5rs': 'devnet',
  'solana:4uhcVJyU9pJkvQyS88uRDiswHXSCkY3z': 'testnet'};
function chainName(id) {
  const network = CHAIN_NETWORKS[String(id)];
  return network ? 'Solana ' + NETWORK_NAMES[network] : String(id).startsWith('solana:') ? 'an unknown Solana network' : 'not Solana';
}
function chainList(ids, required) {
  return (ids || []).map(id => el('div', {class: 'wc-chain'}, chainName(id), required ? ' (required)' : ' (optional)', ' ',
                                    el('span', {class: 'text-dim wc-chain-id'}, id)));
}
// What approving with the chosen wallet gives the DApp.
function proposalGrant(p, walletId) {
  const w = knownWallets.get(String(walletId));
  if (!w) return el('div', {class: 'text-yellow'}, 'Choose a wallet to see what the DApp will be given.');
  const cluster = String(w.effective_cluster || '').toLowerCase();
  const asked = [...(p.required_chains || []), ...(p.optional_chains || [])];
  const granted = asked.filter(id => CHAIN_NETWORKS[id] === cluster);
  const notGranted = asked.filter(id => CHAIN_NETWORKS[id] !== cluster);
  return el('div', {class: 'wc-grant'},
    el('div', null, 'Approving lets ' + (p.peer_name || 'the DApp') + ' see the address of ', el('b', null, w.name), ' (',
       el('span', {style: 'word-break: break-all'}, w.address), ') on ', networkTag(cluster),
       ', and send it requests. Every signing request a DApp sends is refused by this wallet and listed on the DApps page.'),
    granted.length ? null : el('div', {class: 'text-yellow'}, 'The DApp did not ask for ' + (NETWORK_NAMES[cluster] || cluster) +
                                                              ': it may not work with this wallet.'),
    notGranted.length ? el('div', {class: 'text-yellow'}, 'Not given: ' + notGranted.map(chainName).join(', ') +
                                                         ' (a session has one network, the wallet\u2019s).') : null);
}
function proposalCard(p, wallets) {
  const chooserId = 'wc-wallet-' + String(p.proposal_id);
  const chooser = el('select', {class: 'form-input wc-wallet', id: chooserId},
    ...wallets.map(w => {
      const facts = knownWallets.get(String(w.id));
      const cluster = facts ? String(facts.effective_cluster || '') : '';
      return el('option', {value: w.id}, w.name + ' (' + truncateAddr(w.address) + ') on ' + (NETWORK_NAMES[cluster] || cluster || '?'));
    }));
  const grant = el('div', {class: 'wc-grant-box'}, proposalGrant(p, chooser.value));
  chooser.addEventListener('change', () => fill(grant, proposalGrant(p, chooser.value)));
  const card = el('div', {class: 'list-item proposal', 'data-proposal': String(p.proposal_id), 'data-peer': String(p.peer_name || '')},
    el('div', {style: 'min-width: 0'}, el('div', {class: 'request-action'}, 'Session proposal from ' + (p.peer_name || 'an unnamed DApp')),
       el('div', {class: 'request-facts'},
          el('div', {class: 'request-fact'}, el('span', {class: 'info-label'}, 'DApp'), el('span', {class: 'request-fact-value wc-name'}, p.peer_name || '')),
          el('div', {class: 'request-fact'}, el('span', {class: 'info-label'}, 'URL'), el('span', {class: 'request-fact-value wc-url'}, p.peer_url || '')),
          el('div', {class: 'request-fact'}, el('span', {class: 'info-label'}, 'Chains'), el('span', {class: 'request-fact-value wc-chains'},
             ...chainList(p.required_chains, true), ...chainList(p.optional_chains, false),
             (p.required_chains || []).length + (p.optional_chains || []).length ? null : 'none named')),
          el('div', {class: 'request-fact'}, el('span', {class: 'info-label'}, 'Methods'),
             el('span', {class: 'request-fact-value'}, listText([...(p.required_methods || []), ...(p.optional_methods || [])])))),
       wallets.length
         ? el('div', null, grant, el('div', {class: 'btn-group', style: 'margin-top: 0.375rem; align-items: center'},
              el('label', {for: chooserId}, 'Wallet:'), chooser,
              decisionButton('Approve', 'btn-approve', 'wc-' + p.proposal_id, () => approveProposal(p.proposal_id, chooser.value, p.peer_name)),
              decisionButton('Reject', 'btn-deny', 'wc-' + p.proposal_id, () => rejectProposal(p.proposal_id, p.peer_name))))
         : el('div', {class: 'btn-group'}, el('span', {class: 'text-yellow'}, 'Create a Solana wallet to approve. '),
              decisionButton('Reject', 'btn-deny', 'wc-' + p.proposal_id, () => rejectProposal(p.proposal_id, p.peer_name)))),
    badge('Pending'));
  readBeforeDeciding(card);
  return card;
}
// DApp session proposals are cards found by their own id, as requests are: a
// card drawn stays where it is, an arrival joins below every card shown, and
// one that left (decided in another tab, expired, over the cap) keeps its
// place with a line saying so, so no other card moves up under the pointer.
// A card's decisions act once it has been on screen long enough to be read.
async function renderProposals(container, proposals) {
  const wallets = await solanaWallets();
  const waiting = Array.isArray(proposals) ? proposals : [];
  const shown = new Map([...container.querySelectorAll('.proposal')].map(c => [c.dataset.proposal, c]));
  const ids = new Set(waiting.map(p => String(p.proposal_id)));
  for (const [id, card] of shown) if (!ids.has(id) && !card.classList.contains('proposal-gone')) proposalLeft(card);
  const drawnBefore = container.dataset.drawn === 'yes';
  container.dataset.drawn = 'yes';
  for (const p of waiting) {
    if (shown.has(String(p.proposal_id))) continue;
    container.querySelectorAll(':scope > .loading, :scope > .empty').forEach(e => e.remove());
    const card = proposalCard(p, wallets);
    if (drawnBefore) {
      card.classList.add('request-new');
      card.firstChild.prepend(el('div', {class: 'request-new-mark'}, 'New proposal'));
    }
    container.append(card);
  }
  if (!container.querySelector('.proposal')) fill(container, emptyLine('No DApp is waiting for a decision'));
}
// What stays in a card's place once its proposal no longer waits.
function proposalLeft(card) {
  const gone = el('div', {class: 'list-item proposal proposal-gone', 'data-proposal': card.dataset.proposal,
                          style: 'min-height: ' + card.offsetHeight + 'px'},
    el('div', {class: 'request-closed'}, (card.dataset.peer || 'An unnamed DApp') + ': ' +
       (card.dataset.decided || 'no longer waiting for a decision (decided elsewhere, or it expired)')));
  card.replaceWith(gone);
}
// DApp requests the wallet refused, kept in this browser as they are heard
// (the daemon answers them at once and keeps no list), newest first.
const REFUSED_KEY = 'vorn.refusedDappRequests';
function refusedDappRequests() {
  try { const list = JSON.parse(localStorage.getItem(REFUSED_KEY) || '[]'); return Array.isArray(list) ? list : []; } catch (e) { return []; }
}
// Every open tab hears the refusal; the DApp's session and request id make
// it one entry however many tabs keep it.
function keepRefusedDappRequest(data) {
  const list = refusedDappRequests();
  const key = String(data.topic || '') + '#' + String(data.request_id === undefined ? '' : data.request_id);
  if (list.some(r => r.key === key)) return;
  list.unshift({key: key, method: String(data.method || ''), peer_name: String(data.peer_name || ''), peer_url: String(data.peer_url || ''),
                chain_id: String(data.chain_id || ''), reason: String(data.reason || ''), at: new Date().toISOString()});
  try { localStorage.setItem(REFUSED_KEY, JSON.stringify(list.slice(0, 50))); } catch (e) {}
}
function renderRefused() {
  const container = byId('wc-refused');
  if (!container) return;
  const list = refusedDappRequests();
  if (!list.length) { fill(container, emptyLine('No DApp request was refused while these pages were open')); return; }
  fill(container, ...list.map(r => el('div', {class: 'list-item wc-refused-item'},
    el('div', {style: 'min-width: 0'}, el('div', {class: 'request-action'}, r.method),
       el('div', {class: 'text-dim'}, 'from ' + (r.peer_name || 'an unnamed DApp') + (r.peer_url ? ' (' + r.peer_url + ')' : '') +
                                      (r.chain_id ? ' on ' + chainName(r.chain_id) : '')),
       el('div', {class: 'request-closed'}, 'Refused: ' + (r.reason || 'DApps cannot ask this wallet for signatures'))),
    el('div', {class: 'request-time'}, timeFmt(r.at)))));
}
// A session names the wallet it shows the DApp, by name, address and network.
async function renderSessions(container, sessions) {
  if (!isList(sessions)) { fill(container, emptyLine('No connected DApps')); return; }
  const wallets = await solanaWallets();
  const walletAt = (address) => { const w = wallets.find(x => x.address === address); return w ? knownWallets.get(String(w.id)) : undefined; };
  fill(container, ...sessions.map(x => el('div', {class: 'list-item wc-session', 'data-topic': x.topic},
    el('div', null, el('div', {style: 'font-weight: 600'}, x.peer_name || 'Unnamed DApp'),
       el('div', {class: 'text-dim'}, x.peer_url || ''),
       el('div', {class: 'wallet-address', title: x.wallet_address}, 'Wallet ' + (walletAt(x.wallet_address) ? walletAt(x.wallet_address).name + ' ' : '') +
                                                                      (x.wallet_address || '')),
       walletAt(x.wallet_address) ? networkTag(walletAt(x.wallet_address).effective_cluster) : null,
       el('div', {class: 'text-dim'}, 'Expires ' + (x.expiry ? new Date(x.expiry * 1000).toLocaleString() : 'never'))),
    actionButton('Disconnect', 'btn-deny', () => disconnectSession(x.topic, x.peer_name)))));
}
// WalletConnect may be off in the daemon; that is no lost connection. Items
// matching `kept` stay when the list cannot be read.
async function fetchWc(url, containerId, render, kept) {
  const container = byId(containerId);
  if (!container) return;
  let env;
  try { env = await (await fetch(url)).json(); } catch (e) { env = undefined; }
  if (env && env.ok === true) { await render(container, env.data); return; }
  if (kept && container.querySelector(kept)) return;
  fill(container, emptyLine(env ? 'WalletConnect unavailable: ' + (env.error !== undefined ? env.error : 'unknown') : 'Daemon not reachable'));
}
// Proposals are read one reading at a time, so an older list never undoes a
// newer one; a reading that fails leaves the cards shown where they are.
let proposalsReading = Promise.resolve();
function readProposals() {
  proposalsReading = proposalsReading.then(() => fetchWc('/api/wc/proposals', 'wc-proposals', renderProposals, '.proposal'))
    .catch(() => {});
  return proposalsReading;
}
function refreshWc() {
  return Promise.all([readProposals(), fetchWc('/api/wc/sessions', 'wc-sessions', renderSessions)]);
}
// A proposal's decision holds its buttons while its call runs, and after a
// success until the proposal has left the list: one click, one decision.
async function decideProposal(id, text, done, call) {
  const key = 'wc-' + id;
  if (decisionsInFlight.has(key)) return;
  holdDecision(key, text);
  let decided = false;
  try {
    decided = !!(await call());
    const card = [...document.querySelectorAll('.proposal')].find(c => c.dataset.proposal === String(id));
    if (decided && card) card.dataset.decided = done;
  } finally {
    if (!decided) decisionsInFlight.delete(key);
    await refreshWc();
  }
}
async function approveProposal(id, walletId, name) {
  if (!walletId) { showToast('Choose a wallet', 'error'); return; }
  await decideProposal(id, 'Approving...', 'approved here', async () => {
    return await apiPostSaying('/api/wc/approve', {proposal_id: id, wallet_id: walletId},
                               'Approved ' + (name || 'the DApp') + ': waiting for it to confirm the session');
  });
}
async function rejectProposal(id, name) {
  await decideProposal(id, 'Rejecting...', 'rejected here', async () => {
    return await apiPostSaying('/api/wc/reject', {proposal_id: id}, 'Rejected ' + (name || 'the DApp'));
  });
}
function disconnectSession(topic, name) {
  askFirst('disconnect-dapp', 'Disconnect ' + (name || 'this DApp') + '?', {label: 'Disconnect', notDone: 'Not disconnected',
    act: async () => {
      await apiPostSaying('/api/wc/disconnect', {topic: topic}, 'Disconnecting ' + (name || 'the DApp'));
      refreshWc();
      return true;
    }});
}

function renderAddressBook(container, contacts, showActions) {
  if (!isList(contacts)) { fill(container, emptyLine('No contacts')); return; }
  fill(container, ...contacts.map(c => el('div', {class: 'list-item'},
    el('div', null, el('div', {style: 'font-weight: bold'}, c.name), el('div', {class: 'wallet-address', title: c.address}, c.address)),
    el('div', {class: 'btn-group'}, el('span', {class: 'text-dim'}, c.network || ''),
       showActions ? actionButton('Edit', '', () => editContact(c.id, c.name, c.address)) : null,
       showActions ? actionButton('Delete', 'btn-deny', () => deleteContact(c.id, c.name, c.address)) : null))));
}

// An RPC address the wallet can use: http or https with a host. Answers the
// text to show, or nothing when the address is fine (an empty field is fine).
function rpcUrlProblem(label, text) {
  if (text === '') return null;
  let url = null;
  try { url = new URL(text); } catch (e) {}
  if (url && (url.protocol === 'https:' || url.protocol === 'http:') && url.hostname && /^https?:\/\//i.test(text)) return null;
  return label + ': "' + text + '" is not a web address. Enter one that starts with https:// (for example ' +
         'https://api.devnet.solana.com), or leave the field empty.';
}
function infoRow(label, value, cls) {
  return el('div', {class: 'info-row'}, el('span', {class: 'info-label'}, label),
            el('span', {class: 'info-value' + (cls ? ' ' + cls : '')}, value));
}
function renderDaemonStatus(container, status) {
  status = status || {};
  showStorageNotice(status.storage_notice);
  fill(container, infoRow('Status', status.status, 'text-green'), infoRow('Device', status.device_name), infoRow('PID', status.pid));
}

// Names may repeat, but a name two wallets carry names neither of them for
// agents: a page that gives a wallet such a name says so. The wallets other
// than `exceptId` that carry `name` now.
async function walletsNamed(name, exceptId) {
  try {
    const env = await (await fetch('/api/wallets')).json();
    return env.ok === true ? (env.data || []).filter(w => w.name === name && String(w.id) !== String(exceptId || '')) : [];
  } catch (e) { return []; }
}
// The requests waiting for the human that would pay from this wallet, and
// what deleting it does to them (nothing is left for an approval to pay from).
async function requestsWaitingOn(walletId) {
  try {
    const env = await (await fetch('/api/requests')).json();
    if (env.ok !== true) return [];
    return (env.data || []).filter(r => String(r.status).toLowerCase() === 'pending' && pinnedWallet(r.details) === String(walletId));
  } catch (e) { return []; }
}
function waitingRequestsNotice(waiting) {
  if (!waiting.length) return null;
  const count = waiting.length === 1 ? 'A request is' : waiting.length + ' requests are';
  return el('p', {class: 'text-yellow waiting-notice', role: 'note'},
            count + ' waiting for your approval to pay from this wallet: deleting it leaves ' +
            (waiting.length === 1 ? 'that request' : 'them') + ' nothing to pay from. ',
            el('a', {href: '/requests'}, 'See the requests'));
}
// The wallets the daemon found carrying the name when it stored a new wallet.
function namesakesFound(made) {
  return Array.isArray(made && made.namesakes) ? made.namesakes.map(id => ({id: String(id)})) : [];
}
function sameNameNotice(name, namesakes) {
  const quoted = '"' + clean(name) + '"';
  return el('div', {class: 'text-yellow same-name-notice', role: 'note'},
            'Another wallet is also named ' + quoted + ': agents that name ' + quoted +
            ' are refused as ambiguous and must name either wallet by its id (' +
            namesakes.map(w => String(w.id).slice(0, 8)).join(', ') + ' is the other).');
}

function reloadSoon(ms) { setTimeout(() => location.reload(), ms === undefined ? 300 : ms); }
// The key lists a page shows, each with whether it offers the key actions.
const KEY_LISTS = [['slks-list', true], ['dash-slks', false]];
// A key's use changes nothing a list shows but its time left: the lists are
// read again and only a row that changed is replaced, so a control under the
// pointer (a Revoke) stays where it is, and an open question stays open.
// One reading at a time, and one waiting after it at most.
let keyListsReading = Promise.resolve();
let keyListsReadWaiting = false;
function refreshKeyListsInPlace() {
  if (keyListsReadWaiting) return;
  keyListsReadWaiting = true;
  keyListsReading = keyListsReading.then(() => { keyListsReadWaiting = false; return redrawKeyLists(); }).catch(() => {});
}
async function redrawKeyLists() {
  const shown = KEY_LISTS.filter(([id]) => byId(id) && !byId(id).querySelector('.loading'));
  // A key's own page shows no list, but its open question is told all the same.
  if (!shown.length && !keyAsked) return;
  let env;
  try { env = await (await fetch('/api/slks')).json(); } catch (e) { return; }
  if (!env || env.ok !== true) return;
  for (const [id, showActions] of shown) replaceChangedRows(byId(id), (c) => renderSlkList(c, env.data, showActions));
  sayAskedKeyChanged(env.data);
}
// Draws a list off the page and puts in only the rows that differ.
function replaceChangedRows(container, render) {
  if (!container) return;
  const fresh = document.createElement('div');
  render(fresh);
  const now = [...container.children], next = [...fresh.children];
  if (now.length !== next.length) { fill(container, ...next); return; }
  now.forEach((row, i) => { if (!row.isEqualNode(next[i])) row.replaceWith(next[i]); });
}
function revokeSlk(id, name) {
  askAboutKey(id, 'revoke', askFirst('revoke-key', 'Revoke this SLK?', {label: 'Revoke', notDone: 'Nothing revoked',
    ready: () => keyStillAsked(id), act: async () => { await apiPost('/api/slks/revoke', {slk_id: id}); reloadSoon(); return true; }},
    questionSubject('Key', name)));
}
function duplicateSlk(id) { location.href = '/keys/create?from=' + encodeURIComponent(String(id).slice(0, 8)); }
function deleteSlk(id, name) {
  askAboutKey(id, 'delete', askFirst('delete-key', 'Delete this SLK permanently?', {label: 'Delete', notDone: 'Nothing deleted',
    ready: () => keyStillAsked(id), act: async () => { await apiPost('/api/slks/delete', {slk_id: id}); reloadSoon(); return true; }},
    questionSubject('Key', name)));
}
// The key an open question asks about. A reading of the key lists that finds
// it gone, or no longer active for a revoke, says so in the question, whose
// answer is then held.
let keyAsked = null;
function askAboutKey(id, verb, question) { if (question) keyAsked = {id: id, verb: verb, question: question, changed: null}; }
function keyStillAsked(id) { return !(keyAsked && keyAsked.id === id && keyAsked.changed); }
function sayAskedKeyChanged(keys) {
  if (!keyAsked || !keyAsked.question.dialog.card.isConnected) { keyAsked = null; return; }
  const k = (keys || []).find(x => x.id === keyAsked.id);
  const status = k ? String(k.status).toLowerCase() : '';
  const changed = !k ? 'This key was deleted meanwhile'
                : keyAsked.verb === 'revoke' && status !== 'active' ? 'This key is no longer active (' + status + ')' : null;
  if (!changed || keyAsked.changed === changed) return;
  keyAsked.changed = changed;
  keyAsked.question.said.textContent = changed + ': nothing is left to ' + keyAsked.verb;
  keyAsked.question.offer();
}
// An approval answers only after the request ran; its outcome is what the
// human learns, never a bare "Done".
function outcomeText(outcome) {
  if (!outcome) return 'Approved, but nothing ran: the agent no longer waits';
  if (mayHaveLanded(outcome)) return 'Approved: ' + mayHaveLandedText(mayHaveLanded(outcome));
  if (outcome.success) return 'Approved and executed' + (outcome.signature ? ': ' + String(outcome.signature).slice(0, 20) + '...' : '') +
                              (outcome.error ? ' ' + outcome.error : '');
  return 'Approved, but it failed: ' + readableError(outcome.error || 'unknown error');
}
// A decision names its own request id; while it runs the card's buttons are
// held so a second click cannot decide twice.
function holdDecision(id, text) {
  decisionsInFlight.add(String(id));
  document.querySelectorAll('button[data-decision]').forEach(b => { if (b.dataset.decision === String(id)) b.disabled = true; });
  const cards = [...document.querySelectorAll('[data-request-id]')].filter(c => c.dataset.requestId === id);
  for (const card of cards) {
    const progress = card.querySelector('.request-progress');
    if (progress) progress.textContent = text;
  }
}
async function decided(id) {
  await refreshRequestsInPlace();
  decisionsInFlight.delete(String(id));
}
async function approveReq(id) {
  holdDecision(id, 'Approving...');
  let env;
  try { env = await postJson('/api/requests/approve', {request_id: id}); } catch (e) {
    env = {ok: false, answer_lost: true,
           error: 'Approval of request ' + id + ': not known: the page lost its connection to vorn web; look again once it is back'};
  }
  // An answer lost with a stop is not a failure: the approval may stand, and
  // the list read once the daemon is back says how it ended.
  if (env.answer_lost === true) showToast(String(env.error || ''), 'warning');
  else if (env.ok !== true) showToast(env.error !== undefined ? env.error : 'Error', 'error');
  else {
    const outcome = env.data && env.data.outcome;
    showToast(outcomeText(outcome), outcome && outcome.success ? 'success' : mayHaveLanded(outcome) ? 'warning' : 'error');
  }
  await decided(id);
}
async function denyReq(id) {
  holdDecision(id, 'Denying...');
  await apiPost('/api/requests/deny', {request_id: id});
  await decided(id);
}
function deleteReq(id, action) {
  askFirst('delete-request', 'Delete this request from history?', {label: 'Delete', notDone: 'Nothing deleted',
    act: async () => { await apiPost('/api/requests/delete', {request_id: id}); reloadSoon(); return true; }}, questionSubject('Request', action));
}
// Clear All deletes the decided requests the page showed when its dialog
// opened, and says which: a request decided while it was open stays.
function clearResolved() {
  const named = decidedRequestsShown();
  if (!named.length) { showToast('No approved or denied requests are shown', 'error'); return; }
  const kinds = [];
  for (const r of named) {
    const kind = kinds.find(k => k.word === r.kind);
    if (kind) ++kind.count; else kinds.push({word: r.kind, count: 1});
  }
  const words = ['approved', 'denied', ...kinds.map(k => k.word).filter(w => w !== 'approved' && w !== 'denied')];
  const title = 'Delete all ' + words.slice(0, -1).join(', ') + ' and ' + words[words.length - 1] + ' requests from history?';
  askFirst('clear-requests', title, {label: 'Delete', notDone: 'Nothing deleted',
    act: async () => { await deleteRequests(named.map(r => r.id)); return true; }},
    questionSubject('Requests', named.length + ' shown: ' + kinds.map(k => k.count + ' ' + k.word).join(', ')));
}
// The decided requests the page shows, each with the word its badge says.
function decidedRequestsShown() {
  return [...document.querySelectorAll('[data-request-id][data-pending="no"]')].map(card => {
    const badge = card.querySelector('.request-side .badge');
    return {id: card.dataset.requestId, kind: (badge ? badge.textContent : 'decided').trim().toLowerCase()};
  });
}
async function deleteRequests(ids) {
  let cleared = 0;
  for (const id of ids) {
    try { if ((await postJson('/api/requests/delete', {request_id: id})).ok === true) ++cleared; } catch (e) {}
  }
  showToast('Cleared ' + cleared + ' requests');
  reloadSoon();
}
function deleteContact(id, name, address) {
  askFirst('delete-contact', 'Delete this contact?', {label: 'Delete', notDone: 'Nothing deleted',
    act: async () => { await apiPost('/api/address-book/delete', {id: id}); reloadSoon(); return true; }},
    questionSubject('Contact', name), questionSubject('Address', address));
}
// A modal dialog: named by its heading, takes the focus (its Cancel first,
// or its first field), and holds the keyboard and the pointer: while it is
// open everything under it is inert, and Tab cycles through its own controls
// from wherever the focus is. Escape or a click beside it closes it and gives
// the focus back.
let dialogCount = 0;
// The dialogs open, the topmost last.
const openDialogs = [];
function openDialog(id, title, ...kids) {
  const headingId = id + '-title';
  const before = document.activeElement;
  const layer = el('div', {class: 'modal-layer', id: id + '-layer'});
  const card = el('div', {class: 'card', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': headingId, id: id},
                  el('h2', {id: headingId}, title), ...kids);
  // A click on its text keeps the focus in the dialog, never on the page.
  card.tabIndex = -1;
  const dialog = {layer: layer, card: card};
  // `answered`: closed by its own act, which reloads or leaves the page itself.
  dialog.close = (answered) => {
    const at = openDialogs.indexOf(dialog);
    if (at < 0) return;
    openDialogs.splice(at, 1);
    layer.remove();
    holdPageUnderDialogs();
    restartUncoveredReading();
    if (before && before.focus) before.focus();
    if (!openDialogs.length && answered !== true) reloadOwedNow();
  };
  layer.appendChild(card);
  layer.addEventListener('click', (ev) => { if (ev.target === layer) dialog.close(); });
  document.body.appendChild(layer);
  openDialogs.push(dialog);
  holdPageUnderDialogs();
  ++dialogCount;
  const start = card.querySelector('input, select, textarea') || card.querySelector('.dialog-cancel') || card.querySelector('button');
  (start || card).focus();
  return dialog;
}
function topDialog() { return openDialogs.length ? openDialogs[openDialogs.length - 1] : null; }
// Everything in the body but the topmost dialog is inert while one is open;
// the toasts stay heard (they hold no control).
function holdPageUnderDialogs() {
  const top = topDialog();
  for (const e of document.body.children) {
    const hold = top !== null && e !== top.layer && e.id !== 'toast-region';
    if (hold && !e.inert) { e.inert = true; e.dataset.heldByDialog = 'yes'; }
    else if (!hold && e.dataset.heldByDialog) { e.inert = false; delete e.dataset.heldByDialog; }
  }
}
// What the page adds to its body while a dialog is open is held too.
document.addEventListener('DOMContentLoaded', () => {
  new MutationObserver(() => { if (openDialogs.length) holdPageUnderDialogs(); }).observe(document.body, {childList: true});
});
function dialogStops(card) {
  return [...card.querySelectorAll('input, select, textarea, button, a[href]')].filter(e => !e.disabled && e.getClientRects().length > 0);
}
// The topmost dialog takes every key: Escape closes it, Tab moves along its
// own controls, and no key reaches the page under it.
document.addEventListener('keydown', (ev) => {
  const top = topDialog();
  if (!top) return;
  if (ev.key === 'Escape') { ev.preventDefault(); ev.stopPropagation(); top.close(); return; }
  // A key held down answers nothing in it, whichever button it reaches.
  if (ev.repeat && (ev.key === 'Enter' || ev.key === ' ')) { ev.preventDefault(); return; }
  if (ev.key === 'Tab') {
    ev.preventDefault();
    const stops = dialogStops(top.card);
    if (!stops.length) { top.card.focus(); return; }
    const at = stops.indexOf(document.activeElement);
    const next = ev.shiftKey ? (at <= 0 ? stops.length - 1 : at - 1) : (at < 0 || at === stops.length - 1 ? 0 : at + 1);
    stops[next].focus();
    return;
  }
  if (!top.card.contains(ev.target)) { ev.preventDefault(); ev.stopPropagation(); }
}, true);
// A reload the daemon's events ask for while a question is open would take
// the question away: it waits until the last dialog closes unanswered (an
// answer reloads or leaves the page by itself).
let reloadOwed = false;
function reloadUnlessAsking() {
  if (openDialogs.length) { reloadOwed = true; return; }
  location.reload();
}
function reloadOwedNow() {
  if (!reloadOwed) return;
  reloadOwed = false;
  location.reload();
}
// A question whose answer cannot be undone, in the page's own dialog (the
// browser's confirm() answers a key held down before it showed). Its
// confirming button acts only once the dialog has been in view long enough
// to be read; a press before that does nothing and says so, and a key held
// down never answers. `answer`: the button's label (and id), what an early
// press is told was not done, the act (true once done, and the dialog
// closes), and whether the answer is complete (a typed name).
function askFirst(id, title, answer, ...kids) {
  if (byId(id)) return null;
  const said = el('div', {class: 'result question-said', id: id + '-said', role: 'status'});
  const confirmButton = el('button', {class: 'btn btn-deny question-confirm', id: answer.id || id + '-confirm'}, answer.label);
  const complete = answer.ready || (() => true);
  const dialog = openDialog(id, title, ...kids,
    el('div', {class: 'btn-group', style: 'margin-top: 0.5rem'}, confirmButton, el('button', {class: 'btn dialog-cancel', onclick: () => dialog.close()}, 'Cancel')), said);
  readBeforeDeciding(dialog.card);
  ignoreHeldKeys(confirmButton);
  const offer = () => { confirmButton.disabled = !complete(); };
  offer();
  confirmButton.addEventListener('click', async () => {
    if (shownTooBriefly(confirmButton)) { sayReadFirst(said, answer.notDone, 'the question'); return; }
    if (!complete()) return;
    confirmButton.disabled = true;
    let done = false;
    try { done = await answer.act(); } finally { if (!done) offer(); }
    if (done) dialog.close(true);
  });
  return {dialog: dialog, said: said, offer: offer};
}
// What a question acts on, as a row of text.
function questionSubject(label, value) {
  if (value === undefined || value === null || value === '') return null;
  return el('div', {class: 'info-row'}, el('span', {class: 'info-label'}, label),
            el('span', {class: 'info-value', style: 'word-break: break-all'}, value));
}
function formField(id, label, props) {
  return el('div', {class: 'form-group'}, el('label', {class: 'form-label', for: id}, label),
            el('input', Object.assign({class: 'form-input', id: id}, props || {})));
}
function editContact(id, name, address) {
  const dialog = openDialog('edit-contact', 'Edit Contact', formField('edit-name', 'Name'), formField('edit-address', 'Address'),
    el('div', {class: 'btn-group'}, el('button', {class: 'btn btn-primary', onclick: () => submitEditContact(id)}, 'Save'),
       el('button', {class: 'btn dialog-cancel', onclick: () => dialog.close()}, 'Cancel')));
  byId('edit-name').value = name;
  byId('edit-address').value = address;
  byId('edit-name').focus();
}
async function submitEditContact(id) {
  const name = byId('edit-name').value.trim(), address = byId('edit-address').value.trim();
  if (!name || !address) { showToast('Fill all fields', 'error'); return; }
  const data = await apiPost('/api/address-book/update', {id: id, name: name, address: address});
  if (data) { showToast('Contact updated'); reloadSoon(); }
}

function switchTab(group, name) {
  document.querySelectorAll('.tab, .tab-content').forEach(e => {
    if (e.dataset.tabGroup !== group) return;
    const on = e.dataset.tab === name;
    e.classList.toggle('active', on);
    if (e.classList.contains('tab')) { e.setAttribute('aria-selected', on ? 'true' : 'false'); e.tabIndex = on ? 0 : -1; }
  });
}
// Tabs as assistive technology knows them: a tab list of tabs, each naming
// the panel it shows; the selected one takes the focus, arrows move along.
function setUpTabs() {
  document.querySelectorAll('.tabs').forEach(list => {
    list.setAttribute('role', 'tablist');
    for (const t of list.querySelectorAll('.tab')) {
      const group = t.dataset.tabGroup, name = t.dataset.tab;
      const panel = [...document.querySelectorAll('.tab-content')].find(p => p.dataset.tabGroup === group && p.dataset.tab === name);
      t.id = 'tab-' + group + '-' + name;
      t.setAttribute('role', 'tab');
      if (panel) {
        panel.id = 'panel-' + group + '-' + name;
        panel.setAttribute('role', 'tabpanel');
        panel.setAttribute('aria-labelledby', t.id);
        t.setAttribute('aria-controls', panel.id);
      }
      const on = t.classList.contains('active');
      t.setAttribute('aria-selected', on ? 'true' : 'false');
      t.tabIndex = on ? 0 : -1;
    }
  });
}
document.addEventListener('keydown', (ev) => {
  const tab = ev.target;
  if (!tab || !tab.getAttribute || tab.getAttribute('role') !== 'tab') return;
  const list = tab.closest('[role="tablist"]');
  if (!list) return;
  const tabs = [...list.querySelectorAll('[role="tab"]')];
  const at = tabs.indexOf(tab);
  const next = {ArrowRight: at + 1, ArrowDown: at + 1, ArrowLeft: at - 1, ArrowUp: at - 1, Home: 0, End: tabs.length - 1}[ev.key];
  if (next === undefined) return;
  ev.preventDefault();
  const target = tabs[(next + tabs.length) % tabs.length];
  target.focus();
  target.click();
});
document.addEventListener('DOMContentLoaded', setUpTabs);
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
// While the stream is down the page cannot hear of new requests, nor check
// the ones it shows: it says so, and holds every decision.
function showStreamDown(down) {
  let notice = byId('stream-down-notice');
  if (!down) { if (notice) notice.remove(); return; }
  if (notice) return;
  const title = document.querySelector('main h1');
  if (!title) return;
  notice = el('div', {id: 'stream-down-notice', class: 'stream-notice', role: 'alert'},
    'Not connected to the daemon: new requests cannot appear here and the ones shown cannot be checked. ' +
    'Approve and Deny are held until the connection is back; the page then reads every request again.');
  title.after(notice);
}
function streamLost(source) {
  setConnStatus(false);
  offerDecisions(false);
  showStreamDown(true);
  source.close();
  if (eventSource === source) { eventSource = null; reconnectTimer = setTimeout(() => { reconnectTimer = null; connectSSE(); }, 5000); }
}
// Whatever happened while the stream was closed (a restarted daemon, a page
// kept in the back/forward cache) is read afresh before a decision is offered.
let streamOpenedBefore = false;
async function streamOpened(source) {
  const answered = await refreshRequestsInPlace();
  if (eventSource !== source) return;
  if (!answered) { streamLost(source); return; }
  if (byId('wc-proposals') || byId('wc-sessions')) refreshWc();
  // Opened again (the daemon came back, the page was shown again from the
  // cache): what the page shows of the daemon's records is read afresh.
  if (streamOpenedBefore && typeof onDaemonBack === 'function') onDaemonBack();
  streamOpenedBefore = true;
  readStatus();
  setConnStatus(true);
  showStreamDown(false);
  offerDecisions(true);
}
function connectSSE() {
  closeSSE();
  const source = new EventSource('/api/events');
  eventSource = source;
  source.onopen = () => streamOpened(source);
  source.onerror = () => streamLost(source);
  source.addEventListener('RequestResolved', (ev) => {
    refreshRequestsInPlace();
    // An approval that ran may have moved funds: balances on view are read again.
    let data = {};
    try { data = JSON.parse(ev.data).data || {}; } catch (e) {}
    if (!(data.outcome && (data.outcome.success || mayHaveLanded(data.outcome)))) return;
    if (location.pathname === '/wallets') reloadUnlessAsking();
    else if (typeof afterFundsMoved === 'function') afterFundsMoved();
  });
  source.addEventListener('RequestReceived', () => {
    showToast('New request pending');
    refreshRequestsInPlace();
  });
  // A kept send's outcome became known: a page that shows its wallet says so.
  source.addEventListener('SendSettled', (ev) => {
    let data = {};
    try { data = JSON.parse(ev.data).data || {}; } catch (e) {}
    if (typeof onSendSettled === 'function') onSendSettled(data);
    // A waiting request's card may name the send.
    refreshRequestsInPlace();
  });
  source.addEventListener('BalanceUpdated', () => {
    if (location.pathname === '/' || location.pathname === '/wallets') reloadUnlessAsking();
  });
  // Every use of a key is one: the key lists are brought in line in place.
  source.addEventListener('SlkChanged', refreshKeyListsInPlace);
  // A DApp's proposal, settlement, deletion or failed pairing: the pages that
  // list them read them again in place.
  source.addEventListener('WcSessionEvent', (ev) => {
    let data = {};
    try { data = JSON.parse(ev.data).data || {}; } catch (e) {}
    if (data.kind === 'SessionProposed') showToast('A DApp asks to connect: ' + clean(data.peer_name || ''));
    if (data.kind === 'SessionRequest' && data.answer === 'rejected') {
      keepRefusedDappRequest(data);
      renderRefused();
      showToast('Refused a DApp request: ' + clean(data.method || '') + ' from ' + clean(data.peer_name || 'a DApp'), 'error');
    }
    const changesLists = ['SessionProposed', 'SessionSettled', 'SessionDeleted'].includes(data.kind);
    if (changesLists && (byId('wc-proposals') || byId('wc-sessions'))) refreshWc();
    if (typeof onWcEvent === 'function') onWcEvent(data);
  });
}
window.addEventListener('pagehide', closeSSE);
// No secret outlives its page: what Back or the page cache could show again
// (a phrase, a key, a password, an exported seed, a key's token) is emptied
// when the page is left, and again when a page is shown, should the browser
// have put typed text back.
function forgetSecrets() {
  document.querySelectorAll('input[type=password], [data-secret]').forEach(e => {
    if (e.matches('input, textarea')) e.value = ''; else e.replaceChildren();
  });
}
window.addEventListener('pagehide', forgetSecrets);
window.addEventListener('pageshow', forgetSecrets);
// A page shown again from the back/forward cache offers no decision before it
// has read the requests again.
window.addEventListener('pageshow', (ev) => { if (ev.persisted) { offerDecisions(false); connectSSE(); } });
// What the human must know about the database (records it could not read, a
// damaged file that refuses writes) heads every page, under its title.
function showStorageNotice(text) {
  let notice = byId('storage-notice');
  if (!text) { if (notice) notice.remove(); return; }
  if (!notice) {
    const title = document.querySelector('main h1');
    if (!title) return;
    notice = el('div', {id: 'storage-notice', class: 'storage-banner', role: 'alert'});
    title.after(notice);
  }
  notice.textContent = clean(text);
}
function readStatus() {
  return fetch('/api/status').then(r => r.json()).then(env => {
    setConnStatus(env.ok === true);
    if (env.ok === true) showStorageNotice(env.data && env.data.storage_notice);
  }).catch(() => setConnStatus(false));
}
document.addEventListener('DOMContentLoaded', readStatus);
connectSSE();)js";
}

}  // namespace vorn_web::pages

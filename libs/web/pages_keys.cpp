// Key, request and contact pages.
#include "web/pages_bodies.hpp"
#include "web/pages_shell.hpp"

namespace vorn_web::pages {

// Returned as a view of a string literal, which has static storage, so the view stays valid after
// the call. The page holds only a link to the creation form and a list that its script fills from
// /api/slks.
std::string_view keys_body() {
  // The script runs where it stands in the body, so the slks-list container above it already
  // exists when fetchAndRender is called.
  return R"html(<div class="btn-group" style="margin-bottom: 1rem"><a class="btn btn-primary" href="/keys/create">Create SLK</a></div>
<div class="card"><div id="slks-list"><div class="loading">Loading SLKs...</div></div></div>
<script>fetchAndRender('/api/slks', 'slks-list', (c, d) => renderSlkList(c, d, true));</script>)html";
}

// The form's script loads the wallet picker first and only then reads ?from= and prefills, because
// prefillFrom ticks wallet checkboxes that loadWalletPicker creates. Permission and scope changes
// rebuild the token section only once walletsLoaded is set, since gatherTokens reads the
// all-wallets box. Each rebuild bumps tokenSectionGeneration and drops its result if a newer
// rebuild began during its fetches. prefillFrom sets the scope, awaits updateTokenSection so the
// token rows exist, then ticks only listed mints and fills per-mint limits; a mint that no chosen
// wallet holds has no row and is not carried over.
std::string_view key_create_body() {
  // gatherTokens merges the chosen wallets' tokens by mint and sums parsed balances, counting
  // unparsable ones as 0: the same mint at 1.5 and 2 in two wallets shows one row of 3.5. On
  // submit, durationSecs sends 14400 for a blank, zero or unparsable custom value and 315360000
  // for No expiry. allowed_tokens goes out only for Only these tokens with a token permission
  // ticked. denied_tokens goes out only for All except these with a mint ticked. token_constraints
  // covers only mints with a max or budget typed, as trimmed strings or null.
  return R"html(<div class="card" style="margin-bottom: 1rem"><h2>1. Name &amp; Duration</h2>
<div class="form-group"><label class="form-label" for="slk-name">Name</label><input class="form-input" id="slk-name" placeholder="my-agent-key"></div>
<div class="form-group"><label class="form-label" for="slk-duration">Duration</label><select class="form-input" id="slk-duration">
<option value="600">10 minutes</option><option value="1800">30 minutes</option><option value="3600" selected>1 hour</option>
<option value="10800">3 hours</option><option value="21600">6 hours</option><option value="86400">1 day</option>
<option value="604800">1 week</option><option value="0">No expiry</option><option value="custom">Custom...</option></select></div>
<input class="form-input hidden" type="number" id="slk-duration-custom" placeholder="Duration in seconds" aria-label="Custom duration in seconds">
</div>
<div class="card" style="margin-bottom: 1rem"><h2>2. Wallets</h2><div id="slk-wallet-picker"><div class="loading">Loading wallets...</div></div></div>
<div class="card" style="margin-bottom: 1rem"><h2>3. Permissions</h2>
<div class="form-label">READ</div>
<label><input type="checkbox" id="slk-balance" checked> Balance</label><br>
<label><input type="checkbox" id="slk-receive" checked> Receive address</label>
<div class="form-label" style="margin-top: 0.5rem">TRANSACT</div>
<label><input type="checkbox" id="slk-send"> Transfer SOL</label><br>
<label><input type="checkbox" id="slk-send-tokens"> Transfer tokens (SPL)</label><br>
<label><input type="checkbox" id="slk-swap"> Swap (DEX)</label>
<div class="form-label" style="margin-top: 0.5rem; color: var(--ctp-red)">SIGN</div>
<label><input type="checkbox" id="slk-sign"> Sign messages (danger)</label>
<div class="form-label" style="margin-top: 0.5rem; color: var(--ctp-peach)">SAFETY</div>
<label><input type="checkbox" id="slk-fallback" checked> Fall back to approval if denied</label>
</div>
<div class="card" style="margin-bottom: 1rem"><h2>4. Recipient Whitelist</h2>
<div class="text-dim">Restrict which addresses the agent can send to. Leave empty for no restriction.</div>
<div id="whitelist-entries"></div>
<button class="btn" onclick="addWhitelistRow()">+ Add address</button>
</div>
<div class="card" style="margin-bottom: 1rem"><h2>5. Contacts Visibility</h2>
<select class="form-input" id="slk-contacts-scope" aria-label="Contacts visibility"><option value="all">All contacts visible</option><option value="none" selected>No contacts visible</option></select>
</div>
<div class="card" style="margin-bottom: 1rem"><h2>6. SOL Limits</h2>
<div class="text-dim">What the agent may spend in SOL without asking you. Leave empty for no limit.</div>
<div class="grid-2col" style="display: grid; gap: 0.75rem; margin-top: 0.5rem">
<div class="form-group"><label class="form-label" for="slk-sol-max">Max SOL per transaction</label><input class="form-input" id="slk-sol-max" placeholder="unlimited" inputmode="decimal"></div>
<div class="form-group"><label class="form-label" for="slk-sol-total">Total SOL budget</label><input class="form-input" id="slk-sol-total" placeholder="unlimited" inputmode="decimal"></div>
</div>
<div class="form-group"><label class="form-label" for="slk-max-slippage">Max swap slippage (basis points, 50 = 0.5%)</label><input class="form-input" type="number" min="0" id="slk-max-slippage" placeholder="no limit"></div>
</div>
<div class="card" id="token-section" style="margin-bottom: 1rem"><h2>7. Token Scope &amp; Budgets</h2>
<select class="form-input" id="slk-token-scope" aria-label="Token scope"><option value="all">All tokens (unrestricted)</option><option value="only" selected>Only these tokens</option><option value="except">All except these</option></select>
<div id="token-budget-table" style="margin-top: 0.5rem"><div class="empty">Enable Transfer or Swap to configure tokens</div></div>
</div>
<div class="card" id="slk-create-card"><div class="btn-group" id="slk-create-actions"><button class="btn btn-primary" id="slk-create-btn" onclick="createSlk()">Create SLK</button><a class="btn" href="/keys">Cancel</a></div>
<div class="result" id="slk-create-result" role="status"></div></div>
<script>
let walletsLoaded = false;
byId('slk-duration').addEventListener('change', () => byId('slk-duration-custom').classList.toggle('hidden', byId('slk-duration').value !== 'custom'));
function addWhitelistRow() {
  const row = el('div', {class: 'btn-group', style: 'margin: 0.25rem 0'}, el('input', {class: 'form-input wl-addr', placeholder: 'Solana address...', 'aria-label': 'Allowed recipient address', style: 'flex: 1; min-width: 0'}));
  row.appendChild(el('button', {class: 'btn btn-deny', onclick: () => row.remove()}, 'Remove'));
  byId('whitelist-entries').appendChild(row);
}
async function getJson(url) { try { return await (await fetch(url)).json(); } catch (e) { return {ok: false}; } }
async function loadWalletPicker() {
  const env = await getJson('/api/wallets');
  await settingsReady;
  if (env.ok !== true) return;
  const picker = byId('slk-wallet-picker');
  const list = el('div', {id: 'slk-wallet-list', class: 'hidden'}, ...(env.data || []).map(w => el('label', {style: 'display: block'},
    el('input', {type: 'checkbox', class: 'slk-wallet-cb', value: w.id, onchange: updateTokenSection}), ' ', w.name, ' ',
    el('span', {class: 'text-dim'}, '(' + balanceText(w.balance_sol) + ' SOL)'))));
  const all = el('input', {type: 'checkbox', id: 'slk-all-wallets', checked: 'checked'});
  all.addEventListener('change', () => { list.classList.toggle('hidden', all.checked); updateTokenSection(); });
  fill(picker, el('label', null, all, ' All wallets'), list);
  walletsLoaded = true;
  updateTokenSection();
}
for (const id of ['slk-balance', 'slk-receive', 'slk-send', 'slk-send-tokens', 'slk-swap', 'slk-token-scope']) {
  byId(id).addEventListener('change', () => { if (walletsLoaded) updateTokenSection(); });
}
async function gatherTokens() {
  let ids = [];
  if (byId('slk-all-wallets').checked) {
    const env = await getJson('/api/wallets');
    if (env.ok === true) ids = (env.data || []).map(w => w.id);
  } else {
    ids = [...document.querySelectorAll('.slk-wallet-cb:checked')].map(cb => cb.value);
  }
  const byMint = new Map();
  for (const id of ids) {
    const env = await getJson('/api/wallets/' + encodeURIComponent(String(id).slice(0, 4)) + '/tokens');
    if (env.ok !== true) continue;
    for (const t of env.data || []) {
      if (!byMint.has(t.mint)) byMint.set(t.mint, {mint: t.mint, symbol: t.symbol ? t.symbol : String(t.mint).slice(0, 8), name: t.name || '', balance: 0});
      const b = parseFloat(t.balance);
      byMint.get(t.mint).balance += Number.isFinite(b) ? b : 0;
    }
  }
  return [...byMint.values()];
}
// Each change starts a new answer; an answer that arrives after a newer
// change began is dropped.
let tokenSectionGeneration = 0;
async function updateTokenSection() {
  const generation = ++tokenSectionGeneration;
  const table = byId('token-budget-table');
  if (!byId('slk-send').checked && !byId('slk-send-tokens').checked && !byId('slk-swap').checked) {
    // Held, not faded: a faded section is too pale to read.
    byId('slk-token-scope').disabled = true;
    fill(table, emptyLine('Enable Transfer or Swap to configure tokens'));
    return;
  }
  byId('slk-token-scope').disabled = false;
  const scope = byId('slk-token-scope').value;
  if (scope === 'all') { fill(table, el('div', {class: 'empty text-yellow'}, 'Warning: All tokens unrestricted. No per-token limits.')); return; }
  fill(table, loadingLine('Loading tokens from wallets...'));
  const tokens = await gatherTokens();
  if (generation !== tokenSectionGeneration) return;
  if (!tokens.length) { fill(table, emptyLine('No tokens found in these wallets: SOL limits are set above')); return; }
  const row = (mint, label, balance) => el('tr', null,
    el('td', null, el('input', {type: 'checkbox', class: 'tok-cb', value: mint, checked: 'checked', 'aria-label': (scope === 'only' ? 'Include ' : 'Exclude ') + mint})),
    el('td', null, label), el('td', null, balance),
    el('td', null, el('input', {class: 'form-input tok-max', 'data-mint': mint, placeholder: 'unlimited', 'aria-label': 'Max per transaction of ' + mint})),
    el('td', null, el('input', {class: 'form-input tok-budget', 'data-mint': mint, placeholder: 'unlimited', 'aria-label': 'Total budget of ' + mint})));
  fill(table, el('div', {class: 'table-scroll'}, el('table', {style: 'font-size: 0.75rem; width: 100%'},
    el('tr', null, el('th', null, scope === 'only' ? 'Include' : 'Exclude'), el('th', null, 'Token'), el('th', null, 'Balance'),
       el('th', null, 'Max per TX'), el('th', null, 'Total Budget')),
    ...tokens.map(t => row(t.mint, el('span', null, t.symbol, ' ', el('span', {class: 'text-dim'}, t.name)), balanceText(String(t.balance)))))));
}
function fieldOf(cls, mint) {
  return [...document.querySelectorAll('.' + cls)].find(e => e.dataset.mint === mint);
}
function trimmedOrNull(input) { if (!input) return null; const v = input.value.trim(); return v === '' ? null : v; }
function durationSecs() {
  const v = byId('slk-duration').value;
  if (v === 'custom') { const n = parseInt(byId('slk-duration-custom').value, 10); return n ? n : 14400; }
  if (v === '0') return 315360000;
  const n = parseInt(v, 10);
  return Number.isFinite(n) ? n : 14400;
}
// One click, one key: the button is held while its request runs, and a key
// made takes the form away, so nothing is left to click again.
async function createSlk() {
  const button = byId('slk-create-btn');
  if (button.disabled) return;
  button.disabled = true;
  let made = false;
  try { made = await submitSlk(); } finally { if (!made) button.disabled = false; }
}
function keyMade(body, data) {
  for (const card of document.querySelectorAll('main .card')) if (card.id !== 'slk-create-card') card.classList.add('hidden');
  const limits = 'SOL per transaction ' + (body.max_amount_per_tx === null ? 'no limit' : body.max_amount_per_tx + ' SOL') +
                 ', total ' + (body.total_amount === null ? 'no limit' : body.total_amount + ' SOL');
  // The held button stays where it was: a click meant for it lands on nothing.
  const held = byId('slk-create-btn');
  held.textContent = 'Key created';
  fill(byId('slk-create-actions'), held,
       el('a', {class: 'btn btn-primary', href: '/keys/' + encodeURIComponent(String(data.id || '').slice(0, 8))}, 'View key'),
       el('a', {class: 'btn', href: '/keys/create'}, 'Create another key'), el('a', {class: 'btn', href: '/keys'}, 'All keys'));
  fill(byId('slk-create-result'), colored('Created! Key ' + clean(data.name || body.name) + ' (' + limits + '). Token:', 'text-green'),
       el('div', {class: 'text-dim'}, 'Copy the token now: it is shown only this once.'),
       el('code', {style: 'background: var(--ctp-surface0); word-break: break-all; display: block; padding: 0.25rem', 'data-secret': ''}, data.token));
}
async function submitSlk() {
  const name = byId('slk-name').value.trim();
  if (!name) { showToast('Enter name', 'error'); return false; }
  if (!walletsLoaded) return false;
  const all = byId('slk-all-wallets').checked;
  const walletIds = all ? [] : [...document.querySelectorAll('.slk-wallet-cb:checked')].map(cb => cb.value);
  if (!all && !walletIds.length) { showToast('Select at least one wallet', 'error'); return false; }
  const whitelist = [...document.querySelectorAll('.wl-addr')].map(i => i.value.trim()).filter(v => v !== '');
  const scope = byId('slk-token-scope').value;
  const mints = [...document.querySelectorAll('.tok-cb:checked')].map(cb => cb.value);
  // "Only these tokens" with none ticked would reach the daemon as no list at
  // all, which is a key for every token: refused here instead.
  const movesTokens = byId('slk-send-tokens').checked || byId('slk-swap').checked;
  if (scope === 'only' && movesTokens && !mints.length) {
    const text = 'Only these tokens: no token is ticked. Tick the tokens the key may use, choose "All tokens", ' +
                 'or untick Transfer tokens and Swap.';
    setResult('slk-create-result', colored(text, 'text-red'));
    showToast(text, 'error');
    return false;
  }
  const constraints = {};
  for (const input of document.querySelectorAll('.tok-max')) {
    const mint = input.dataset.mint;
    const max = trimmedOrNull(input), budget = trimmedOrNull(fieldOf('tok-budget', mint));
    if (max !== null || budget !== null) constraints[mint] = {max_amount_per_tx: max, total_budget: budget, recipient_whitelist: []};
  }
  const slip = byId('slk-max-slippage').value.trim();
  const slipValue = slip !== '' ? parseInt(slip, 10) : null;
  const body = {
    name: name, wallet_ids: walletIds, all_wallets: all, duration_secs: durationSecs(),
    can_balance: byId('slk-balance').checked, can_receive: byId('slk-receive').checked, can_send: byId('slk-send').checked,
    can_send_tokens: byId('slk-send-tokens').checked, can_swap: byId('slk-swap').checked, can_sign: byId('slk-sign').checked,
    max_amount_per_tx: trimmedOrNull(byId('slk-sol-max')), total_amount: trimmedOrNull(byId('slk-sol-total')),
    whitelist: whitelist.length ? whitelist : null,
    allowed_tokens: scope === 'only' && movesTokens ? mints : null,
    denied_tokens: scope === 'except' && mints.length ? mints : null,
    token_constraints: Object.keys(constraints).length ? constraints : null,
    max_slippage_bps: Number.isFinite(slipValue) ? slipValue : null,
    fallback_to_approval: byId('slk-fallback').checked,
    all_addresses: byId('slk-contacts-scope').value === 'all'
  };
  setResult('slk-create-result', loadingLine('Creating...'));
  const data = await apiPost('/api/slks/create', body);
  if (data) { keyMade(body, data); return true; }
  fill(byId('slk-create-result'));
  return false;
}
// "Duplicate" opens the form filled from the key named by ?from= (its grants,
// wallets, limits and lists); the name says it is a copy, and the new key gets
// its own duration from the form.
async function prefillFrom(ref) {
  const env = await getJson('/api/slks/' + encodeURIComponent(ref));
  if (env.ok !== true || !env.data || !env.data.id) {
    setResult('slk-create-result', colored('The key to copy (' + ref + ') could not be read: the form starts empty.', 'text-yellow'));
    return;
  }
  const k = env.data, p = k.permissions || {}, c = k.constraints || {}, t = k.tokens || {};
  byId('slk-name').value = clean(k.name || '') + ' (copy)';
  for (const [id, flag] of [['slk-balance', 'can_balance'], ['slk-receive', 'can_receive'], ['slk-send', 'can_send'],
                            ['slk-send-tokens', 'can_send_tokens'], ['slk-swap', 'can_swap'], ['slk-sign', 'can_sign']]) {
    byId(id).checked = p[flag] === true;
  }
  byId('slk-fallback').checked = k.fallback_to_approval === true;
  byId('slk-sol-max').value = c.max_amount_per_tx === undefined || c.max_amount_per_tx === null ? '' : String(c.max_amount_per_tx);
  byId('slk-sol-total').value = c.total_amount === undefined || c.total_amount === null ? '' : String(c.total_amount);
  byId('slk-max-slippage').value = c.max_slippage_bps === undefined || c.max_slippage_bps === null ? '' : String(c.max_slippage_bps);
  if (k.all_addresses !== undefined) byId('slk-contacts-scope').value = k.all_addresses ? 'all' : 'none';
  fill(byId('whitelist-entries'));
  for (const address of (isList(c.whitelist) ? c.whitelist : [])) {
    addWhitelistRow();
    const inputs = document.querySelectorAll('.wl-addr');
    inputs[inputs.length - 1].value = address;
  }
  if (isList(k.wallet_ids)) {
    byId('slk-all-wallets').checked = false;
    byId('slk-wallet-list').classList.remove('hidden');
    document.querySelectorAll('.slk-wallet-cb').forEach(cb => { cb.checked = k.wallet_ids.includes(cb.value); });
  }
  byId('slk-token-scope').value = isList(t.allowed_tokens) ? 'only' : isList(t.denied_tokens) ? 'except' : 'all';
  await updateTokenSection();
  const listed = isList(t.allowed_tokens) ? t.allowed_tokens : isList(t.denied_tokens) ? t.denied_tokens : [];
  document.querySelectorAll('.tok-cb').forEach(cb => { cb.checked = listed.includes(cb.value); });
  const perMint = c.token_constraints || {};
  for (const mint of Object.keys(perMint)) {
    const m = perMint[mint] || {};
    const max = fieldOf('tok-max', mint), budget = fieldOf('tok-budget', mint);
    if (max && m.max_amount_per_tx !== undefined && m.max_amount_per_tx !== null) max.value = String(m.max_amount_per_tx);
    if (budget && m.total_budget !== undefined && m.total_budget !== null) budget.value = String(m.total_budget);
  }
  setResult('slk-create-result', colored('A copy of key ' + clean(k.name || k.id) + ': check it, then Create SLK.', 'text-green'));
}
(async () => {
  await loadWalletPicker();
  const from = new URLSearchParams(location.search).get('from');
  if (from) await prefillFrom(from);
})();
</script>)html";
}

// Unlike the static bodies, this page carries the key's id from its path, so it is built into a
// fresh string: a fixed head, the id, then a fixed tail holding the rest of the script. The page
// reads the key and its usage through two separate fetchAndRender calls, each into its own
// container with its own loading line.
std::string key_detail_body(std::string_view id) {
  // The head ends mid-statement at "const currentSlkId = ", so whatever is appended next must be a
  // complete script expression, closed by the tail's leading semicolon. The tab buttons and panels
  // share data-tab-group "slk" with matching data-tab values, and only the Permissions pair starts
  // active.
  std::string out = R"html(<div class="card" id="slk-info"><div class="loading">Loading SLK...</div></div>
<div class="tabs" style="margin-top: 1rem">
<button class="tab active" data-tab-group="slk" data-tab="permissions" onclick="switchTab('slk','permissions')">Permissions</button>
<button class="tab" data-tab-group="slk" data-tab="usage" onclick="switchTab('slk','usage')">Usage History</button>
</div>
<div class="tab-content active" data-tab-group="slk" data-tab="permissions"><div class="card" id="slk-perms"><div class="loading">Loading...</div></div></div>
<div class="tab-content" data-tab-group="slk" data-tab="usage"><div class="card"><div id="slk-usage"><div class="loading">Loading usage history...</div></div></div></div>
<script>
const currentSlkId = )html";
  // The id goes in as a script string. Every API path built from currentSlkId passes it through
  // encodeURIComponent, so characters such as a slash stay inside one path segment.
  out += script_string(id);
  // renderSlkInfo compares the lowercased status with "active" to choose both the remaining-time
  // text and whether Revoke is offered; Duplicate and Delete appear for every key. It awaits
  // learnKeyTokenSymbols before building the permissions and limits. Wallets are first listed as
  // raw ids; showWalletNames then swaps in names and marks an id missing from /api/wallets as
  // "(deleted)". limitText treats undefined, null and the empty string as no limit, so 1.5 reads
  // "1.5 SOL" and 0 reads "0 SOL". tokenReach reports none when neither token permission is
  // granted, whatever allowed_tokens holds.
  out += R"html(;
function yesNo(v, dangerous) {
  if (dangerous) return v ? colored('Yes (danger)', 'text-red') : colored('No', 'text-green');
  return v ? colored('Yes', 'text-green') : colored('No', 'text-red');
}
function section(title) { return el('div', {style: 'color: var(--ctp-mauve); font-size: 0.75rem; font-weight: 600; margin-top: 0.5rem'}, title); }
async function renderSlkInfo(container, k) {
  if (!k || !k.id) { fill(container, emptyLine('SLK not found')); return; }
  const active = String(k.status).toLowerCase() === 'active';
  let until = timeFmt(k.valid_until);
  if (active) until += ' (' + timeRemaining(k.valid_until) + ' remaining)';
  fill(container, el('div', {style: 'display: flex; justify-content: space-between; gap: 1rem'},
    el('div', null, el('div', {style: 'font-size: 1.25rem; font-weight: 600; color: var(--ctp-teal)'}, k.name),
       el('div', {class: 'address-copy', title: 'Copy SLK ID', onclick: () => copyToClipboard(k.id)}, k.id, ' \u{1F4CB}')),
    el('div', {style: 'text-align: right'}, badge(k.status), el('div', {class: 'text-dim'}, until))),
    el('div', {class: 'btn-group', style: 'margin-top: 0.5rem'},
       actionButton('Duplicate', '', () => duplicateSlk(k.id)),
       active ? actionButton('Revoke', 'btn-deny', () => revokeSlk(k.id, k.name)) : null,
       actionButton('Delete', 'btn-deny', () => deleteSlk(k.id, k.name))));
  if (!k.permissions) return;
  await learnKeyTokenSymbols(k);
  const p = k.permissions;
  const perms = byId('slk-perms');
  fill(perms, el('h2', null, 'Permissions'),
    el('div', {class: 'grid-2col', style: 'display: grid; gap: 1rem'},
      el('div', null, section('READ'), infoRow('Balance', yesNo(p.can_balance)), infoRow('Receive', yesNo(p.can_receive))),
      el('div', null, section('TRANSACT'), infoRow('Send', yesNo(p.can_send)), infoRow('Send Tokens', yesNo(p.can_send_tokens)),
         infoRow('Swap', yesNo(p.can_swap)))),
    section('SIGN'), infoRow('Sign messages', yesNo(p.can_sign, true)),
    section('WALLETS'), el('div', {id: 'slk-wallets'}, isList(k.wallet_ids) ? k.wallet_ids.join(', ') : 'All wallets'),
    limitsSection(k),
    section('VALIDITY'), infoRow('From', timeFmt(k.valid_from)), infoRow('Until', timeFmt(k.valid_until)),
    infoRow('Time left', active ? timeRemaining(k.valid_until) : String(k.status)));
  if (isList(k.wallet_ids)) showWalletNames(k.wallet_ids);
}
// Every limit the key carries, with what it has used: the reach of the key
// as the daemon enforces it.
function limitText(v, unit) { return v === undefined || v === null || v === '' ? 'no limit' : v + (unit ? ' ' + unit : ''); }
// The symbols of the tokens a key names, from the token lists of the wallets
// it reaches; a mint no wallet of the key holds stays a mint.
async function learnKeyTokenSymbols(k) {
  const t = k.tokens || {}, c = k.constraints || {};
  if (!isList(t.allowed_tokens) && !isList(t.denied_tokens) && !Object.keys(c.token_constraints || {}).length) return;
  let ids = isList(k.wallet_ids) ? k.wallet_ids : [];
  if (!ids.length) {
    try {
      const env = await (await fetch('/api/wallets')).json();
      if (env.ok === true) ids = (env.data || []).map(w => w.id);
    } catch (e) { return; }
  }
  await learnTokenSymbols(ids.map(String));
}
// Each mint by its symbol where known, the mint beside it.
function tokenNames(mints) {
  return el('span', {class: 'key-tokens'}, ...mints.map(m => tokenFactValue(null, m)));
}
function mintLabel(mint) {
  const symbol = knownSymbols.get(String(mint));
  return symbol ? symbol + ' (' + truncateAddr(mint) + ')' : truncateAddr(mint);
}
// A key without a token permission moves no token, whatever its lists say.
function tokenReach(k, t) {
  const p = k.permissions || {};
  if (!p.can_send_tokens && !p.can_swap) return 'none (no token transfer or swap permission)';
  return isList(t.allowed_tokens) ? el('span', null, 'only ', tokenNames(t.allowed_tokens)) : 'all';
}
function limitsSection(k) {
  const c = k.constraints || {};
  const t = k.tokens || {};
  const rows = [section('LIMITS'),
    infoRow('SOL per transaction', limitText(c.max_amount_per_tx, 'SOL')),
    infoRow('SOL total budget', limitText(c.total_amount, 'SOL')),
    infoRow('SOL used', (k.amount_used || '0') + ' SOL'),
    infoRow('Recipients', isList(c.whitelist) ? el('span', {style: 'overflow-wrap: anywhere'}, c.whitelist.join(', ')) : 'any address'),
    infoRow('Allowed tokens', tokenReach(k, t)),
    infoRow('Denied tokens', isList(t.denied_tokens) ? tokenNames(t.denied_tokens) : 'none'),
    infoRow('Max swap slippage', c.max_slippage_bps === undefined || c.max_slippage_bps === null ? 'no limit' : c.max_slippage_bps + ' bps'),
    infoRow('When refused', k.fallback_to_approval ? 'asks you for approval' : 'refused outright')];
  const perMint = c.token_constraints || {};
  for (const mint of Object.keys(perMint)) {
    const m = perMint[mint] || {};
    rows.push(infoRow('Token ' + mintLabel(mint), 'per transaction ' + limitText(m.max_amount_per_tx) + ', total ' +
                      limitText(m.total_budget) + ', used ' + (m.amount_used || '0')));
  }
  return el('div', {id: 'slk-limits'}, ...rows);
}
async function showWalletNames(ids) {
  let env;
  try { env = await (await fetch('/api/wallets')).json(); } catch (e) { return; }
  if (env.ok !== true) return;
  const byWalletId = new Map((env.data || []).map(w => [w.id, w.name]));
  const box = byId('slk-wallets');
  if (box) box.textContent = ids.map(id => byWalletId.has(id) ? byWalletId.get(id) : id + ' (deleted)').join(', ');
}
function renderUsage(container, uses) {
  if (!isList(uses)) { fill(container, emptyLine('No usage history')); return; }
  fill(container, ...uses.map(u => el('div', {class: 'list-item', style: 'font-size: 0.75rem'},
    el('div', null, el('span', {style: 'color: var(--ctp-peach); font-weight: 600'}, u.operation), ' ', u.amount || '',
       u.outcome === 'failed' ? el('span', {class: 'text-red'}, ' failed') :
       u.outcome === 'unknown' ? el('span', {class: 'text-yellow'}, ' unknown') : '',
       el('div', {class: 'wallet-address'}, u.tx_id ? String(u.tx_id).slice(0, 16) + '...' : 'n/a')),
    el('div', {class: 'text-dim'}, timeFmt(u.timestamp)))));
}
fetchAndRender('/api/slks/' + encodeURIComponent(currentSlkId), 'slk-info', renderSlkInfo);
fetchAndRender('/api/slks/' + encodeURIComponent(currentSlkId) + '/usage', 'slk-usage', renderUsage);
</script>)html";
  // learnKeyTokenSymbols returns at once when the key has no token lists and no per-mint
  // constraints. For a key over all wallets it takes every id from /api/wallets, and a failed
  // fetch skips the lookup. renderUsage shows each use's operation and amount, flags "failed" and
  // "unknown" outcomes, and cuts a transaction id to its first 16 characters plus an ellipsis. A
  // non-list answer shows No usage history.
  return out;
}

// The Clear button starts hidden. The watchRequests callback reveals it once any request's
// lowercased status is other than "pending", and the callback only ever removes the hidden class,
// never adds it back.
std::string_view requests_body() {
  // Both calls run as the script is parsed, after the requests list, the hidden button and the
  // proposals container above them exist.
  return R"html(<div class="card">
<button class="btn btn-deny hidden" id="clear-resolved-btn" onclick="clearResolved()" style="margin-bottom: 0.5rem">Clear All Approved/Denied</button>
<div id="requests-list"><div class="loading">Loading requests...</div></div>
</div>
<div class="card" style="margin-top: 1rem"><h2>DApp Session Proposals</h2><div id="wc-proposals"><div class="loading">Loading...</div></div></div>
<script>
readProposals();
watchRequests('requests-list', true, false, (all) => {
  if (all.some(r => String(r.status).toLowerCase() !== 'pending')) byId('clear-resolved-btn').classList.remove('hidden');
});
</script>)html";
}

// Builds the request page around a script that finds the request in the full /api/requests list by
// exact id, both on first load and whenever onRequestsChanged runs. A redraw is skipped when the
// container's stored state equals requestState of the request and an info row is already shown, so
// an unchanged request keeps its current drawing. An error line standing in its place is replaced
// once the request is read again.
std::string request_detail_body(std::string_view id) {
  std::string out = R"html(<div class="card" id="req-info"><div class="loading">Loading request...</div></div>
<script>
const currentRequestId = )html";
  // As on the key page, the id goes in as a script string, and it is matched with === against each
  // listed request's id.
  out += script_string(id);
  // The outcome line is chosen in order. A successful outcome reads Succeeded. A failure that
  // mayHaveLanded reports shows the unsure text. Any other failure shows its readable error, or
  // "unknown error". With no outcome, an approved request reads Not executed and any other shows
  // no line. A pending request gets Approve and Deny, the lock notice, and readBeforeDeciding on
  // the fresh drawing; any other request gets only Delete from history.
  out += R"html(;
// A decision or another change to this request draws the page again; it
// shows one request only, so nothing else can take its place.
function onRequestsChanged() { return fetchAndRender('/api/requests', 'req-info', renderRequestDetail); }
async function renderRequestDetail(c, list) {
  const r = (list || []).find(x => x.id === currentRequestId);
  if (!r) { fill(c, emptyLine('Request not found')); return; }
  await learnRequestFacts([r]);
  recheckUnsure([r]);
  // Drawn as it stands unless it already is: an error line shown while the
  // daemon was away gives way to the request once it answers again.
  if (c.dataset.state === requestState(r) && c.querySelector('.info-row')) return;
  c.dataset.state = requestState(r);
  const pending = String(r.status).toLowerCase() === 'pending';
  const outcome = r.outcome ? (r.outcome.success ? colored('Succeeded', 'text-green')
                                                 : mayHaveLanded(r.outcome) ? colored(mayHaveLandedText(mayHaveLanded(r.outcome)), 'result-unsure')
                                                 : colored('Failed: ' + readableError(r.outcome.error || 'unknown error'), 'text-red'))
                            : (String(r.status).toLowerCase() === 'approved' ? colored('Not executed', 'text-yellow') : null);
  const progress = el('div', {class: 'request-progress', role: 'status'});
  // Drawn afresh, read afresh: Approve and Deny act once this drawing has
  // been in view about a second, as a card's do.
  const shown = el('div', {class: 'request-detail'}, infoRow('ID', el('span', {style: 'word-break: break-all'}, r.id)), infoRow('Action', el('span', {class: 'request-action'}, r.action)),
    r.description ? infoRow('Description', el('span', {class: 'request-desc'}, r.description)) : null,
    keyReferral(r.details), earlierSendNotice(r.details), requestFacts(r.details),
    infoRow('Status', statusBadge(r)), r.closed_reason ? infoRow('Closed', closedReason(r)) : null,
    outcome ? infoRow('Outcome', outcome) : null,
    pending ? lockNotice(r) : null,
    r.tx_signature ? infoRow('Signature', el('span', {style: 'word-break: break-all'}, r.tx_signature)) : null,
    infoRow('Time', timeFmt(r.received_at)),
    pending ? el('div', {class: 'btn-group', style: 'margin-top: 0.5rem'},
                 decisionButton('Approve', 'btn-approve', r.id, () => approveReq(r.id)), decisionButton('Deny', 'btn-deny', r.id, () => denyReq(r.id)))
            : el('div', {class: 'btn-group', style: 'margin-top: 0.5rem'}, actionButton('Delete from history', 'btn-deny', () => deleteReq(r.id, r.action))),
    progress);
  fill(c, shown);
  if (pending) readBeforeDeciding(shown, {line: progress, notDone: 'Nothing decided', what: 'the request'});
  c.dataset.requestId = r.id;
}
fetchAndRender('/api/requests', 'req-info', renderRequestDetail);
</script>)html";
  // Returned by value because it carries the id. The tail's own fetchAndRender draws the first
  // view, and onRequestsChanged repeats that same fetch and renderer.
  return out;
}

// A static view like keys_body: an Add Contact link and a list filled from /api/address-book, with
// true passed as renderAddressBook's third argument.
std::string_view address_book_body() {
  return R"html(<div class="btn-group" style="margin-bottom: 1rem"><a class="btn btn-primary" href="/address-book/add">Add Contact</a></div>
<div class="card"><div id="contacts-list"><div class="loading">Loading contacts...</div></div></div>
<script>fetchAndRender('/api/address-book', 'contacts-list', (c, d) => renderAddressBook(c, d, true));</script>)html";
}

// addContact trims both fields and stops with a toast when either is empty. Before posting, it
// reads the whole address book and refuses an address already saved under any contact, by exact
// string match, naming that contact. When the list cannot be fetched or its answer is not ok, the
// check is skipped and the post goes ahead, leaving any refusal to the store. Only a truthy
// apiPost result navigates back to /address-book.
std::string_view contact_add_body() {
  // The existing contact's name passes through clean() before it joins the refusal text.
  return R"html(<div class="card"><h2>Add Contact</h2>
<div class="form-group"><label class="form-label" for="contact-name">Name</label><input class="form-input" id="contact-name" placeholder="Alice"></div>
<div class="form-group"><label class="form-label" for="contact-address">Address</label><input class="form-input" id="contact-address" placeholder="Solana address..."></div>
<div class="btn-group"><button class="btn btn-primary" onclick="addContact()">Add</button><a class="btn" href="/address-book">Cancel</a></div>
<div class="result" id="contact-result"></div>
</div>
<script>
async function addContact() {
  const name = byId('contact-name').value.trim(), address = byId('contact-address').value.trim();
  if (!name || !address) { showToast('Fill all fields', 'error'); return; }
  // A second contact for an address already saved is refused by the store;
  // the page names the contact that holds it.
  let known = null;
  try { known = await (await fetch('/api/address-book')).json(); } catch (e) {}
  const existing = known && known.ok === true ? (known.data || []).find(c => c.address === address) : undefined;
  if (existing) {
    setResult('contact-result', colored('Address: already saved as the contact "' + clean(existing.name) +
                                        '". Edit that contact on the Contacts page instead of adding it again.', 'text-red'));
    return;
  }
  if (await apiPost('/api/address-book/add', {name: name, address: address})) location.href = '/address-book';
}
</script>)html";
}

}  // namespace vorn_web::pages

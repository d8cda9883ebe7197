// The wallet detail page: overview, receive, send, swap, history and settings tabs.
#include "core/landing.hpp"
#include "web/pages_bodies.hpp"
#include "web/pages_shell.hpp"

namespace vorn_web::pages {
namespace {

// Static markup of the wallet page, and every id in it is looked up by kScript, so renaming one
// means changing it there too. The Send, Send Token and Swap buttons, password fields and result
// boxes pair with the button, password and result ids in MONEY_FORMS. Each password group starts
// hidden and is shown only when a send answers password_required. The cluster option with the
// empty value stands for the configured default, and saveWalletSettings sends it as null.
// showWalletSettings inserts an unlisted stored cluster before options[1], which places it just
// after that default. Tab buttons and contents match through data-tab-group and data-tab.
constexpr std::string_view kMarkup = R"html(<div class="card" id="wallet-info"><div class="loading">Loading wallet...</div></div>
<div id="kept-sends" class="kept-sends" role="status"></div>
<div class="tabs" style="margin-top: 1rem">
<button class="tab active" data-tab-group="wallet" data-tab="overview" onclick="switchTab('wallet','overview')">Overview</button>
<button class="tab" data-tab-group="wallet" data-tab="receive" onclick="switchTab('wallet','receive')">Receive</button>
<button class="tab" data-tab-group="wallet" data-tab="send" onclick="switchTab('wallet','send')">Send</button>
<button class="tab" data-tab-group="wallet" data-tab="swap" onclick="switchTab('wallet','swap')">Swap</button>
<button class="tab" data-tab-group="wallet" data-tab="history" onclick="switchTab('wallet','history')">History</button>
<button class="tab" data-tab-group="wallet" data-tab="settings" onclick="switchTab('wallet','settings')">Settings</button>
</div>
<div class="tab-content active" data-tab-group="wallet" data-tab="overview">
<div class="card"><h2>Tokens</h2><div id="wallet-tokens"><div class="loading">Loading tokens...</div></div></div>
</div>
<div class="tab-content" data-tab-group="wallet" data-tab="receive">
<div class="card"><h2>Receive Address</h2><div id="receive-qr"><div class="loading">Loading...</div></div></div>
</div>
<div class="tab-content" data-tab-group="wallet" data-tab="send">
<div class="grid grid-2col">
<div class="card"><h2>Send SOL</h2>
<div class="form-group"><label class="form-label" for="send-recipient">Recipient</label><input class="form-input" id="send-recipient" placeholder="Solana address..."></div>
<div class="form-group"><label class="form-label" for="send-amount">Amount (SOL)</label><input class="form-input" type="number" step="0.000000001" id="send-amount" placeholder="0.0"></div>
<div class="form-group hidden" id="send-password-group"><label class="form-label" for="send-password">Password</label><input class="form-input" type="password" id="send-password"></div>
<button class="btn btn-primary" id="send-btn">Send SOL</button>
<div class="result" id="send-result"></div>
</div>
<div class="card"><h2>Send Token</h2>
<div class="form-group"><label class="form-label" for="token-mint">Token</label><select class="form-input" id="token-mint"><option value="">Loading...</option></select></div>
<div class="form-group"><label class="form-label" for="token-recipient">Recipient</label><input class="form-input" id="token-recipient" placeholder="Solana address..."></div>
<div class="form-group"><label class="form-label" for="token-amount">Amount</label><input class="form-input" type="number" step="0.000001" id="token-amount" placeholder="0.0"></div>
<div class="form-group hidden" id="token-password-group"><label class="form-label" for="token-password">Password</label><input class="form-input" type="password" id="token-password"></div>
<button class="btn btn-primary" id="token-send-btn">Send Token</button>
<div class="result" id="token-result"></div>
</div>
</div>
</div>
<div class="tab-content" data-tab-group="wallet" data-tab="swap">
<div class="card"><h2>Swap Tokens</h2>
<div class="form-group"><label class="form-label" for="swap-input">From</label><select class="form-input" id="swap-input"><option value="">Loading...</option></select></div>
<div class="form-group"><label class="form-label" for="swap-output">To</label><select class="form-input" id="swap-output"><option value="">Loading...</option></select></div>
<div class="form-group"><label class="form-label" for="swap-amount">Amount</label><input class="form-input" type="number" step="0.000000001" id="swap-amount" placeholder="0.0"></div>
<div class="form-group"><label class="form-label" for="swap-slippage">Slippage (%)</label><input class="form-input" type="number" step="0.1" id="swap-slippage" value="0.5"></div>
<div class="form-group hidden" id="swap-password-group"><label class="form-label" for="swap-password">Password</label><input class="form-input" type="password" id="swap-password"></div>
<button class="btn btn-primary" id="swap-btn">Swap</button>
<div class="result" id="swap-result"></div>
</div>
</div>
<div class="tab-content" data-tab-group="wallet" data-tab="history">
<div class="card"><h2>Transaction History</h2><div id="wallet-txs"><div class="loading">Loading...</div></div></div>
</div>
<div class="tab-content" data-tab-group="wallet" data-tab="settings">
<div class="grid grid-2col">
<div class="card"><h2>Network</h2>
<div class="form-group"><label class="form-label" for="wallet-cluster">Cluster</label><select class="form-input" id="wallet-cluster">
<option value="" id="wallet-cluster-default">Configured default</option><option value="mainnet">Mainnet</option><option value="devnet">Devnet</option><option value="testnet">Testnet</option><option value="custom">Custom RPC</option></select>
<div class="network-note" id="wallet-network-note"></div></div>
<div class="form-group"><label class="form-label" for="wallet-rpc">Custom RPC URL</label><input class="form-input" id="wallet-rpc" placeholder="https://..."></div>
<div class="form-group"><label class="form-label" for="wallet-refresh">Auto-refresh (seconds, 0 = off)</label><input class="form-input" type="number" min="0" value="0" id="wallet-refresh"></div>
<button class="btn btn-primary" onclick="saveWalletSettings()">Save</button>
<div class="result" id="wallet-settings-result"></div>
</div>
<div class="card"><h2>Wallet</h2>
<div class="form-group"><label class="form-label" for="rename-input">Rename</label><input class="form-input" id="rename-input" placeholder="New name"></div>
<button class="btn btn-primary" id="rename-btn" onclick="renameWallet()">Rename</button>
<div class="result" id="rename-result" role="status"></div>
<div class="form-group" style="margin-top: 1rem"><label class="form-label" for="airdrop-amount">Airdrop (devnet/testnet)</label>
<input class="form-input" type="number" step="0.1" value="1" id="airdrop-amount" style="width: 80px"></div>
<button class="btn btn-primary" onclick="airdrop()">Airdrop</button>
<div class="result" id="airdrop-result"></div>
</div>
</div>
<div class="grid grid-2col" style="margin-top: 1rem">
<div class="card"><h2>Export Keys</h2>
<div class="form-group"><label class="form-label" for="export-password">Password</label><input class="form-input" type="password" id="export-password"></div>
<button class="btn" id="export-btn" onclick="exportKeys()">Show Seed &amp; Key</button>
<div class="result" id="export-result" data-secret></div>
</div>
<div class="card"><h2>Danger Zone</h2><button class="btn btn-deny" onclick="deleteWallet()">Delete Wallet</button></div>
</div>
</div>
)html";

// Page script; each money form reads its fields at click time, unlocks first only when its shown
// password field holds text, and routes the answer through showOutcome. Kept sends come from the
// wallet reply and from settling events, and are matched to forms by signature or by the lost
// command's id. historyAmount turns lamports into SOL text: 1500000000 gives 1.5, and -500000000
// gives -0.5 because the trunc is -0, which equals 0. Swap slippage 0.5% is sent as 50 bps.
// walletPath is a const declared late, so the first fetches must stay below it.
constexpr std::string_view kScript = R"js(
let currentWalletFullId = '';
let walletAddress = '';
const SOL_MINT = 'So11111111111111111111111111111111111111112';
function walletId() { return currentWalletFullId || currentWalletId; }
function addressBox(address, title) {
  return el('div', {class: 'address-copy', title: title, onclick: () => copyToClipboard(address)}, address, ' ',
            el('span', {class: 'text-dim'}, '\u{1F4CB}'));
}
const CLUSTER_NAMES = {mainnet: 'Mainnet', devnet: 'Devnet', testnet: 'Testnet', custom: 'Custom RPC'};
function clusterName(c) { return CLUSTER_NAMES[String(c || '').toLowerCase()] || String(c || ''); }
// The network the wallet's transfers really go to: its own, else the
// configured default, which is named as such.
function networkLine(w) {
  let text = 'Network: ' + clusterName(w.effective_cluster) + (w.cluster_is_default ? ' (the configured default)' : '');
  if (w.custom_rpc_url) text += ', through its own RPC ' + w.custom_rpc_url;
  return text;
}
let walletSettingsShown = {cluster: null, rpc: null, refresh: 0};
function showWalletSettings(w) {
  const select = byId('wallet-cluster');
  const own = w.custom_cluster ? String(w.custom_cluster) : '';
  byId('wallet-cluster-default').textContent = 'Configured default' + (w.cluster_is_default ? ' (' + clusterName(w.effective_cluster) + ')' : '');
  if (own && ![...select.options].some(o => o.value === own)) {
    // A stored name the choices do not spell alike ("mainnet-beta") is shown as stored.
    select.insertBefore(el('option', {value: own}, clusterName(w.effective_cluster) + ' (stored as ' + own + ')'), select.options[1]);
  }
  select.value = own;
  byId('wallet-network-note').textContent = networkLine(w);
  byId('wallet-rpc').value = w.custom_rpc_url ? w.custom_rpc_url : '';
  byId('wallet-refresh').value = w.auto_refresh_secs !== undefined && w.auto_refresh_secs !== null ? w.auto_refresh_secs : 0;
  walletSettingsShown = {cluster: own === '' ? null : own, rpc: w.custom_rpc_url || null, refresh: Number(byId('wallet-refresh').value)};
}
let walletBalanceFigure = null;
let walletCluster = '';
function renderWalletInfo(container, w) {
  w = w || {};
  currentWalletFullId = w.id || '';
  walletCluster = String(w.effective_cluster || '').toLowerCase();
  walletAddress = w.address || '';
  walletBalanceFigure = el('div', {class: 'balance-figure'},
    el('div', {class: 'wallet-balance', style: 'font-size: 1.5rem'}, balanceText(w.balance_sol) + ' SOL'),
    el('div', {class: 'balance-read'}, 'stored value, reading the chain...'));
  fill(container, el('div', {class: 'wallet-head'},
    el('div', {class: 'wallet-head-who'}, el('div', {style: 'font-size: 1.25rem; font-weight: 600; color: var(--ctp-blue)'}, w.name),
       addressBox(w.address, 'Click to copy'), el('div', {class: 'text-dim'}, w.network),
       el('div', {class: 'wallet-network-line'}, networkLine(w))),
    el('div', {class: 'wallet-head-balance'}, walletBalanceFigure,
       el('button', {class: 'btn', onclick: refreshBalance}, 'Refresh'))));
  showWalletSettings(w);
  showKeptSends(w.kept_sends);
  refreshBalance();
  const qr = '/qr?data=' + encodeURIComponent(walletAddress);
  fill(byId('receive-qr'), el('div', {class: 'qr-container'},
    el('img', {src: qr, width: '160', height: '160', alt: 'QR', style: 'border-radius: 8px; background: var(--ctp-text); padding: 8px'}),
    el('div', null, el('h2', null, 'Deposit Address'), addressBox(walletAddress, 'Click to copy'),
       el('div', {class: 'text-dim', style: 'margin-top: 0.5rem'}, 'Send SOL or SPL tokens to this address on ' + w.network + ' ' + clusterName(w.effective_cluster) + '.'))));
}
// Amounts as the reply gives them: text is already in SOL; a whole number is
// lamports from the stored history, turned into SOL without rounding.
function historyAmount(amount) {
  if (typeof amount === 'string') return amount === '' ? '?' : amount;
  if (typeof amount === 'number' && Number.isSafeInteger(amount)) {
    const whole = Math.trunc(amount / 1e9), frac = String(Math.abs(amount % 1e9)).padStart(9, '0').replace(/0+$/, '');
    return (amount < 0 && whole === 0 ? '-' : '') + whole + (frac ? '.' + frac : '');
  }
  return '?';
}
function renderHistory(container, txs) {
  if (!isList(txs)) { fill(container, emptyLine('No transactions yet')); return; }
  fill(container, ...txs.map(t => {
    const direction = String(t.direction || '').toLowerCase();
    const incoming = direction === 'received' || direction === 'in';
    const outgoing = direction === 'sent' || direction === 'out';
    const sign = incoming ? '+' : outgoing ? '-' : '';
    const unit = t.token_symbol || (t.token_mint ? String(t.token_mint).slice(0, 8) + '...' : 'SOL');
    return el('div', {class: 'list-item', style: 'font-size: 0.75rem'},
      el('div', null, el('span', {class: incoming ? 'text-green' : outgoing ? 'text-red' : 'text-dim', style: 'font-weight: 600'},
                         sign + historyAmount(t.amount) + ' ' + unit),
         ' ', el('span', {class: 'text-dim'}, t.counterparty ? String(t.counterparty).slice(0, 8) + '...' : ''),
         el('div', {class: 'wallet-address', title: t.signature || ''}, t.signature ? String(t.signature).slice(0, 12) + '...' : '')),
      el('div', {class: 'text-dim'}, t.timestamp ? new Date(t.timestamp * 1000).toLocaleString() : ''));
  }));
}
function tokenOption(t) {
  return el('option', {value: t.mint}, (t.symbol ? t.symbol : String(t.mint).slice(0, 8)) + ' (' + balanceText(t.balance) + ')');
}
function renderTokens(container, tokens) {
  renderTokenList(container, tokens);
  tokens = tokens || [];
  const mint = byId('token-mint');
  if (tokens.length) fill(mint, el('option', {value: ''}, 'Select token...'), ...tokens.map(tokenOption));
  else fill(mint, el('option', {value: ''}, 'No tokens available'));
  for (const id of ['swap-input', 'swap-output']) {
    fill(byId(id), el('option', {value: SOL_MINT}, 'SOL (native)'), ...tokens.map(tokenOption), el('option', {value: 'custom'}, 'Custom mint...'));
  }
}
for (const id of ['swap-input', 'swap-output']) {
  byId(id).addEventListener('change', () => {
    const select = byId(id);
    if (select.value !== 'custom') return;
    const mint = prompt('Enter token mint address:');
    if (mint) {
      const option = el('option', {value: mint}, mint.slice(0, 8) + '... (custom)');
      select.insertBefore(option, select.querySelector('option[value="custom"]'));
      select.value = mint;
    } else {
      select.selectedIndex = 0;
    }
  });
}

// Money actions. Each click sends exactly what the form shows at that moment.
// When the wallet asks for its password the field appears; the next click
// unlocks with what was typed (the field is emptied at once) and then sends
// the form as it stands then, never the values of the attempt that asked.
async function moneyRequest(url, body) {
  try { return await postJson(url, body); } catch (e) { return {ok: false, error: 'Connection error'}; }
}
// A send whose own call failed once it was asked (vorn web stopped, the
// connection broke): it may have gone out, so it may have landed, and it is
// said so; what became of it shows in the kept sends above.
async function sendRequest(form, body) {
  try { return await postJson(form.url, body); } catch (e) {
    return {ok: false, answer_lost: true, error: pageLostText(form.what), not_known: LOST_SEND_NOT_KNOWN[form.what]};
  }
}
function pageLostText(what) {
  return 'May have landed: the page lost its connection to vorn web before the ' + what +
         "'s outcome came back. Look at the kept sends above and the wallet's history once the page is connected again, before any retry.";
}
// After anything that moves funds the figures are read again from the chain.
function afterFundsMoved() {
  refreshBalance();
  fetchAndRender(walletPath + '/tokens', 'wallet-tokens', renderTokens);
  fetchAndRender(walletPath + '/transactions', 'wallet-txs', renderHistory);
}
// The signature of a send the network took without confirming it: it may
// have landed, so it is neither a success nor a failure.
function unsureSignature(env) {
  const m = /may have landed: check signature ([1-9A-HJ-NP-Za-km-z]+)/.exec(String(env.error || ''));
  return env.ok !== true && m ? m[1] : null;
}
// The earlier send the daemon holds this one for: one of the same amount to
// the same recipient from this wallet that may still land, or landed a moment
// ago. {signature, how: 'may still land' or 'landed'}.
function heldFor(env) {
  const m = /Not sent: an earlier send of the same amount to the same recipient (may still land|landed) \(signature ([1-9A-HJ-NP-Za-km-z]+)\)/
    .exec(String(env.error || ''));
  return env.ok !== true && m ? {how: m[1], signature: m[2]} : null;
}
// The wallet's sends whose outcome the daemon keeps for it to be seen: those
// that may still land, and how those said to be unsure ended. Read from the
// daemon each time the page is drawn, so leaving and coming back loses none.
// Each is drawn by its signature and followed to its outcome: its settling
// event redraws it in place, and while one may still land the list is read
// again now and then. One the daemon no longer lists stays as it was drawn.
function showKeptSends(sends) {
  const box = byId('kept-sends');
  if (!box) return;
  const kept = Array.isArray(sends) ? sends : [];
  const listed = new Set(kept.map(k => String(k.signature || '')));
  for (const entry of box.querySelectorAll('.kept-send')) {
    if (!listed.has(entry.dataset.signature) && entry.dataset.state === 'unsure') keptSendUnheard(entry);
  }
  for (const k of kept) drawKeptSend(box, k, true);
  for (const form of Object.values(MONEY_FORMS)) showLostSend(form, kept);
  followKeptSends();
}
function keptSendEntry(box, signature) {
  return [...box.querySelectorAll('.kept-send')].find(e => e.dataset.signature === String(signature || ''));
}
// Replaces the entry of the send's signature where it stands, or, when `add`,
// puts a new one below the others.
function drawKeptSend(box, k, add) {
  const state = String(k.state || '');
  const entry = el('div', {class: 'card kept-send kept-send-' + clean(state), 'data-signature': String(k.signature || ''),
                           'data-state': state}, String(k.text || ''));
  const shown = keptSendEntry(box, k.signature);
  if (shown) shown.replaceWith(entry);
  else if (add) box.append(entry);
}
// A send drawn as one that may still land that the daemon settled while this
// page heard nothing of it (its stream was down): the page cannot say how it
// ended, and says so.
function keptSendUnheard(entry) {
  entry.dataset.state = 'unheard';
  entry.className = 'card kept-send kept-send-unheard';
  entry.textContent = 'No longer listed as one that may still land: it ended while this page was not connected (signature ' +
                      clean(entry.dataset.signature) + '). Look it up before any retry.';
}
const KEPT_SENDS_RECHECK_MS = 5000;
let keptSendsRecheck = null;
function followKeptSends() {
  const box = byId('kept-sends');
  const unsure = box && box.querySelector('.kept-send[data-state="unsure"]');
  const lostForm = Object.values(MONEY_FORMS).some(f => f.lost && f.lost.command && !f.lost.listed && !f.lost.back);
  if (keptSendsRecheck !== null || !(unsure || lostForm)) return;
  keptSendsRecheck = setTimeout(() => { keptSendsRecheck = null; readKeptSends(); }, KEPT_SENDS_RECHECK_MS);
}
// What a form says of its send as the daemon keeps it: that it may have
// landed (and it follows that send's settling by its signature), or how it ended.
function showSendAsKept(form, state, text, signature) {
  const shown = byId(form.result);
  delete shown.dataset.signature;
  const unsure = String(state) === 'unsure';
  fill(shown, el('div', {class: unsure ? 'result-unsure' : 'result-settled kept-send-' + clean(state || ''), role: 'status'}, String(text || '')));
  if (unsure) shown.dataset.signature = String(signature || '');
}
// A form whose answer was lost shows the one kept send listed under the id
// of the command it sent, and no other (one to the same recipient included).
// Once the daemon is back and lists none under it, the send is not known: it
// was never kept, so it never left.
function showLostSend(form, kept) {
  const lost = form.lost;
  if (!lost) return;
  const own = lost.command ? kept.find(k => k.command_id === lost.command) : undefined;
  if (own) {
    lost.listed = true;
    showSendAsKept(form, own.state, own.text, own.signature);
    return;
  }
  // A settled send is listed only for a while: what the form said of it stays.
  if (!lost.back || lost.listed) return;
  fill(byId(form.result), el('div', {class: 'result-unsure result-not-known', role: 'status'}, lost.notKnown));
}
// The daemon settled one of this wallet's sends: the form that shows it, by
// its signature or by the command whose answer was lost, says how it ended.
function onSendSettled(data) {
  if (!data || String(data.wallet_id) !== String(currentWalletFullId)) return;
  const box = byId('kept-sends');
  if (box) drawKeptSend(box, data, false);
  for (const form of Object.values(MONEY_FORMS)) {
    const shown = byId(form.result);
    const lostHere = form.lost && form.lost.command && form.lost.command === data.command_id;
    if (lostHere) form.lost.listed = true;
    if (lostHere || (shown && shown.dataset.signature === String(data.signature))) showSendAsKept(form, data.state, data.text, data.signature);
  }
  readKeptSends();
  afterFundsMoved();
}
// The daemon is back after a stop: what it settled meanwhile is read again,
// and each form whose answer was lost learns what became of its own send.
function onDaemonBack() {
  for (const form of Object.values(MONEY_FORMS)) if (form.lost) form.lost.back = true;
  readKeptSends();
  afterFundsMoved();
}
// The kept sends alone, so that forms being filled in keep what they hold.
async function readKeptSends() {
  let env;
  try { env = await (await fetch(walletPath)).json(); } catch (e) { followKeptSends(); return; }
  if (env && env.ok === true && env.data) showKeptSends(env.data.kept_sends);
  else followKeptSends();
}
function showOutcome(form, env) {
  delete byId(form.result).dataset.signature;
  form.lost = null;
  if (env.answer_lost === true) {
    // Neither done nor failed: the daemon stopped with the answer. The
    // command it was sent names its send, if the daemon kept one.
    form.lost = {command: typeof env.command_id === 'string' ? env.command_id : null,
                 notKnown: String(env.not_known || env.error || ''), back: false, listed: false};
    fill(byId(form.result), el('div', {class: 'result-unsure', role: 'status'}, String(env.error || '')));
    followKeptSends();
    return;
  }
  if (env.ok === true) {
    setResult(form.result, colored(form.okPrefix + String((env.data && env.data.signature) || '').slice(0, 20) + '...', 'text-green'));
    const extra = extraCostNote(env.data && env.data.extra_cost);
    if (extra) byId(form.result).append(el('div', {class: 'result-note'}, extra));
    showToast(form.toast);
    afterFundsMoved();
    return;
  }
  const earlier = heldFor(env);
  if (earlier) {
    // Paid again only when the human, told which send may still land (or
    // landed), says so once the hold has been on view long enough to be
    // read, as a request card's decisions.
    const hold = el('div', {class: 'result-unsure', role: 'status'},
      'Not sent: an earlier send of the same amount to the same recipient ' + earlier.how + ' (signature ' + earlier.signature,
      '). Look it up before paying again, or pay again anyway: ',
      el('button', {class: 'btn btn-deny unsure-again', onclick: () => payAgain(form, hold, earlier.signature)}, 'Pay again anyway'));
    fill(byId(form.result), hold);
    readBeforeDeciding(hold);
    ignoreHeldKeys(hold.querySelector('.unsure-again'));
    return;
  }
  const signature = unsureSignature(env);
  if (!signature) {
    setResult(form.result, colored(env.error !== undefined ? readableError(env.error) : form.failText, 'text-red'));
    return;
  }
  fill(byId(form.result), el('div', {class: 'result-unsure', role: 'status'}, mayHaveLandedText(signature),
    ' It is neither done nor failed; the balance above is read again.'));
  byId(form.result).dataset.signature = signature;
  afterFundsMoved();
}
// A click or key on "Pay again anyway" before the hold was read (one meant for
// the form, a double press, a key held down) pays nothing, and says why.
function payAgain(form, hold, despite) {
  if (!shownTooBriefly(hold)) { moneyClick(form, despite); return; }
  const why = hold.querySelector('.hold-read-first') || hold.appendChild(el('div', {class: 'hold-read-first'}));
  sayReadFirst(why, 'Nothing sent', 'the hold');
}
// `despite`: the signature of the earlier send the human chose to pay again after.
async function moneyClick(form, despite) {
  const button = byId(form.button);
  if (button.disabled) return;
  const body = form.read();
  if (!body) return;
  if (despite) body.send_despite = despite;
  const passwordInput = byId(form.password);
  const passwordGroup = passwordInput.closest('.form-group');
  const password = passwordInput.value;
  passwordInput.value = '';
  button.disabled = true;
  // The form shows this send from now on: an earlier one's settling or lost
  // answer no longer writes here (the kept sends above still say it).
  form.lost = null;
  delete byId(form.result).dataset.signature;
  try {
    if (!passwordGroup.classList.contains('hidden') && password !== '') {
      setResult(form.result, loadingLine('Unlocking wallet...'));
      let unlocked;
      try { unlocked = await postJson('/api/wallets/unlock', {wallet_id: walletId(), password: password}); }
      catch (e) { unlocked = {ok: false, error: 'Connection error'}; }
      if (unlocked.ok !== true) {
        setResult(form.result, colored('Unlock failed: ' + (unlocked.error !== undefined ? unlocked.error : 'unknown error'), 'text-red'));
        passwordInput.focus();
        return;
      }
    }
    setResult(form.result, loadingLine(form.working));
    const env = await sendRequest(form, body);
    if (env.password_required === true) {
      passwordGroup.classList.remove('hidden');
      setResult(form.result, colored('Password required \u2014 enter the password and click ' + button.textContent + ' again', 'text-yellow'));
      passwordInput.focus();
      return;
    }
    showOutcome(form, env);
  } finally {
    button.disabled = false;
  }
}
// `lost`: the form's send whose answer was lost: the command it sent, what
// the form says once the daemon is back and lists no send under it, whether
// the daemon is back, and whether it listed that send.
const MONEY_FORMS = {
  send: {what: 'transfer', button: 'send-btn', password: 'send-password', result: 'send-result', url: '/api/wallets/send', working: 'Sending...',
         okPrefix: 'Sent! TX: ', toast: 'Transaction sent!', failText: 'Send failed',
         read: () => {
           const recipient = byId('send-recipient').value.trim(), amount = byId('send-amount').value.trim();
           if (!recipient || !amount) { showToast('Fill in recipient and amount', 'error'); return null; }
           return {wallet_id: walletId(), recipient: recipient, amount: amount};
         }},
  token: {what: 'token transfer', button: 'token-send-btn', password: 'token-password', result: 'token-result', url: '/api/wallets/send-token',
          working: 'Sending token...', okPrefix: 'Sent! TX: ', toast: 'Token sent!', failText: 'Failed',
          read: () => {
            const mint = byId('token-mint').value, recipient = byId('token-recipient').value.trim(), amount = byId('token-amount').value.trim();
            if (!mint || !recipient || !amount) { showToast('Fill all fields', 'error'); return null; }
            return {wallet_id: walletId(), mint: mint, recipient: recipient, amount: amount};
          }},
  swap: {what: 'swap', button: 'swap-btn', password: 'swap-password', result: 'swap-result', url: '/api/wallets/swap', working: 'Swapping...',
         okPrefix: 'Swap done! TX: ', toast: 'Swap successful!', failText: 'Swap failed',
         read: () => {
           // The swap services quote and route on mainnet only.
           if (walletCluster && walletCluster !== 'mainnet') {
             setResult('swap-result', colored('Swaps run on Mainnet only, and this wallet is on ' + clusterName(walletCluster) +
                                              '. Nothing was sent. To swap, use a Mainnet wallet (its network is set on the Settings tab).', 'text-red'));
             return null;
           }
           const input = byId('swap-input').value, output = byId('swap-output').value, amount = byId('swap-amount').value.trim();
           let pct = parseFloat(byId('swap-slippage').value);
           if (!pct) pct = 0.5;
           if (!input || !output || !amount) { showToast('Fill all swap fields', 'error'); return null; }
           if (input === output) {
             setResult('swap-result', colored('From and To are the same token: a swap needs two different tokens. Nothing was sent.', 'text-red'));
             return null;
           }
           return {wallet_id: walletId(), input_mint: input, output_mint: output, amount: amount, slippage_bps: Math.round(pct * 100)};
         }},
};
for (const form of Object.values(MONEY_FORMS)) {
  form.lost = null;
  byId(form.button).addEventListener('click', () => moneyClick(form));
}

// Reads the balance from the chain and shows it with the time it was read.
async function refreshBalance() {
  if (!walletBalanceFigure) return;
  walletBalanceFigure.querySelector('.balance-read').textContent = 'reading the chain...';
  showBalanceReading(walletBalanceFigure, await readBalance(walletId()));
}
// Each field goes back as the page showed it unless the human changed it, so
// saving one setting never moves the wallet to another network.
async function saveWalletSettings() {
  const rpc = byId('wallet-rpc').value.trim();
  const problem = rpcUrlProblem('Custom RPC URL', rpc);
  byId('wallet-rpc').setAttribute('aria-invalid', problem ? 'true' : 'false');
  if (problem) { setResult('wallet-settings-result', colored(problem + ' Nothing was saved.', 'text-red')); return; }
  const refresh = parseInt(byId('wallet-refresh').value, 10);
  const chosen = byId('wallet-cluster').value;
  const data = await apiPost('/api/wallets/settings', {wallet_id: walletId(), cluster: chosen === '' ? null : chosen,
    custom_rpc_url: rpc === '' ? null : rpc, auto_refresh_secs: Number.isFinite(refresh) && refresh >= 0 ? refresh : 0});
  if (data) {
    setResult('wallet-settings-result', colored('Saved', 'text-green'));
    setTimeout(() => fill(byId('wallet-settings-result')), 2000);
    fetchAndRender(walletPath, 'wallet-info', renderWalletInfo);
  }
}
async function renameWallet() {
  const name = byId('rename-input').value.trim();
  if (!name) { showToast('Enter new name', 'error'); return; }
  const button = byId('rename-btn');
  if (button.disabled) return;
  button.disabled = true;
  const namesakes = await walletsNamed(name, walletId());
  const renamed = await apiPost('/api/wallets/rename', {wallet_id: walletId(), new_name: name});
  button.disabled = false;
  if (!renamed) return;
  showToast('Renamed');
  fill(byId('rename-result'), colored('Renamed to ' + clean(name) + '.', 'text-green'), namesakes.length ? sameNameNotice(name, namesakes) : null);
  fetchAndRender(walletPath, 'wallet-info', renderWalletInfo);
}
async function airdrop() {
  let amount = parseFloat(byId('airdrop-amount').value);
  if (!amount) amount = 1.0;
  setResult('airdrop-result', loadingLine('Requesting airdrop...'));
  const data = await apiPost('/api/wallets/airdrop', {wallet_id: walletId(), amount_sol: amount});
  if (data) { setResult('airdrop-result', colored('Airdrop received!', 'text-green')); afterFundsMoved(); }
  else fill(byId('airdrop-result'));
}
// Showing a secret cannot be undone: it is a question, read before it is
// answered, whose answer shows the seed and key below the button.
function exportKeys() {
  askFirst('export-keys', 'Show the seed phrase and private key?', {label: 'Show Seed & Key', notDone: 'Nothing shown',
    act: async () => { showSeedAndKey(); return true; }},
    questionSubject('Wallet', walletAddress),
    el('p', {class: 'text-red', style: 'margin: 0.5rem 0'}, 'Anyone who sees them can take everything this wallet holds: ' +
       'make sure no one else can see your screen.'));
}
async function showSeedAndKey() {
  setResult('export-result', loadingLine('Decrypting...'));
  const env = await moneyRequest('/api/wallets/export', {wallet_id: walletId(), password: byId('export-password').value});
  byId('export-password').value = '';
  if (env.ok !== true) { setResult('export-result', colored(env.error !== undefined ? env.error : 'Export failed', 'text-red')); return; }
  const d = env.data || {};
  fill(byId('export-result'),
    el('div', {class: 'form-label'}, 'Seed Phrase'), el('div', {class: 'secret-box'}, d.seed_phrase ? d.seed_phrase : '(not available \u2014 wallet was imported via private key)'),
    el('div', {class: 'form-label', style: 'margin-top: 0.5rem'}, 'Private Key (base58)'), el('div', {class: 'secret-box'}, d.private_key ? d.private_key : '(not available)'),
    el('div', {class: 'text-red', style: 'margin-top: 0.5rem'}, 'Warning: Never share these with anyone!'));
}
// Deleting is final: the dialog shows what the wallet holds (read now from
// the chain) and, when it holds anything, asks for the wallet's name typed;
// like every such question it answers only once it was read. The holdings are
// read again at the answer: changed, nothing is deleted and the question
// shows them and asks for the name; the daemon deletes a wallet that holds
// anything only on what the question showed and the name typed.
// One question at a time: a key held on Delete Wallet asks once.
let deleteAsking = false;
async function deleteWallet() {
  if (deleteAsking || byId('delete-wallet')) return;
  deleteAsking = true;
  try { await askToDelete(); } finally { deleteAsking = false; }
}
// What the wallet holds, read now: SOL (the stored figure when the chain
// could not be read) and the tokens it holds any of; what could not be read
// counts as holding something. Null when the daemon did not answer.
async function readHoldings(w) {
  let tokens, balance;
  try {
    [tokens, balance] = await Promise.all([(await fetch(walletPath + '/tokens')).json(), readBalance(w.id)]);
  } catch (e) { return null; }
  const fresh = balance && balance.ok === true && balance.data ? balance.data : null;
  const tokensRead = !!(tokens && tokens.ok === true && Array.isArray(tokens.data));
  const held = (tokensRead ? tokens.data : []).filter(t => String(t.amount || '0') !== '0');
  const read = !!(fresh && fresh.from_chain === true) && tokensRead;
  const lamports = Number(fresh ? fresh.balance_lamports : w.balance_lamports);
  return {lamports: lamports, solText: fresh ? fresh.balance_sol : w.balance_sol, held: held, tokensRead: tokensRead, read: read,
          funded: !read || lamports !== 0 || held.length > 0};
}
function sameHoldings(a, b) {
  const tokens = (h) => h.held.map(t => t.mint + '=' + t.balance).sort().join(',');
  return a.read === b.read && a.lamports === b.lamports && tokens(a) === tokens(b);
}
function holdingRows(h) {
  return [el('div', {class: 'info-row'}, el('span', {class: 'info-label'}, 'Balance'), el('span', {class: 'info-value wallet-balance'}, h.solText + ' SOL')),
    h.held.length ? el('div', {class: 'info-row'}, el('span', {class: 'info-label'}, 'Tokens'),
                       el('span', {class: 'info-value'}, h.held.map(t => t.balance + ' ' +
                                                          (t.symbol ? t.symbol : String(t.mint).slice(0, 8) + '...')).join(', '))) : null,
    h.tokensRead ? null : el('div', {class: 'info-row'}, el('span', {class: 'info-label'}, 'Tokens'), el('span', {class: 'info-value'}, 'could not be read'))];
}
async function askToDelete() {
  let details;
  try { details = await (await fetch(walletPath)).json(); } catch (e) { showToast('Daemon not reachable: nothing was deleted', 'error'); return; }
  if (!details || details.ok !== true || !details.data) { showToast('Wallet not found: nothing was deleted', 'error'); return; }
  const w = details.data;
  const [holdings, waiting] = await Promise.all([readHoldings(w), requestsWaitingOn(w.id)]);
  if (!holdings) { showToast('Daemon not reachable: nothing was deleted', 'error'); return; }
  // What the question shows; read again at the answer.
  let shown = holdings;
  const typed = el('input', {class: 'form-input', id: 'delete-confirm-name', autocomplete: 'off', spellcheck: 'false',
                            autocapitalize: 'off', 'aria-describedby': 'delete-name-hint'});
  const held = el('div', {class: 'delete-holdings'}, ...holdingRows(shown));
  // The name exactly as it must be typed: the label's capitals are the
  // stylesheet's, never the name's.
  const nameField = el('div', {class: 'form-group'},
    el('label', {class: 'form-label', for: 'delete-confirm-name'}, 'Type the wallet name to delete it'),
    el('div', {class: 'delete-name-hint', id: 'delete-name-hint'}, 'Type ', el('code', {class: 'typed-name'}, clean(w.name)),
       ' exactly as shown here (capitals count).'), typed);
  const nameSlot = el('div', null, shown.funded ? nameField : null);
  const question = askFirst('delete-wallet', el('span', null, 'Delete wallet ', el('span', {class: 'typed-name'}, clean(w.name)), '?'),
    {label: 'Delete Wallet', id: 'delete-confirm-btn', notDone: 'Nothing deleted', ready: () => !shown.funded || typed.value === clean(w.name),
     act: async () => {
       const now = await readHoldings(w);
       if (!now) { question.said.textContent = 'Daemon not reachable: nothing was deleted'; return false; }
       if (now.funded && !sameHoldings(now, shown)) { showChanged(now); return false; }
       let env;
       try {
         env = await postJson('/api/wallets/delete', {wallet_id: w.id, shown_lamports: shown.lamports,
           shown_tokens: Object.fromEntries(shown.held.map(t => [t.mint, String(t.balance)])), typed_name: shown.funded ? typed.value : undefined});
       } catch (e) { question.said.textContent = 'Connection error: nothing was deleted'; return false; }
       if (env.ok !== true) {
         question.said.textContent = env.error !== undefined ? readableError(env.error) : 'Nothing deleted';
         return false;
       }
       showToast('Deleted');
       location.href = '/wallets';
       return true;
     }},
    el('div', {class: 'info-row'}, el('span', {class: 'info-label'}, 'Address'), el('span', {class: 'info-value', style: 'word-break: break-all'}, w.address)),
    held,
    waitingRequestsNotice(waiting),
    el('p', {class: 'text-red', style: 'margin: 0.5rem 0'}, 'Its seed phrase and private key are erased. Without a backup of them ' +
       'the wallet and everything it holds cannot be recovered.'),
    // Out of the dialog while not asked for: its first focus stays on Cancel.
    nameSlot);
  if (!question) return;
  typed.addEventListener('input', question.offer);
  // What it holds changed while asked: shown now, and its name asked afresh.
  function showChanged(now) {
    shown = now;
    fill(held, ...holdingRows(now));
    fill(nameSlot, nameField);
    typed.value = '';
    typed.focus();
    question.said.textContent = 'Nothing deleted: its balance changed while this question was open. ' +
                                'Read what it holds now and type its name to delete it.';
  }
}
const walletPath = '/api/wallets/' + encodeURIComponent(currentWalletId);
fetchAndRender(walletPath, 'wallet-info', renderWalletInfo);
fetchAndRender(walletPath + '/transactions', 'wallet-txs', renderHistory);
fetchAndRender(walletPath + '/tokens', 'wallet-tokens', renderTokens);
)js";

}  // namespace

// Builds the page body: the markup, then one script element. That element first declares the
// values kScript needs from the server, the wallet id and LOST_SEND_NOT_KNOWN, and then holds
// kScript. The keys of LOST_SEND_NOT_KNOWN must equal the `what` fields of MONEY_FORMS
// ('transfer', 'token transfer', 'swap'), because sendRequest indexes it by form.what. Without a
// matching key, not_known is undefined and a lost form's later "not known" line falls back to its
// own error text. The id is passed through script_string and is not checked here, so any string
// gives a page.
std::string wallet_detail_body(std::string_view id) {
  // The markup comes before the script, so the script's top-level byId calls, such as the swap
  // select and money button wiring, find their elements when it runs.
  std::string out(kMarkup);
  // currentWalletId must be declared ahead of kScript, because the script's walletPath and
  // walletId() read it. walletId() prefers the full id from the wallet reply once renderWalletInfo
  // has set it.
  out += "<script>\nconst currentWalletId = " + script_string(id) + ";";
  // Said of a send whose answer was lost once the daemon lists none under its command.
  out += "\nconst LOST_SEND_NOT_KNOWN = {";
  // Each entry ends with ", ", which leaves a trailing comma before the closing brace; a
  // JavaScript object literal accepts that.
  for (std::string_view what : {"transfer", "token transfer", "swap"})
    out += script_string(what) + ": " + script_string(vorn_core::lost_send_not_known_text(what)) + ", ";
  // The object is complete before kScript starts, and sendRequest reads it only when a send's own
  // call fails.
  out += "};";
  // kScript starts with a newline, so its first declaration begins on a line of its own after the
  // closing "};".
  out += kScript;
  // Closes the one script element that holds both the declarations and kScript.
  out += "</script>";
  return out;
}

// Wraps the body in the shared page shell with the title "Wallet Details" and "/wallets". That is
// the same path the script sends the browser to after a deletion.
std::string page_wallet_detail(std::string_view id) { return page("Wallet Details", "/wallets", wallet_detail_body(id)); }

}  // namespace vorn_web::pages

// Pairing, agent, log and settings pages.
#include "web/pages_bodies.hpp"
#include "web/pages_shell.hpp"

#include <string>

#include "proto/mcp_request.hpp"

namespace vorn_web::pages {

// Markup and script of the DApps page, returned from a raw string literal so the view stays valid
// for the program's lifetime.
std::string_view dapps_body() {
  // The script keeps at most one pending pairing. linkTopic takes the text after "wc:" up to the
  // first '@' or '?', so "wc:ab12@2?relay-protocol=irn" gives "ab12". A PairingSubscribed event
  // whose uri_topic equals that label supplies the topic, and later events may match either value.
  // wcConnect keeps its own object in mine. If an event has already settled the line, the POST's
  // answer changes only the input. A failed answer clears pairing only when no newer click has
  // replaced it, and the input is emptied only on success.
  return R"html(<div class="card"><h2>Connect to DApp</h2>
<div class="form-group"><label class="form-label" for="wc-uri">WalletConnect URI</label><input class="form-input" id="wc-uri" placeholder="wc:..." autocomplete="off"></div>
<button class="btn btn-primary" onclick="wcConnect()">Connect</button>
<div class="result" id="wc-result"></div>
</div>
<div class="card" style="margin-top: 1rem"><h2>Session Proposals</h2><div id="wc-proposals"><div class="loading">Loading...</div></div></div>
<div class="card" style="margin-top: 1rem"><h2>Connected DApps</h2><div id="wc-sessions"><div class="loading">Loading...</div></div></div>
<div class="card" style="margin-top: 1rem"><h2>Refused DApp Requests</h2>
<div class="text-dim" style="margin-bottom: 0.5rem">This wallet signs nothing for DApps: each signing request a connected DApp sends is refused at once and listed here.</div>
<div id="wc-refused"></div></div>
<script>
// The pairing this page started, followed by the link's topic from the
// moment of the click: the daemon's events about it may come before or after
// the answer to the request, and whichever comes first the line ends on what
// happened (the proposal arrived, or why the pairing failed).
let pairing = null;
function linkTopic(uri) { return uri.startsWith('wc:') ? uri.slice(3).split(/[@?]/)[0] : ''; }
function pairingLine(node) { if (pairing) pairing.settled = true; setResult('wc-result', node); }
function onWcEvent(data) {
  if (!pairing) return;
  const ours = (t) => t !== undefined && t !== '' && (t === pairing.label || t === pairing.topic);
  if (data.kind === 'PairingSubscribed' && data.uri_topic === pairing.label) pairing.topic = data.topic;
  else if (data.kind === 'PairingFailed' && ours(data.topic)) {
    pairingLine(colored('Pairing failed: ' + (data.error || 'unknown error'), 'text-red'));
    pairing = null;
  } else if (data.kind === 'SessionProposed' && ours(data.pairing_topic)) {
    pairingLine(colored('Session proposal from ' + (data.peer_name || 'the DApp') + ': decide below or on the Requests page.', 'text-green'));
    pairing = null;
  }
}
// The link is checked by the daemon before anything is queued; success is
// said only once the DApp's proposal arrives, a failure with its reason.
async function wcConnect() {
  const uri = byId('wc-uri').value.trim();
  if (!uri) { showToast('Enter WalletConnect URI', 'error'); return; }
  const mine = {label: linkTopic(uri), topic: null, settled: false};
  pairing = mine;
  setResult('wc-result', loadingLine('Connecting...'));
  let env;
  try { env = await postJson('/api/wc/connect', {uri: uri}); } catch (e) { env = {ok: false, error: 'Connection error'}; }
  byId('wc-uri').setAttribute('aria-invalid', env.ok === true ? 'false' : 'true');
  if (env.ok === true) byId('wc-uri').value = '';
  if (mine.settled) return;
  if (env.ok === true) {
    setResult('wc-result', colored('Pairing initiated: waiting for the DApp’s session proposal. It will appear below and on the Requests page.', 'text-yellow'));
  } else {
    if (pairing === mine) pairing = null;
    setResult('wc-result', colored('Not paired: ' + String(env.error !== undefined ? env.error : 'unknown error').replace(/^Daemon error: /, ''), 'text-red'));
  }
}
refreshWc();
renderRefused();
</script>)html";
}

namespace {

// Body of the Agents page, with its own style, markup and script; it holds the @TOOL_COUNT@ marker
// once, and agents_body replaces it. In the script, preset picks the permissions sent by Create
// SLK. Choosing another preset or duration re-enables the button that a created key leaves
// disabled. The "No expiry" value 0 is sent as 315360000 seconds (3650 days), and an unparsable
// value falls back to 3600. The key list shows only keys whose status reads active, and names an
// unnamed key by the first eight characters of its id.
constexpr std::string_view kAgentsBody = R"html(<style>
.agent-tabs { display: flex; gap: 1rem; border-bottom: 2px solid var(--ctp-surface0); margin: 1rem 0; }
.agent-tab { font-weight: bold; padding: 0.375rem 0; cursor: pointer; background: none; border: none; color: var(--ctp-subtext0); }
.agent-tab.active { color: var(--ctp-blue); border-bottom: 2px solid var(--ctp-blue); }
.agent-panel, .sub-panel { display: none; }
.agent-panel.active, .sub-panel.active { display: block; }
.sub-tabs { display: flex; gap: 0.375rem; margin-bottom: 0.75rem; }
.sub-tab { background: var(--ctp-surface0); border: none; border-radius: 4px; padding: 2px 10px; cursor: pointer; font-size: 0.75rem; }
.sub-tab.active { background: var(--ctp-blue); color: var(--ctp-crust); }
.step { display: flex; gap: 0.5rem; align-items: flex-start; margin: 0.5rem 0; }
.step-num { width: 24px; height: 24px; min-width: 24px; border-radius: 50%; background: var(--ctp-blue); color: var(--ctp-crust);
  display: flex; align-items: center; justify-content: center; font-weight: bold; }
.step-text { color: var(--ctp-subtext1); }
.preset-grid { display: grid; grid-template-columns: 1fr 1fr 1fr; gap: 0.5rem; margin: 0.75rem 0; }
.preset { background: var(--ctp-surface0); border: 1px solid transparent; border-radius: 6px; padding: 0.5rem; cursor: pointer; }
.preset.selected { border-color: var(--ctp-green); background: var(--ctp-surface1); }
.preset-name { font-weight: 600; }
.preset-desc { font-size: 0.6875rem; color: var(--ctp-subtext1); }
code.box { display: block; background: var(--ctp-crust); padding: 0.375rem; border-radius: 4px; word-break: break-all; margin: 0.25rem 0; }
</style>
<div class="card"><div style="display: flex; justify-content: space-between"><h2>Relay</h2>
<button class="btn hidden" id="relay-toggle-btn" onclick="toggleRelay()">Enable</button></div>
<div id="relay-status"><div class="loading">Loading...</div></div></div>
<div class="agent-tabs" role="tablist" aria-label="Agent">
<button class="agent-tab active" data-name="claude" role="tab" id="agent-tab-claude" aria-controls="tab-claude" aria-selected="true" onclick="switchTab('claude')">Claude</button>
<button class="agent-tab" data-name="other" role="tab" id="agent-tab-other" aria-controls="tab-other" aria-selected="false" tabindex="-1" onclick="switchTab('other')">Other</button>
</div>
<div class="agent-panel active" id="tab-claude" role="tabpanel" aria-labelledby="agent-tab-claude">
<div class="sub-tabs" role="tablist" aria-label="Claude">
<button class="sub-tab active" data-name="web" role="tab" id="sub-tab-web" aria-controls="sub-web" aria-selected="true" onclick="switchSub('web')">Web</button>
<button class="sub-tab" data-name="code" role="tab" id="sub-tab-code" aria-controls="sub-code" aria-selected="false" tabindex="-1" onclick="switchSub('code')">Code</button>
<button class="sub-tab" data-name="work" role="tab" id="sub-tab-work" aria-controls="sub-work" aria-selected="false" tabindex="-1" onclick="switchSub('work')">Work</button>
</div>
<div class="sub-panel active" id="sub-web" role="tabpanel" aria-labelledby="sub-tab-web"><div class="card"><h2>Claude Web (claude.ai)</h2>
<div class="step"><span class="step-num">1</span><span class="step-text">Enable the relay above if it is not active.</span></div>
<div class="step"><span class="step-num">2</span><span class="step-text">Open claude.ai, then Settings, Connectors, Add custom connector.</span></div>
<div class="step"><span class="step-num">3</span><span class="step-text">Enter the MCP server URL: <code class="box mcp-url"></code><button class="btn copy-mcp">Copy</button></span></div>
<div class="step"><span class="step-num">4</span><span class="step-text">An authorization page opens: enter the relay code shown in the Relay card and confirm.</span></div>
<div class="step"><span class="step-num">5</span><span class="step-text">Done: Claude now has the VORN wallet tools. Its operations use the active SLK's permissions or are queued for your approval.</span></div>
<div class="text-dim">Custom connectors are available on Claude plans that support them (Pro, Max, Team, Enterprise).</div>
</div></div>
<div class="sub-panel" id="sub-code" role="tabpanel" aria-labelledby="sub-tab-code"><div class="card"><h2>Claude Code (local MCP)</h2>
<div class="text-dim">Claude Code connects directly via local MCP — no relay needed.</div>
<div class="step"><span class="step-num">1</span><span class="step-text">Add to the MCP configuration (~/.claude/mcp.json or project settings):
<pre class="box" id="mcp-config" style="background: var(--ctp-crust); padding: 0.375rem"></pre><button class="btn" id="copy-config">Copy config</button></span></div>
<div class="step"><span class="step-num">2</span><span class="step-text">Make sure the VORN daemon is running (vorn daemon).</span></div>
<div class="step"><span class="step-num">3</span><span class="step-text">The tools are discovered automatically; create an SLK below for autonomous operation.</span></div>
<div class="text-dim" style="margin-top: 0.5rem">Clients that speak MCP over HTTP instead: start the bridge with
<code class="box">vorn link --mode http --bind 127.0.0.1:8000</code> and connect them to <code class="box">http://127.0.0.1:8000/mcp</code></div>
</div></div>
<div class="sub-panel" id="sub-work" role="tabpanel" aria-labelledby="sub-tab-work"><div class="card"><h2>Claude Work / Cowork</h2>
<div class="text-dim">Same as Claude Web — uses remote MCP connectors.</div>
<div class="step"><span class="step-num">1</span><span class="step-text">In the organisation settings open Connectors, Add custom connector.</span></div>
<div class="step"><span class="step-num">2</span><span class="step-text">Enter the MCP server URL: <code class="box mcp-url"></code><button class="btn copy-mcp">Copy</button></span></div>
<div class="step"><span class="step-num">3</span><span class="step-text">Each team member authenticates individually with their own relay code.</span></div>
</div></div>
</div>
<div class="agent-panel" id="tab-other" role="tabpanel" aria-labelledby="agent-tab-other"><div class="card"><h2>Other MCP Clients</h2>
<div class="text-dim">Any MCP-compatible client can connect to VORN via the relay.</div>
<div class="step"><span class="step-num">1</span><span class="step-text">Enable the relay and note the relay code.</span></div>
<div class="step"><span class="step-num">2</span><span class="step-text">Configure the client with the server URL <code class="box mcp-url"></code><button class="btn copy-mcp">Copy</button>
transport Streamable HTTP (POST), authorization OAuth 2.0 (discovered through /.well-known/oauth-authorization-server).</span></div>
<div class="step"><span class="step-num">3</span><span class="step-text">Authorize with the relay code when prompted. The server exposes @TOOL_COUNT@ wallet tools.</span></div>
<div class="text-dim">Test the connection with the MCP Inspector: <code>npx @modelcontextprotocol/inspector</code></div>
</div></div>
<div class="card" style="margin-top: 1rem"><h2>Agent SLK</h2>
<div class="text-dim">Create a Short Lived Key to control what the agent can do. Without an active SLK, requests are queued for your manual approval.</div>
<div class="preset-grid">
<div class="preset" id="preset-ro" onclick="selectPreset('ro')"><div class="preset-name">Read Only</div><div class="preset-desc">Balance, receive address</div></div>
<div class="preset selected" id="preset-rw" onclick="selectPreset('rw')"><div class="preset-name">Read + Send</div><div class="preset-desc">Balance, receive, send SOL &amp; tokens</div></div>
<div class="preset" id="preset-full" onclick="selectPreset('full')"><div class="preset-name">Full Access</div><div class="preset-desc">All operations including swap</div></div>
</div>
<div class="btn-group"><select class="form-input" id="slk-dur" aria-label="Duration" style="width: auto">
<option value="600">10 min</option><option value="1800">30 min</option><option value="3600" selected>1 hour</option><option value="10800">3 hours</option>
<option value="21600">6 hours</option><option value="86400">1 day</option><option value="604800">1 week</option><option value="0">No expiry</option></select>
<button class="btn btn-primary" id="quick-slk-btn" onclick="quickSlk()">Create SLK</button><a class="btn" href="/keys/create">Custom SLK</a></div>
<div class="result" id="quick-slk-result" role="status"></div>
<div id="slk-list" style="margin-top: 0.75rem"><div class="loading">Loading...</div></div>
</div>
<script>
const MCP_URL = 'https://relay.vorn.dev/mcp';
const MCP_CONFIG = {mcpServers: {vorn: {command: 'vorn', args: ['link']}}};
const PRESETS = {
  ro: {name: 'Read Only Agent', send: false, swap: false},
  rw: {name: 'Read+Send Agent', send: true, swap: false},
  full: {name: 'Full Access Agent', send: true, swap: true}
};
let preset = 'rw';
let relayEnabled = false;
function copyPlain(text) { navigator.clipboard.writeText(text).then(() => showToast('Copied')); }
document.querySelectorAll('.mcp-url').forEach(e => { e.textContent = MCP_URL; });
document.querySelectorAll('.copy-mcp').forEach(b => b.addEventListener('click', () => copyPlain(MCP_URL)));
byId('mcp-config').textContent = JSON.stringify(MCP_CONFIG, null, 2);
byId('copy-config').addEventListener('click', () => copyPlain(JSON.stringify(MCP_CONFIG)));
function markSelected(tab, on) { tab.classList.toggle('active', on); tab.setAttribute('aria-selected', on ? 'true' : 'false'); tab.tabIndex = on ? 0 : -1; }
function switchTab(name) {
  document.querySelectorAll('.agent-tab').forEach(t => markSelected(t, t.dataset.name === name));
  document.querySelectorAll('.agent-panel').forEach(p => p.classList.toggle('active', p.id === 'tab-' + name));
}
function switchSub(name) {
  document.querySelectorAll('.sub-tab').forEach(t => markSelected(t, t.dataset.name === name));
  document.querySelectorAll('.sub-panel').forEach(p => p.classList.toggle('active', p.id === 'sub-' + name));
}
function selectPreset(name) {
  preset = name;
  for (const n of ['ro', 'rw', 'full']) byId('preset-' + n).classList.toggle('selected', n === name);
  rearmQuickSlk();
}
async function getJson(url) { try { return await (await fetch(url)).json(); } catch (e) { return {ok: false}; } }
async function loadRelay() {
  const env = await getJson('/api/relay/status');
  const box = byId('relay-status'), button = byId('relay-toggle-btn');
  if (env.ok !== true) { fill(box, colored('Failed to get relay status', 'text-red')); return; }
  const d = env.data || {};
  relayEnabled = d.enabled === true;
  button.classList.remove('hidden');
  if (relayEnabled) {
    const code = d.relay_code ? d.relay_code : 'N/A';
    fill(box, el('div', null, el('span', {style: 'display: inline-block; width: 8px; height: 8px; border-radius: 50%; background: var(--ctp-green)'}),
                 ' ', el('span', {class: 'text-green', style: 'font-weight: 600'}, 'Connected')),
         el('div', {class: 'btn-group', style: 'align-items: center'}, 'Relay Code:',
            el('code', {style: 'font-size: 1rem; font-weight: 600'}, code), el('button', {class: 'btn', onclick: () => copyPlain(code)}, 'Copy')));
    button.textContent = 'Disable Relay';
    button.className = 'btn';
  } else {
    fill(box, el('div', null, el('span', {style: 'display: inline-block; width: 8px; height: 8px; border-radius: 50%; background: var(--ctp-overlay0)'}),
                 ' ', el('span', {style: 'color: var(--ctp-subtext0)'}, 'Not enabled')));
    button.textContent = 'Enable Relay';
    button.className = 'btn btn-primary';
  }
}
async function toggleRelay() {
  const button = byId('relay-toggle-btn');
  button.disabled = true;
  button.textContent = 'Working...';
  await apiPost(relayEnabled ? '/api/relay/disable' : '/api/relay/enable', {});
  await loadRelay();
  button.disabled = false;
}
const PERM_WORDS = [['can_balance', 'balance'], ['can_receive', 'receive'], ['can_send', 'send'], ['can_send_tokens', 'tokens'],
                    ['can_swap', 'swap'], ['can_sign', 'sign']];
async function loadAgentKeys() {
  const env = await getJson('/api/slks');
  const box = byId('slk-list');
  if (env.ok !== true || !isList(env.data)) { fill(box, el('div', {style: 'color: var(--ctp-subtext1)'}, 'No active SLKs. Create one above.')); return; }
  const rows = env.data.filter(k => String(k.status).toLowerCase() === 'active').map(k => el('tr', null,
    el('td', null, k.name ? k.name : String(k.id).slice(0, 8)),
    el('td', {style: 'color: var(--ctp-subtext0); font-size: 0.75rem'}, PERM_WORDS.filter(([f]) => k.permissions && k.permissions[f]).map(([, w]) => w).join(', ')),
    el('td', null, k.valid_until ? timeFmt(k.valid_until) : 'never')));
  fill(box, el('table', {style: 'width: 100%'}, el('tr', null, el('th', null, 'Name'), el('th', null, 'Permissions'), el('th', null, 'Expires')), ...rows));
}
// One click, one key: the button is held while the key is made; the token
// is shown once, with what the key may do, and leaves with the page.
// One gesture, one key: the button is held from the click until the token is
// shown and stays held after; another key takes a new choice (a preset, a
// duration, or "Create another key"), never a click queued meanwhile.
async function quickSlk() {
  const button = byId('quick-slk-btn');
  if (button.disabled) return;
  button.disabled = true;
  let made = false;
  try { made = await makeQuickSlk(); } finally { if (!made) button.disabled = false; }
  loadAgentKeys();
}
function rearmQuickSlk() { byId('quick-slk-btn').disabled = false; }
function anotherQuickSlk() { fill(byId('quick-slk-result')); rearmQuickSlk(); byId('quick-slk-btn').focus(); }
byId('slk-dur').addEventListener('change', rearmQuickSlk);
async function makeQuickSlk() {
  const wallets = await getJson('/api/wallets');
  if (wallets.ok !== true || !isList(wallets.data)) { showToast('Create a wallet first', 'error'); return false; }
  const select = byId('slk-dur');
  const value = select.value;
  let duration = value === '0' ? 315360000 : parseInt(value, 10);
  if (!Number.isFinite(duration)) duration = 3600;
  const p = PRESETS[preset];
  const body = {name: p.name, wallet_ids: [], all_wallets: true, duration_secs: duration,
    can_balance: true, can_receive: true, can_send: p.send, can_send_tokens: p.send, can_swap: p.swap, can_sign: false,
    max_amount_per_tx: null, total_amount: null, allowed_tokens: null, denied_tokens: null, token_constraints: null, max_slippage_bps: null};
  setResult('quick-slk-result', loadingLine('Creating...'));
  const data = await apiPost('/api/slks/create', body);
  if (!data || !data.token) { fill(byId('quick-slk-result')); return false; }
  showToast('SLK created');
  const grants = ['balance', 'receive'].concat(p.send ? ['send SOL', 'send tokens'] : [], p.swap ? ['swap'] : []);
  const lasting = value === '0' ? 'no expiry' : select.options[select.selectedIndex].textContent;
  fill(byId('quick-slk-result'),
       colored('Created! Key ' + clean(data.name || body.name) + ': ' + grants.join(', ') + ' on all wallets, for ' + lasting +
               '; SOL per transaction no limit, total no limit. Token:', 'text-green'),
       el('div', {class: 'text-dim'}, 'Copy the token now: it is shown only this once.'),
       el('code', {class: 'box quick-slk-token', 'data-secret': ''}, data.token),
       el('button', {class: 'btn', id: 'quick-slk-another', onclick: anotherQuickSlk}, 'Create another key'));
  return true;
}
loadRelay();
loadAgentKeys();
</script>)html";

}  // namespace

// Built on the first call only: a function-local static is initialised exactly once, even with
// concurrent callers, and the returned view points into it for the rest of the program.
std::string_view agents_body() {
  // One tool per agent request kind: the count follows the protocol.
  static const std::string body = [] {
    std::string out(kAgentsBody);
    constexpr std::string_view marker = "@TOOL_COUNT@";
    // The marker must be present, because find returning npos would make replace throw
    // std::out_of_range. Only the first occurrence is replaced. For example, if mcp_request_tags()
    // holds 12 entries, the Other tab reads "exposes 12 wallet tools".
    out.replace(out.find(marker), marker.size(), std::to_string(zere_zover::mcp_request_tags().size()));
    return out;
  }();
  return body;
}

// Logs page: filter controls, a detail dialog, and a script that fetches entries and filters them
// in the browser.
std::string_view logs_body() {
  // Changes to level, limit or order refetch through loadLogs, which also runs every 10000 ms.
  // Typing in the search box only refilters the entries already held in currentLogs, matching the
  // lower-cased search text against level, category, action and message joined by spaces. An entry
  // without a level counts as info, and one without a message shows its whole JSON. Only level and
  // limit reach the server; the order is applied here by reversing a copy. The detail view carries
  // newlines through clean as U+2028 and restores them afterwards, and closes on Escape or a
  // backdrop click.
  return R"html(<div class="btn-group" style="margin-bottom: 1rem">
<input class="form-input" id="log-search" placeholder="Search logs..." aria-label="Search logs" style="width: 200px; max-width: 100%">
<select class="form-input" id="log-level" aria-label="Level" style="width: auto"><option value="">All levels</option><option value="error">Error</option>
<option value="warn">Warn</option><option value="info" selected>Info</option><option value="debug">Debug</option></select>
<select class="form-input" id="log-limit" aria-label="Number of entries" style="width: auto"><option value="50">50</option><option value="100">100</option><option value="200" selected>200</option><option value="500">500</option></select>
<select class="form-input" id="log-order" aria-label="Order" style="width: auto"><option value="desc">Newest first</option><option value="asc">Oldest first</option></select>
<button class="btn" onclick="loadLogs()">Refresh</button>
</div>
<div id="log-detail-popup" class="hidden" style="position: fixed; inset: 0; background: rgba(0,0,0,0.7); padding: 2rem; overflow: auto; z-index: 900">
<div class="card" role="dialog" aria-modal="true" aria-labelledby="log-detail-title" style="max-width: 800px; max-height: 90vh; overflow: auto; margin: 0 auto">
<div style="display: flex; justify-content: space-between"><h2 id="log-detail-title">Log Detail</h2><button class="btn" id="log-detail-close" onclick="closeLogDetail()">Close</button></div>
<pre id="log-detail-content" style="white-space: pre-wrap; word-break: break-all"></pre>
</div></div>
<div class="text-dim" id="logs-source" style="margin-bottom: 0.5rem">Entries come from the activity log, the file vorn.log beside the database.
The terminal interface writes it as you use it; this web interface and the daemon write none.</div>
<div class="card"><div id="logs-list"><div class="loading">Loading logs...</div></div></div>
<script>
let currentLogs = [];
const LEVEL_COLOURS = {error: 'var(--ctp-red)', warn: 'var(--ctp-yellow)', debug: 'var(--ctp-overlay1)'};
function showLogs() {
  const container = byId('logs-list');
  const search = byId('log-search').value.toLowerCase();
  const shown = [];
  currentLogs.forEach((e, i) => {
    const entry = e && typeof e === 'object' ? e : {};
    const level = entry.level ? String(entry.level).toLowerCase() : 'info';
    const category = entry.category || '', action = entry.action || '';
    const message = entry.message !== undefined ? String(entry.message) : JSON.stringify(e);
    if (search && !(level + ' ' + category + ' ' + action + ' ' + message).toLowerCase().includes(search)) return;
    shown.push(el('div', {class: 'list-item', style: 'font-size: 0.75rem; cursor: pointer', onclick: () => openLogDetail(i)},
      el('div', {style: 'white-space: nowrap; overflow: hidden; text-overflow: ellipsis'},
         el('span', {style: 'display: inline-block; width: 40px; font-weight: 600; color: ' + (LEVEL_COLOURS[level] || 'var(--ctp-text)')}, level.toUpperCase()),
         ' ', el('span', {style: 'color: var(--ctp-mauve)'}, '[' + category + ']'), ' ', el('span', {style: 'color: var(--ctp-peach)'}, action), ' ', message),
      el('div', {class: 'text-dim'}, entry.timestamp ? new Date(entry.timestamp).toLocaleTimeString() : '')));
  });
  if (shown.length) fill(container, ...shown); else fill(container, emptyLine('No matching logs'));
}
function loadLogs() {
  const level = byId('log-level').value;
  let url = '/api/logs?limit=' + byId('log-limit').value;
  if (level) url += '&level=' + level;
  fetchAndRender(url, 'logs-list', (c, d) => {
    if (!isList(d)) {
      currentLogs = [];
      fill(c, emptyLine('No entries in the activity log yet: nothing has been written to vorn.log. ' +
                        'The terminal interface writes one as you use it.'));
      return;
    }
    // The daemon answers newest first; the order is kept, or reversed for "Oldest first".
    currentLogs = byId('log-order').value === 'desc' ? d.slice() : d.slice().reverse();
    showLogs();
  });
}
function openLogDetail(i) {
  byId('log-detail-content').textContent = clean(JSON.stringify(currentLogs[i], null, 2).replace(/\n/g, '\u2028')).replace(/\u2028/g, '\n');
  byId('log-detail-popup').classList.remove('hidden');
  byId('log-detail-close').focus();
}
function closeLogDetail() { byId('log-detail-popup').classList.add('hidden'); }
byId('log-detail-popup').addEventListener('keydown', (ev) => { if (ev.key === 'Escape') closeLogDetail(); });
byId('log-detail-popup').addEventListener('click', (ev) => { if (ev.target === byId('log-detail-popup')) closeLogDetail(); });
byId('log-search').addEventListener('input', () => { if (currentLogs.length) showLogs(); });
for (const id of ['log-level', 'log-limit', 'log-order']) byId(id).addEventListener('change', loadLogs);
loadLogs();
setInterval(loadLogs, 10000);
</script>)html";
}

// Settings page with appearance, logging, RPC endpoint and daemon cards, each filled by its own
// request when the script runs.
std::string_view settings_body() {
  // shownSettings records each control's value the first time its card is drawn. A save sends only
  // the controls whose value now differs, laid over settings fetched fresh from /api/settings, so
  // values changed in another tab stay; on success those values become the new baseline.
  // saveSettings does nothing until the appearance card has set currentSettings. An empty or zero
  // entry count reads as 10000, an unparsable size as 0, and a blank RPC URL as null. RPC URLs are
  // checked with rpcUrlProblem before any fetch, and any one problem stops the whole save.
  return R"html(<div class="grid">
<div class="card"><h2>Appearance</h2><div id="settings-appearance"><div class="loading">Loading...</div></div></div>
<div class="card"><h2>Logging (terminal interface)</h2>
<div class="text-dim" style="margin-bottom: 0.5rem">These govern the activity log that the terminal interface keeps and writes; the web pages do not use them.</div>
<div id="settings-logging"><div class="loading">Loading...</div></div></div>
</div>
<div class="card" style="margin-top: 1rem"><h2>RPC Endpoints</h2><div id="settings-rpc"><div class="loading">Loading...</div></div></div>
<div class="card" style="margin-top: 1rem"><h2>Daemon</h2><div id="daemon-info"><div class="loading">Loading...</div></div></div>
<script>
let currentSettings = null;
function select(id, options, chosen) {
  const s = el('select', {class: 'form-input', id: id});
  for (const [value, label] of options) {
    const o = el('option', {value: value}, label);
    if (value === chosen) o.selected = true;
    s.appendChild(o);
  }
  return s;
}
function checkbox(id, label, checked) {
  const box = el('input', {type: 'checkbox', id: id});
  box.checked = checked === true;
  return el('label', {style: 'display: block'}, box, ' ', label);
}
function group(label, control) { return el('div', {class: 'form-group'}, el('label', {class: 'form-label', for: control.id}, label), control); }
function numberInput(id, value) { const i = el('input', {class: 'form-input', type: 'number', id: id}); i.value = value; return i; }
function wholeNumber(id, fallback) { const n = parseInt(byId(id).value, 10); return Number.isFinite(n) ? n : fallback; }
// Each control, the setting it shows and its value as the page reads it.
const SETTING_CONTROLS = [
  ['set-theme', 'theme', () => byId('set-theme').value],
  ['set-hide-bal', 'hide_balance', () => byId('set-hide-bal').checked],
  ['set-anim', 'show_dashboard_animation', () => byId('set-anim').checked],
  ['set-log-level', 'log_level', () => byId('set-log-level').value],
  ['set-log-file', 'log_to_file', () => byId('set-log-file').checked],
  ['set-log-max', 'log_max_size_mb', () => wholeNumber('set-log-max', 0)],
  ['set-log-entries', 'max_log_entries', () => wholeNumber('set-log-entries', 10000) || 10000],
  ['set-devnet-rpc', 'devnet_rpc_url', () => trimmedOrNull('set-devnet-rpc')],
  ['set-testnet-rpc', 'testnet_rpc_url', () => trimmedOrNull('set-testnet-rpc')],
  ['set-mainnet-rpc', 'mainnet_rpc_url', () => trimmedOrNull('set-mainnet-rpc')]];
function trimmedOrNull(id) { const v = byId(id).value.trim(); return v === '' ? null : v; }
// What each control showed when this page drew it, or last saved.
const shownSettings = new Map();
function rememberShown() {
  for (const [id, , read] of SETTING_CONTROLS) if (byId(id) && !shownSettings.has(id)) shownSettings.set(id, read());
}
// The settings as the daemon holds them now, with only what the human changed
// on this page over them: a change made in another tab since stays.
async function changedOverCurrent(keys) {
  let env;
  try { env = await (await fetch('/api/settings')).json(); } catch (e) { env = {ok: false, error: 'Connection error'}; }
  if (env.ok !== true || !env.data) { showToast('Not saved: ' + (env.error !== undefined ? env.error : 'the settings could not be read'), 'error'); return null; }
  const s = Object.assign({}, env.data), changed = [];
  for (const key of ['theme', 'log_level']) if (typeof s[key] === 'string') s[key] = s[key].toLowerCase();
  for (const [id, key, read] of SETTING_CONTROLS) {
    if (!keys.includes(key) || !byId(id)) continue;
    const value = read();
    if (value !== shownSettings.get(id)) { s[key] = value; changed.push([id, value]); }
  }
  return {settings: s, changed: changed};
}
async function saveSettings() {
  if (!currentSettings) return;
  const next = await changedOverCurrent(['theme', 'hide_balance', 'show_dashboard_animation', 'log_level', 'log_to_file', 'log_max_size_mb', 'max_log_entries']);
  if (!next) return;
  const s = next.settings;
  delete s.default_cluster;  // shown by the daemon, not a setting this page saves
  // The daemon takes only these over what it holds when it stores them: a
  // change saved from another tab meanwhile stays.
  const changed = next.changed.map(([id]) => SETTING_CONTROLS.find(([control]) => control === id)[1]);
  if (await apiPost('/api/settings/update', {settings_json: JSON.stringify(s), changed: changed})) {
    for (const [id, value] of next.changed) shownSettings.set(id, value);
    setResult('settings-save-status', colored('Saved', 'text-green'));
    setTimeout(() => { const e = byId('settings-save-status'); if (e) fill(e); }, 2000);
  }
}
async function saveRpc() {
  const problems = [['set-devnet-rpc', 'Devnet RPC URL'], ['set-testnet-rpc', 'Testnet RPC URL'], ['set-mainnet-rpc', 'Mainnet RPC URL']]
    .map(([id, label]) => { const p = rpcUrlProblem(label, byId(id).value.trim()); byId(id).setAttribute('aria-invalid', p ? 'true' : 'false'); return p; })
    .filter(p => p);
  if (problems.length) { setResult('rpc-save-status', el('div', {class: 'text-red'}, ...problems.map(p => el('div', null, p + ' Nothing was saved.')))); return; }
  const next = await changedOverCurrent(['devnet_rpc_url', 'testnet_rpc_url', 'mainnet_rpc_url']);
  if (!next) return;
  const s = next.settings, value = (key) => s[key] === undefined || s[key] === '' ? null : s[key];
  if (await apiPost('/api/settings/rpc', {devnet_rpc_url: value('devnet_rpc_url'), testnet_rpc_url: value('testnet_rpc_url'),
                                          mainnet_rpc_url: value('mainnet_rpc_url')})) {
    for (const [id, v] of next.changed) shownSettings.set(id, v);
    setResult('rpc-save-status', colored('Saved', 'text-green'));
    setTimeout(() => { const e = byId('rpc-save-status'); if (e) fill(e); }, 2000);
  }
}
fetchAndRender('/api/settings', 'settings-appearance', (c, d) => {
  currentSettings = d || {};
  fill(c, group('Theme (terminal interface only)', select('set-theme', [['mocha', 'Mocha'], ['latte', 'Latte'], ['macchiato', 'Macchiato'], ['frappe', 'Frappe']],
                                 String(currentSettings.theme || '').toLowerCase())),
       el('div', {class: 'text-dim', style: 'font-size: 0.6875rem; margin-bottom: 0.5rem'}, 'The web pages keep their own dark colours.'),
       checkbox('set-hide-bal', 'Hide Balances (every page and the terminal interface)', currentSettings.hide_balance),
       checkbox('set-anim', 'Dashboard Animation (web and terminal dashboards)', currentSettings.show_dashboard_animation),
       el('div', {class: 'result', id: 'settings-save-status'}));
  rememberShown();
  for (const id of ['set-theme', 'set-hide-bal', 'set-anim']) byId(id).addEventListener('change', saveSettings);
});
fetchAndRender('/api/settings', 'settings-logging', (c, d) => {
  d = d || {};
  fill(c, group('Log Level', select('set-log-level', [['debug', 'Debug'], ['info', 'Info'], ['warn', 'Warn'], ['error', 'Error'], ['off', 'Off']],
                                     String(d.log_level || '').toLowerCase())),
       checkbox('set-log-file', 'File Logging', d.log_to_file),
       group('Max Log Size (MB, 0 = no rotation)', numberInput('set-log-max', d.log_max_size_mb || 0)),
       group('Max In-Memory Entries', numberInput('set-log-entries', d.max_log_entries || 10000)));
  rememberShown();
  for (const id of ['set-log-level', 'set-log-file', 'set-log-max', 'set-log-entries']) byId(id).addEventListener('change', saveSettings);
});
fetchAndRender('/api/settings', 'settings-rpc', (c, d) => {
  d = d || {};
  const input = (id, value, placeholder) => { const i = el('input', {class: 'form-input', id: id, placeholder: placeholder}); i.value = value || ''; return i; };
  fill(c, group('Devnet RPC URL (empty = default)', input('set-devnet-rpc', d.devnet_rpc_url, 'https://api.devnet.solana.com')),
       group('Testnet RPC URL', input('set-testnet-rpc', d.testnet_rpc_url, 'https://api.testnet.solana.com')),
       group('Mainnet RPC URL', input('set-mainnet-rpc', d.mainnet_rpc_url, 'https://api.mainnet-beta.solana.com')),
       el('div', {class: 'result', id: 'rpc-save-status'}));
  rememberShown();
  for (const id of ['set-devnet-rpc', 'set-testnet-rpc', 'set-mainnet-rpc']) byId(id).addEventListener('change', saveRpc);
});
fetchAndRender('/api/status', 'daemon-info', renderDaemonStatus);
</script>)html";
}

}  // namespace vorn_web::pages

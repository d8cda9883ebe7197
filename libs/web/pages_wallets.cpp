// Dashboard and wallet pages.
#include "web/pages_bodies.hpp"
#include "web/pages_shell.hpp"

namespace vorn_web::pages {

// Returns a view of a raw string literal, which has static storage, so the view stays valid. The
// cards are filled by fetchAndRender and watchRequests. The background is hidden only when
// /api/settings answers ok true without a truthy show_dashboard_animation, so a failed or refused
// settings call leaves it running. The V is drawn in the top H = h - 140 pixels, or 0.6h when that
// is under 100. This leaves the bottom 140 for the banner, whose font is min(14, w/40) pixels,
// e.g. 10 at w = 400, with rows b + 2 apart and three centred lines under its six rows.
std::string_view dashboard_body() {
  // Drops start scattered: a vertical drop (d 0 or 1) gets a random y and a horizontal one a
  // random x. There are floor(w*h/3000) of them, e.g. 240 for 1200x600, rebuilt on every resize.
  // DX/DY make d 0 fall, 1 rise, 2 go right and 3 go left. Glyph i trails the head by i*G pixels,
  // and a drop is replaced only after going len*G past the far edge, so its tail has gone. The V's
  // 2170 points are rotated, pushed 3 units back and projected by q = 1/z. Sorting by ascending q
  // draws nearer points last, and the ramp index floor(26q) turns q = 1/3 into '*'.
  return R"html(<div class="matrix-bg" id="matrix-bg"><canvas id="matrix-canvas"></canvas></div>
<div class="grid grid-2col" style="position: relative; z-index: 1">
<div class="card"><h2>Wallets</h2><div id="dash-wallets"><div class="loading">Loading...</div></div></div>
<div class="card"><h2>Keys (SLK)</h2><div id="dash-slks"><div class="loading">Loading...</div></div></div>
<div class="card"><h2>Pending Requests</h2><div id="dash-requests"><div class="loading">Loading...</div></div></div>
<div class="card"><h2>Daemon</h2><div id="dash-status"><div class="loading">Loading...</div></div></div>
</div>
<script>
fetch('/api/settings').then(r => r.json()).then(env => {
  if (env.ok === true && !(env.data && env.data.show_dashboard_animation)) byId('matrix-bg').style.display = 'none';
}).catch(() => {});
fetchAndRender('/api/wallets', 'dash-wallets', renderWalletList);
fetchAndRender('/api/slks', 'dash-slks', (c, d) => renderSlkList(c, d, false));
watchRequests('dash-requests', false, true);
fetchAndRender('/api/status', 'dash-status', renderDaemonStatus);
</script>
<script>
(function () {
  const canvas = byId('matrix-canvas');
  const ctx = canvas.getContext('2d');
  const G = 14, FONT = G + 'px JetBrains Mono, Fira Code, monospace';
  const ALPHABET = 'VORNvorn01';
  const BANNER = ['\u2588\u2588\u2557   \u2588\u2588\u2557 \u2588\u2588\u2588\u2588\u2588\u2588\u2557 \u2588\u2588\u2588\u2588\u2588\u2588\u2557 \u2588\u2588\u2588\u2557   \u2588\u2588\u2557',
    '\u2588\u2588\u2551   \u2588\u2588\u2551\u2588\u2588\u2554\u2550\u2550\u2550\u2588\u2588\u2557\u2588\u2588\u2554\u2550\u2550\u2588\u2588\u2557\u2588\u2588\u2588\u2588\u2557  \u2588\u2588\u2551',
    '\u2588\u2588\u2551   \u2588\u2588\u2551\u2588\u2588\u2551   \u2588\u2588\u2551\u2588\u2588\u2588\u2588\u2588\u2588\u2554\u255d\u2588\u2588\u2554\u2588\u2588\u2557 \u2588\u2588\u2551',
    '\u255a\u2588\u2588\u2557 \u2588\u2588\u2554\u255d\u2588\u2588\u2551   \u2588\u2588\u2551\u2588\u2588\u2554\u2550\u2550\u2588\u2588\u2557\u2588\u2588\u2551\u255a\u2588\u2588\u2557\u2588\u2588\u2551',
    ' \u255a\u2588\u2588\u2588\u2588\u2554\u255d \u255a\u2588\u2588\u2588\u2588\u2588\u2588\u2554\u255d\u2588\u2588\u2551  \u2588\u2588\u2551\u2588\u2588\u2551 \u255a\u2588\u2588\u2588\u2588\u2551',
    '  \u255a\u2550\u2550\u2550\u255d   \u255a\u2550\u2550\u2550\u2550\u2550\u255d \u255a\u2550\u255d  \u255a\u2550\u255d\u255a\u2550\u255d  \u255a\u2550\u2550\u2550\u255d'];
  const STROKES = [[[-0.8, 1.0], [0.0, -1.0]], [[0.0, -1.0], [0.8, 1.0]]];
  const RAMP = ['.', ',', '-', '~', ':', ';', '=', '!', '*', '#', '$', '@', 'V'];
  let w = 0, h = 0, drops = [], frame = 0;
  function newDrop() {
    const d = Math.floor(Math.random() * 4);
    const len = 4 + Math.floor(Math.random() * 12);
    const drop = {d: d, len: len, speed: 0.3 + Math.random() * 0.7, glyphs: []};
    for (let i = 0; i < len; i++) drop.glyphs.push(ALPHABET[Math.floor(Math.random() * ALPHABET.length)]);
    if (d === 0) { drop.x = Math.random() * w; drop.y = -(Math.random() * 0.5 * h); }
    else if (d === 1) { drop.x = Math.random() * w; drop.y = h + Math.random() * 0.5 * h; }
    else if (d === 2) { drop.x = -(Math.random() * 0.3 * w); drop.y = Math.random() * h; }
    else { drop.x = w + Math.random() * 0.3 * w; drop.y = Math.random() * h; }
    return drop;
  }
  function size() {
    w = canvas.width = canvas.parentElement.clientWidth;
    h = canvas.height = canvas.parentElement.clientHeight;
    drops = [];
    const n = Math.floor(w * h / 3000);
    for (let i = 0; i < n; i++) {
      const drop = newDrop();
      if (drop.d < 2) drop.y = Math.random() * h; else drop.x = Math.random() * w;
      drops.push(drop);
    }
  }
  const DX = [0, 0, 1, -1], DY = [1, -1, 0, 0];
  function draw() {
    frame++;
    ctx.fillStyle = '#1e1e2e';
    ctx.fillRect(0, 0, w, h);
    ctx.font = FONT;
    for (let k = 0; k < drops.length; k++) {
      const p = drops[k];
      for (let i = 0; i < p.glyphs.length; i++) {
        const x = p.x - DX[p.d] * i * G, y = p.y - DY[p.d] * i * G;
        if (x < -G || x > w + G || y < -G || y > h + G) continue;
        ctx.fillStyle = i === 0 ? '#a6e3a1' : '#313244';
        ctx.fillText(p.glyphs[i], x, y);
      }
      p.x += DX[p.d] * p.speed * G * 0.15;
      p.y += DY[p.d] * p.speed * G * 0.15;
      const past = p.len * G;
      if ((p.d === 0 && p.y > h + past) || (p.d === 1 && p.y < -past) || (p.d === 2 && p.x > w + past) || (p.d === 3 && p.x < -past)) {
        drops[k] = newDrop();
      }
    }
    const t = frame * 0.03, A = t, B = 0.7 * t;
    let H = h - 140;
    if (H < 100) H = 0.6 * h;
    const cx = w / 2, cy = H / 2, s = 0.35 * Math.min(H, w / 2);
    const points = [];
    for (const [[x0, y0], [x1, y1]] of STROKES) {
      for (let n = 0; n <= 30; n++) {
        const bx = x0 + (x1 - x0) * n / 30, by = y0 + (y1 - y0) * n / 30;
        for (let kx = -2; kx <= 2; kx++) for (let j = -3; j <= 3; j++) {
          const x = bx + kx * 0.08, y = by, z = j * 0.15;
          const xr = x * Math.cos(A) - z * Math.sin(A), z1 = x * Math.sin(A) + z * Math.cos(A);
          const yr = y * Math.cos(B) - z1 * Math.sin(B), zr = y * Math.sin(B) + z1 * Math.cos(B) + 3.0;
          const q = 1 / zr;
          points.push([cx + xr * s * q * 3, cy - yr * s * q * 3, q]);
        }
      }
    }
    points.sort((a, b) => a[2] - b[2]);
    ctx.fillStyle = '#94e2d5';
    for (const [x, y, q] of points) {
      ctx.globalAlpha = Math.min(2.5 * q, 1.0);
      ctx.fillText(RAMP[Math.min(RAMP.length - 1, Math.floor(q * 3 * RAMP.length / 1.5))], x - 4.2, y + G / 3);
    }
    ctx.globalAlpha = 1.0;
    const b = Math.min(14, w / 40), y0 = h - 140 + 14;
    ctx.fillStyle = '#89b4fa';
    ctx.font = b + 'px JetBrains Mono, Fira Code, monospace';
    BANNER.forEach((line, n) => ctx.fillText(line, (w - ctx.measureText(line).width) / 2, y0 + n * (b + 2)));
    const centred = (text, font, colour, y) => {
      ctx.font = font; ctx.fillStyle = colour; ctx.fillText(text, (w - ctx.measureText(text).width) / 2, y);
    };
    centred('v0.1.0', '12px JetBrains Mono, monospace', '#585b70', y0 + 6 * (b + 2) + 4);
    centred('Your Keys, Your Rules, AI-Assisted', FONT, '#94e2d5', y0 + 6 * (b + 2) + 22);
    centred('Multi-chain Wallet with AI Agents Under Your Control', FONT, '#6c7086', y0 + 6 * (b + 2) + 40);
    requestAnimationFrame(draw);
  }
  size();
  window.addEventListener('resize', size);
  requestAnimationFrame(draw);
})();
</script>)html";
}

// Returns a fixed page of two links, to the creation and import forms, over a card that
// fetchAndRender fills from /api/wallets with renderWalletList.
std::string_view wallets_body() {
  return R"html(<div class="btn-group" style="margin-bottom: 1rem">
<a class="btn btn-primary" href="/wallets/create">Create Wallet</a>
<a class="btn" href="/wallets/import">Import Wallet</a>
</div>
<div class="card"><div id="wallets-list"><div class="loading">Loading wallets...</div></div></div>
<script>fetchAndRender('/api/wallets', 'wallets-list', renderWalletList);</script>)html";
}

// The wallet's Solana cluster. The preselected choice is the configured
// default, named once the daemon says which it is; any other choice becomes
// the new wallet's own network.
static constexpr std::string_view kNetworkOptions =
    R"html(<option value="" selected class="default-network">Configured default</option><option value="mainnet">Mainnet (real funds)</option><option value="devnet">Devnet</option><option value="testnet">Testnet</option>)html";

// Shared by the creation and import forms: names the default, and puts a new
// wallet on the chosen network before the page reports success.
static constexpr std::string_view kNetworkScript = R"js(
settingsReady.then(s => {
  const name = NETWORK_NAMES[s.default_cluster];
  if (name) document.querySelectorAll('.default-network').forEach(o => { o.textContent = 'Configured default (' + name + ')'; });
});
async function placeOnNetwork(walletId, chosen) {
  if (chosen === '') return true;
  let env;
  try {
    env = await postJson('/api/wallets/settings', {wallet_id: walletId, cluster: chosen, custom_rpc_url: null, auto_refresh_secs: 0});
    if (env.ok === true) env = await (await fetch('/api/wallets/' + encodeURIComponent(walletId))).json();
  } catch (e) { env = {ok: false, error: 'Connection error'}; }
  if (env.ok === true && env.data && env.data.effective_cluster === chosen) return true;
  const why = env.ok === true ? 'the daemon reports ' + (env.data && env.data.effective_cluster) : env.error;
  return 'The wallet was made, but it could not be put on ' + NETWORK_NAMES[chosen] + ' (' + why +
         '). Choose its network on its Settings tab before you use it.';
}
)js";

// Concatenates its markup once into a function-local static string, whose initialisation C++ runs
// once even under concurrent first calls. It splices kNetworkOptions into the network select and
// kNetworkScript ahead of createWallet. In that script placeOnNetwork sends nothing for the empty
// default choice and returns true. Otherwise it posts the cluster, re-reads the wallet and returns
// true only if effective_cluster equals the choice, else a message string, which is why callers
// test placed !== true rather than truthiness.
std::string_view wallet_create_body() {
  // createWallet asks only for a non-blank trimmed name; an empty password is sent as null, and
  // network is always 'solana', the cluster being set afterwards by placeOnNetwork. A falsy
  // apiPost result clears the result line and frees the button for another try; after success it
  // stays disabled. The password field is emptied before placement. The wallet link uses the first
  // four characters of the id, e.g. id 'abcd1234' gives /wallets/abcd. A failed placement or a
  // name shared with other wallets shows a message and link without leaving; otherwise the page
  // opens the wallet after 1.5 s.
  static const std::string body = std::string(R"html(<div class="card"><h2>Create New Wallet</h2>
<div class="form-group"><label class="form-label" for="create-name">Name</label><input class="form-input" id="create-name" placeholder="My Wallet"></div>
<div class="form-group"><label class="form-label" for="create-network">Network</label><select class="form-input" id="create-network">)html") +
                                  std::string(kNetworkOptions) + R"html(</select></div>
<div class="form-group"><label class="form-label" for="create-password">Password (empty = cleartext)</label><input class="form-input" type="password" id="create-password"></div>
<div class="btn-group"><button class="btn btn-primary" id="create-btn" onclick="createWallet()">Create</button><a class="btn" href="/wallets">Cancel</a></div>
<div class="result" id="create-result" role="status"></div>
</div>
<script>)html" + std::string(kNetworkScript) + R"html(
// One click, one wallet: the button is held while the wallet is made and
// stays held once it is; the page then goes to the new wallet.
async function createWallet() {
  const button = byId('create-btn');
  if (button.disabled) return;
  const name = byId('create-name').value.trim();
  if (!name) { showToast('Enter name', 'error'); return; }
  const password = byId('create-password').value;
  const chosen = byId('create-network').value;
  button.disabled = true;
  setResult('create-result', loadingLine('Creating...'));
  const data = await apiPost('/api/wallets/create', {name: name, password: password === '' ? null : password, network: 'solana'});
  if (!data) { fill(byId('create-result')); button.disabled = false; return; }
  const namesakes = namesakesFound(data);
  byId('create-password').value = '';
  const placed = await placeOnNetwork(data.id, chosen);
  const page = '/wallets/' + encodeURIComponent(String(data.id || '').slice(0, 4));
  if (placed !== true) {
    fill(byId('create-result'), colored(placed, 'text-red'), ' ', el('a', {href: page}, 'Open wallet ' + clean(name)));
    return;
  }
  if (namesakes.length) {
    fill(byId('create-result'), colored('Created wallet ' + clean(name) + ': ' + String(data.address || '') + '.', 'text-green'),
         sameNameNotice(name, namesakes), el('a', {href: page}, 'Open wallet ' + clean(name)));
    return;
  }
  setResult('create-result', colored('Created wallet ' + clean(name) + ': ' + String(data.address || '') + '. Opening it...', 'text-green'));
  setTimeout(() => { location.href = page; }, 1500);
}
</script>)html";
  // The view refers to the static string, so it outlives the call; a view of a local or temporary
  // string would dangle once the function returned.
  return body;
}

// Built the same way as the creation page, with the same network options and placeOnNetwork
// script, but a method select switches between a seed phrase area and a private key field.
std::string_view wallet_import_body() {
  // importWallet reads only the field of the selected method and checks it is non-empty after
  // trimming. It sends that value as seed_phrase or private_key, alongside name, password (null
  // when empty) and network 'solana'. On a falsy reply it returns before clearing anything, so the
  // secrets and password stay in the form for a retry. On success all three fields are emptied
  // before the network is set. The success line shows only the first 12 characters of the address,
  // and, unlike creation, the page goes back to the wallet list after 1.5 s rather than to the
  // wallet.
  static const std::string body = std::string(R"html(<div class="card"><h2>Import Wallet</h2>
<div class="form-group"><label class="form-label" for="import-name">Name</label><input class="form-input" id="import-name" placeholder="Imported Wallet"></div>
<div class="form-group"><label class="form-label" for="import-network">Network</label><select class="form-input" id="import-network">)html") +
                                  std::string(kNetworkOptions) + R"html(</select></div>
<div class="form-group"><label class="form-label" for="import-method">Import Method</label><select class="form-input" id="import-method" onchange="methodChanged()">
<option value="seed">Seed Phrase (12 or 24 words)</option><option value="privkey">Private Key (base58)</option></select></div>
<div class="form-group" id="seed-group"><label class="form-label" for="import-seed">Seed Phrase</label><textarea class="form-input" rows="3" id="import-seed" placeholder="word1 word2 word3..." autocomplete="off" spellcheck="false" data-secret></textarea></div>
<div class="form-group hidden" id="privkey-group"><label class="form-label" for="import-privkey">Private Key (base58)</label><input class="form-input" type="password" id="import-privkey" placeholder="Base58 encoded private key" autocomplete="off" data-secret></div>
<div class="form-group"><label class="form-label" for="import-password">Password (empty = cleartext)</label><input class="form-input" type="password" id="import-password"></div>
<div class="btn-group"><button class="btn btn-primary" id="import-btn" onclick="importWallet()">Import</button><a class="btn" href="/wallets">Cancel</a></div>
<div class="result" id="import-result" role="status"></div>
</div>
<script>)html" + std::string(kNetworkScript) + R"html(
function methodChanged() {
  const seed = byId('import-method').value === 'seed';
  byId('seed-group').classList.toggle('hidden', !seed);
  byId('privkey-group').classList.toggle('hidden', seed);
}
// One click, one import: the button is held while it runs and stays held once
// the wallet is here; the secrets leave the form the moment they are sent.
async function importWallet() {
  const button = byId('import-btn');
  if (button.disabled) return;
  const name = byId('import-name').value.trim();
  if (!name) { showToast('Enter name', 'error'); return; }
  const password = byId('import-password').value;
  const body = {name: name, password: password === '' ? null : password};
  if (byId('import-method').value === 'seed') {
    const seed = byId('import-seed').value.trim();
    if (!seed) { showToast('Enter seed phrase', 'error'); return; }
    body.seed_phrase = seed;
  } else {
    const key = byId('import-privkey').value.trim();
    if (!key) { showToast('Enter private key', 'error'); return; }
    body.private_key = key;
  }
  body.network = 'solana';
  button.disabled = true;
  setResult('import-result', loadingLine('Importing...'));
  const data = await apiPost('/api/wallets/import', body);
  if (!data) { fill(byId('import-result')); button.disabled = false; return; }
  const namesakes = namesakesFound(data);
  for (const id of ['import-seed', 'import-privkey', 'import-password']) byId(id).value = '';
  const placed = await placeOnNetwork(data.id, byId('import-network').value);
  const page = '/wallets/' + encodeURIComponent(String(data.id || '').slice(0, 4));
  if (placed !== true) { fill(byId('import-result'), colored(placed, 'text-red'), ' ', el('a', {href: page}, 'Open wallet ' + clean(name))); return; }
  const done = colored('Imported: ' + String(data.address || '').slice(0, 12) + '...', 'text-green');
  if (namesakes.length) { fill(byId('import-result'), done, sameNameNotice(name, namesakes), el('a', {href: page}, 'Open wallet ' + clean(name))); return; }
  setResult('import-result', done);
  setTimeout(() => { location.href = '/wallets'; }, 1500);
}
</script>)html";
  // Later calls return the same string built on the first call, so the page text is fixed for the
  // life of the process.
  return body;
}

}  // namespace vorn_web::pages

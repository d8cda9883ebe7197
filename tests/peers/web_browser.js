// The web interface in a real browser, as a human meets it: Debian's chromium,
// headless, driven by puppeteer-core against a real `vorn daemon`, `vorn web`
// on a free loopback port and the litesvm RPC peer. Agents are the real
// `vorn link` command line; DApps are @walletconnect/sign-client through the
// local relay of wc_relay.js. Run with `node --require ./loopback_only.js`.
//
// Usage: node web_browser.js <path of the vorn executable>
// Exits 0 when every check passed; each failure names its page and step.
// VORN_BROWSER_SHOTS=<dir> saves a screenshot of every page visited.
'use strict';

const { spawn, execFile } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const web3 = require('@solana/web3.js');
const { startRelay } = require('./wc_relay');
const { DEVNET, PROJECT_ID, newDapp, nextDeleteRequest, signMessageError } = require('./wc_test_dapp');

const VORN = process.argv[2];
const CHROMIUM = process.env.VORN_CHROMIUM || '/usr/bin/chromium';
const SHOTS = process.env.VORN_BROWSER_SHOTS || '';
// Generous: the suite runs beside seven others on a loaded machine.
const WAIT_MS = 60000;
const PAGE_LOAD_LIMIT_MS = 2000;

const children = [];
let failures = 0;
let step = 'start-up';

function log(...args) { console.log(`[${new Date().toISOString().slice(11, 23)}]`, ...args); }
function fail(message) { failures++; console.log(`FAIL [${step}] ${message}`); }
function check(cond, message) { if (!cond) fail(message); return !!cond; }

function sleep(ms) { return new Promise((r) => setTimeout(r, ms)); }
async function until(what, probe, timeout = WAIT_MS) {
  const end = Date.now() + timeout;
  let last;
  for (let delay = 25; Date.now() < end; delay = Math.min(delay * 2, 500)) {
    try { last = await probe(); } catch (e) { last = undefined; }
    if (last) return last;
    await sleep(delay);
  }
  throw new Error(`timed out waiting for ${what}`);
}

function startChild(cmd, args, env) {
  const child = spawn(cmd, args, { env, stdio: ['pipe', 'pipe', 'pipe'] });
  children.push(child);
  child.output = '';
  child.stdout.on('data', (d) => { child.output += d; });
  child.stderr.on('data', (d) => { child.output += d; });
  return child;
}

function firstLine(child, pattern) {
  return until(`${pattern} from ${child.spawnargs.slice(0, 3).join(' ')}`, () => {
    const m = child.output.match(pattern);
    return m ? m : null;
  });
}

// An agent that can be made to leave before the human decides.
function spawnVorn(args, env) { return startChild(VORN, args, env); }

function runVorn(args, env) {
  return new Promise((resolve) => {
    execFile(VORN, args, { env, timeout: 400000 }, (error, stdout, stderr) => {
      resolve({ code: error ? (error.code ?? 1) : 0, stdout, stderr });
    });
  });
}

function rpcCall(url, method, params) {
  return new Promise((resolve, reject) => {
    const body = JSON.stringify({ jsonrpc: '2.0', id: 1, method, params });
    const req = http.request(url, { method: 'POST', headers: { 'content-type': 'application/json' } }, (res) => {
      let text = '';
      res.on('data', (d) => { text += d; });
      res.on('end', () => { try { resolve(JSON.parse(text)); } catch (e) { reject(e); } });
    });
    req.on('error', reject);
    req.end(body);
  });
}

function control(url, op) { return new Promise((resolve, reject) => {
  const req = http.request(url + 'control', { method: 'POST', headers: { 'content-type': 'application/json' } }, (res) => {
    let text = '';
    res.on('data', (d) => { text += d; });
    res.on('end', () => { try { resolve(JSON.parse(text)); } catch (e) { reject(e); } });
  });
  req.on('error', reject);
  req.end(JSON.stringify(op));
}); }

// The API as the pages reach it, from this process (for set-up checks).
function api(base, method, route, body) {
  return new Promise((resolve, reject) => {
    const req = http.request(base + route, { method, headers: { 'content-type': 'application/json' } }, (res) => {
      let text = '';
      res.on('data', (d) => { text += d; });
      res.on('end', () => { try { resolve(JSON.parse(text)); } catch (e) { reject(new Error(`${route}: ${res.statusCode} ${text}`)); } });
    });
    req.on('error', reject);
    req.end(body === undefined ? undefined : JSON.stringify(body));
  });
}

// A wallet deleted as its question asks once it showed all the wallet holds
// and had its name typed: the daemon deletes a wallet that holds anything
// (or whose holdings it cannot read) only so.
async function deleteWalletAsShown(base, id) {
  const ref = encodeURIComponent(String(id).slice(0, 8));
  const details = (await api(base, 'GET', '/api/wallets/' + ref)).data;
  const balance = (await api(base, 'POST', '/api/wallets/' + ref + '/refresh')).data;
  const tokens = (await api(base, 'GET', '/api/wallets/' + ref + '/tokens')).data || [];
  return api(base, 'POST', '/api/wallets/delete', { wallet_id: id, shown_lamports: balance.balance_lamports,
    shown_tokens: Object.fromEntries(tokens.filter((t) => String(t.amount) !== '0').map((t) => [t.mint, t.balance])), typed_name: details.name });
}

// Event streams the web server holds open: each keeps one connection to the
// daemon's client socket, which nothing else in this test uses for long.
function daemonConnections(socketPath) {
  const lines = fs.readFileSync('/proc/net/unix', 'utf8').split('\n').slice(1);
  return lines.filter((l) => {
    const f = l.trim().split(/\s+/);
    return f.length >= 8 && f[7] === socketPath && f[5] === '03';
  }).length;
}

const HOSTILE_NAME = '<img src=x onerror="window.__pwned=1">\u202Eevil\u0007\u001b[31m';
const HOSTILE_CONTACT = '</script><script>window.__pwned=2</script>javascript:alert(1)\u202E';
const BIDI = /[\u202A-\u202E\u2066-\u2069]/;
const CONTROL = /[\u0000-\u0008\u000B-\u001F\u007F]/;

// Holds each tab's request to `urlPattern` until every tab has sent its own,
// then lets them all go: the daemon meets them as nearly at once as tabs can.
async function releaseTogether(tabs, urlPattern, sessions) {
  let paused = [];
  for (const tab of tabs) {
    const cdp = await tab.target().createCDPSession();
    sessions.push(cdp);
    cdp.on('Fetch.requestPaused', (ev) => {
      paused.push({ cdp, id: ev.requestId });
      if (paused.length < tabs.length) return;
      for (const p of paused) p.cdp.send('Fetch.continueRequest', { requestId: p.id }).catch(() => {});
      paused = [];
    });
    await cdp.send('Fetch.enable', { patterns: [{ urlPattern, requestStage: 'Request' }] });
  }
}

async function main() {
  if (!VORN || !fs.existsSync(VORN)) throw new Error('usage: node web_browser.js <vorn executable>');
  if (!fs.existsSync(CHROMIUM)) throw new Error(`no browser at ${CHROMIUM}: install Debian's chromium`);
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-browser-'));
  scratch = root;
  const dirs = {};
  for (const d of ['home', 'data', 'config', 'sock', 'run']) {
    dirs[d] = path.join(root, d);
    fs.mkdirSync(dirs[d], { mode: 0o700 });
  }
  // DApps reach the daemon through a relay on 127.0.0.1, never the public one.
  const relay = await startRelay();
  relays.push(relay);
  const env = {
    PATH: process.env.PATH, HOME: dirs.home, VORN_DATA_DIR: dirs.data, VORN_CONFIG_DIR: dirs.config,
    VORN_SOCKET_DIR: dirs.sock, XDG_RUNTIME_DIR: dirs.run, XDG_CONFIG_HOME: path.join(dirs.home, '.config'),
    XDG_DATA_HOME: path.join(dirs.home, '.local/share'), NO_COLOR: '1',
    VORN_WC_RELAY_URL: relay.url, VORN_WC_PROJECT_ID: PROJECT_ID,
  };
  const clientSocket = path.join(dirs.sock, 'vorn.sock');
  const agentSocket = path.join(dirs.sock, 'link.sock');

  const peer = startChild(process.execPath, [path.join(__dirname, 'rpc_server.js')], process.env);
  const rpcUrl = `http://127.0.0.1:${JSON.parse((await firstLine(peer, /\{"port":\d+\}/))[0]).port}/`;
  log('rpc peer at', rpcUrl);

  let daemon = startChild(VORN, ['daemon', '--socket-dir', dirs.sock], env);
  await until('the daemon sockets', () => fs.existsSync(clientSocket) && fs.existsSync(agentSocket));
  // Stops the daemon (SIGINT, as a human would, or `signal`) and starts it
  // again, with `extra` in its environment; `whileDown` runs between the two.
  async function restartDaemon(extra, whileDown, signal = 'SIGINT') {
    const exited = new Promise((r) => daemon.once('exit', r));
    daemon.kill(signal);
    await Promise.race([exited, sleep(20000)]);
    check(daemon.exitCode !== null || daemon.signalCode !== null, `the daemon stops on ${signal}`);
    await until('the daemon sockets gone', () => !fs.existsSync(clientSocket) || daemonConnections(clientSocket) === 0);
    if (whileDown) await whileDown().catch((e) => fail(`while the daemon is down: ${e.message || e}`));
    daemon = startChild(VORN, ['daemon', '--socket-dir', dirs.sock], { ...env, ...(extra || {}) });
    await until('the daemon answering again', async () => (await api(`http://127.0.0.1:${port}`, 'GET', '/api/status')).ok === true);
  }
  let web = startChild(VORN, ['web', '--bind', '127.0.0.1:0', '--socket-dir', dirs.sock], env);
  const port = Number((await firstLine(web, /running at http:\/\/127\.0\.0\.1:(\d+)/))[1]);
  // Stops `vorn web` (SIGINT) and, `downMs` later, starts it again on the
  // same port; `whileDown` runs meanwhile.
  async function restartWeb(downMs, whileDown) {
    const exited = new Promise((r) => web.once('exit', r));
    web.kill('SIGINT');
    await Promise.race([exited, sleep(20000)]);
    check(web.exitCode !== null || web.signalCode !== null, 'vorn web stops on SIGINT');
    await Promise.all([sleep(downMs), whileDown ? whileDown().catch((e) => fail(`while vorn web is down: ${e.message || e}`)) : null]);
    web = startChild(VORN, ['web', '--bind', `127.0.0.1:${port}`, '--socket-dir', dirs.sock], env);
    await firstLine(web, /running at http:\/\/127\.0\.0\.1:(\d+)/);
  }
  check(port > 0, 'vorn web names the port it bound');
  const base = `http://127.0.0.1:${port}`;
  log('web at', base);

  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    userDataDir: path.join(root, 'chromium'),
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run', '--no-default-browser-check',
      '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-domain-reliability',
      '--metrics-recording-only', '--no-pings', '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
      '--window-size=1280,900'],
    defaultViewport: { width: 1280, height: 900 },
    protocolTimeout: 180000,
  });
  try {
    const page = await browser.newPage();
    page.setDefaultTimeout(WAIT_MS);
    page.setDefaultNavigationTimeout(WAIT_MS);
    const consoleErrors = [];
    page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(`${page.url()}: ${m.text()}`); });
    page.on('pageerror', (e) => consoleErrors.push(`${page.url()}: ${e.message}`));
    page.on('response', (r) => { if (r.status() >= 400) consoleErrors.push(`${page.url()}: ${r.status()} for ${r.url()}`); });
    page.on('dialog', (d) => d.accept());
    let shot = 0;
    async function shotNow(name) {
      if (SHOTS) await page.screenshot({ path: path.join(SHOTS, `${String(++shot).padStart(2, '0')}-${name}.png`) });
    }
    async function visit(route, name) {
      step = name || route;
      // The page on view reloads itself on some daemon events (a balance, a
      // key): a navigation it starts as the test leaves aborts the test's own,
      // which is then made again.
      for (let attempt = 0; ; attempt++) {
        try {
          await page.goto(base + route, { waitUntil: 'domcontentloaded' });
          break;
        } catch (e) {
          if (attempt > 0 || !/net::ERR_ABORTED/.test(String(e))) throw e;
        }
      }
      await settled();
      if (SHOTS) await page.screenshot({ path: path.join(SHOTS, `${String(++shot).padStart(2, '0')}-${(name || route).replace(/[^a-z0-9]+/gi, '_')}.png`) });
    }
    // Every container has left its loading line.
    async function settled() {
      await page.waitForFunction(() => document.readyState === 'complete' && !document.querySelector('main .loading'), { timeout: WAIT_MS });
    }
    async function textOf(selector) { return page.$eval(selector, (e) => e.innerText); }
    async function waitText(selector, pattern) {
      const source = pattern.source, flags = pattern.flags;
      await page.waitForFunction((sel, src, fl) => {
        const e = document.querySelector(sel);
        return e && new RegExp(src, fl).test(e.innerText);
      }, { timeout: WAIT_MS }, selector, source, flags);
      return textOf(selector);
    }
    // Lists are drawn again when an event arrives; a button replaced between finding and
    // clicking it (detached, or no longer laid out: "not clickable") is looked for again.
    async function clickText(selector, text) {
      for (let attempt = 0; ; ++attempt) {
        try {
          const handles = await page.$$(selector);
          for (const h of handles) {
            if ((await h.evaluate((e) => e.innerText.trim())) === text) { await h.click(); return; }
          }
          throw new Error(`no ${selector} reading "${text}"`);
        } catch (e) {
          if (attempt >= 20 || !/detached|not attached|not clickable/i.test(String(e.message))) throw e;
          await sleep(50);
        }
      }
    }
    // A request card's decisions act once the card has stood in view long
    // enough to be read: the human brings it into view, reads it, then clicks.
    async function decideOn(selector, text) {
      await page.waitForFunction((sel, t) => {
        const b = [...document.querySelectorAll(sel)].find((x) => x.innerText.trim() === t);
        if (b) (b.closest('[data-reading]') || b).scrollIntoView({ block: 'nearest' });
        return b && !b.disabled;
      }, { timeout: WAIT_MS }, selector, text);
      await clickText(selector, text);
    }
    // A question of the page's own (a deletion, a revocation) is answered once
    // its dialog has been on screen long enough to be read.
    async function questionRead() {
      await page.waitForFunction(() => { const d = document.querySelector('[role="dialog"]'); return d && !d.closest('[data-unread]'); },
        { timeout: WAIT_MS });
    }
    // A proposal's decisions act once its card has been on screen long enough
    // to be read: the human reads the card whose text matches, then decides.
    async function proposalRead(pattern) {
      await page.waitForFunction((src) => [...document.querySelectorAll('#wc-proposals .proposal')]
        .some((p) => new RegExp(src).test(p.innerText) && [...p.querySelectorAll('button')].every((b) => !b.disabled)),
      { timeout: WAIT_MS }, pattern.source);
    }
    // Nothing on the page reaches past the window's right edge.
    async function noSidewaysPanning(what) {
      const overflow = await page.evaluate(() => {
        const w = document.documentElement.clientWidth;
        const wide = [...document.querySelectorAll('main *')].filter((e) => e.getBoundingClientRect().right > w + 1 &&
          getComputedStyle(e).position !== 'fixed' && !e.closest('.matrix-bg'))
          .slice(0, 3).map((e) => `${e.tagName.toLowerCase()}.${e.className} ${Math.round(e.getBoundingClientRect().right)}`);
        return { scroll: document.documentElement.scrollWidth, width: w, wide };
      });
      return check(overflow.scroll <= overflow.width && overflow.wide.length === 0, `${what} needs no sideways panning: ${JSON.stringify(overflow)}`);
    }
    async function typeInto(selector, text) {
      await page.$eval(selector, (e) => { e.value = ''; });
      await page.type(selector, text);
    }

    // ---- The human flow ----
    await visit('/settings', 'settings: RPC endpoints');
    for (const id of ['#set-devnet-rpc', '#set-testnet-rpc', '#set-mainnet-rpc']) {
      await typeInto(id, rpcUrl);
      await page.$eval(id, (e) => e.dispatchEvent(new Event('change')));
      await waitText('#rpc-save-status', /Saved/);
    }

    // The Logs page says where its entries come from, and that none were written yet.
    await visit('/logs', 'logs: nothing written yet');
    const noLogs = await waitText('#logs-list', /activity log/);
    check(/No entries in the activity log yet/.test(noLogs), `the empty Logs page says none were written: ${noLogs}`);
    check(/terminal interface writes/.test(await textOf('#logs-source')), 'the Logs page names who writes its entries');

    async function createWallet(name, password) {
      await visit('/wallets/create', `create wallet ${JSON.stringify(name).slice(0, 20)}`);
      await typeInto('#create-name', name);
      if (password) await typeInto('#create-password', password);
      await Promise.all([page.waitForNavigation({ waitUntil: 'domcontentloaded' }), clickText('button', 'Create')]);
      await settled();
      const info = await page.evaluate(() => ({ id: currentWalletFullId, address: walletAddress }));
      check(info.id && info.address, `the new wallet's page shows it (${JSON.stringify(info)})`);
      return info;
    }
    const hot = await createWallet('Hot', 'correct horse');
    const cold = await createWallet('Cold', '');

    async function walletPage(w, label) { await visit('/wallets/' + w.id.slice(0, 4), label); }

    // A wallet on the default network is shown as such, and saving one
    // setting leaves its network alone.
    await walletPage(cold, 'wallet Cold: network');
    const header = await waitText('#wallet-info', /Network: /);
    check(/Network: Devnet \(the configured default\)/.test(header), `the header names the wallet's network: ${header}`);
    await page.evaluate(() => switchTab('wallet', 'settings'));
    const shownCluster = await page.$eval('#wallet-cluster', (e) => ({ value: e.value, text: e.options[e.selectedIndex].text }));
    check(shownCluster.value === '' && /Devnet/.test(shownCluster.text),
      `the Settings tab shows the effective network, named as the default: ${JSON.stringify(shownCluster)}`);
    await typeInto('#wallet-refresh', '30');
    await clickText('button', 'Save');
    await waitText('#wallet-settings-result', /Saved/);
    const saved = (await api(base, 'GET', '/api/wallets/' + cold.id)).data;
    check(saved.custom_cluster === null && saved.auto_refresh_secs === 30 && saved.effective_cluster === 'devnet',
      `saving only the refresh period keeps the network: ${JSON.stringify(saved)}`);

    // Balances are read from the chain after each action that moves funds,
    // and each figure says when it was read.
    const solText = (lamports) => (lamports / 1e9).toFixed(9);
    async function headerShows(lamports) {
      const want = solText(lamports) + ' SOL';
      await page.waitForFunction((w) => {
        const f = document.querySelector('#wallet-info .balance-figure');
        return f && f.dataset.read === 'chain' && f.innerText.includes(w);
      }, { timeout: WAIT_MS }, want);
      return textOf('#wallet-info .balance-figure');
    }
    for (const [w, label] of [[hot, 'Hot'], [cold, 'Cold']]) {
      await walletPage(w, `wallet ${label}: airdrop`);
      await page.evaluate(() => switchTab('wallet', 'settings'));
      await typeInto('#airdrop-amount', '2');
      await clickText('button', 'Airdrop');
      await waitText('#airdrop-result', /Airdrop received!/);
      const figure = await headerShows(2e9);
      check(/read .* from the chain/.test(figure), `the balance after the airdrop says when it was read: ${figure}`);
      await clickText('button', 'Refresh');
      await headerShows(2e9);
    }

    async function sendFromPage(w, label, to, amount, password) {
      await walletPage(w, `wallet ${label}: send`);
      await page.evaluate(() => switchTab('wallet', 'send'));
      await typeInto('#send-recipient', to);
      await typeInto('#send-amount', amount);
      await page.click('#send-btn');
      const first = await waitText('#send-result', /Sent!|Password required|failed|Error|error/i);
      if (password) {
        check(/Password required/.test(first), `a password wallet asks for its password first: ${first}`);
        await typeInto('#send-password', password);
        await page.click('#send-btn');
        await waitText('#send-result', /Sent!|fail|rror|Wrong/);
      } else {
        check(!/Password/.test(first), `a cleartext wallet sends without a password: ${first}`);
      }
      const result = await textOf('#send-result');
      check(/^Sent! TX: /.test(result), `the send from ${label} lands: ${result}`);
      const onChain = (await control(rpcUrl, { op: 'balance', address: w.address })).lamports;
      const figure = await headerShows(onChain);
      check(figure.includes(solText(onChain)), `the wallet page shows the balance after the send: ${figure}`);
    }
    await sendFromPage(cold, 'Cold', hot.address, '0.25', null);
    await sendFromPage(hot, 'Hot', cold.address, '0.5', 'correct horse');
    const afterSends = await control(rpcUrl, { op: 'balance', address: hot.address });
    check(afterSends.lamports > 1.7e9 && afterSends.lamports < 1.76e9, `the peer holds Hot's balance after both sends: ${afterSends.lamports}`);
    await visit('/', 'dashboard: balances read from the chain');
    await page.waitForFunction(() => {
      const figures = [...document.querySelectorAll('#dash-wallets .balance-figure')];
      return figures.length === 2 && figures.every((f) => f.dataset.read === 'chain');
    }, { timeout: WAIT_MS });
    const dashboard = await textOf('#dash-wallets');
    check(dashboard.includes(solText(afterSends.lamports)) && /read .* from the chain/.test(dashboard),
      `the dashboard shows what the chain holds, and when it was read: ${dashboard}`);

    // Hide Balances is honoured by the pages; the theme says it is the terminal's.
    await visit('/settings', 'settings: hide balances');
    check(/Theme \(terminal interface only\)/i.test(await textOf('#settings-appearance')), 'the theme says it only affects the terminal');
    await page.click('#set-hide-bal');
    await waitText('#settings-save-status', /Saved/);
    for (const [route, selector] of [['/', '#dash-wallets'], ['/wallets/' + cold.id.slice(0, 4), '#wallet-info']]) {
      await visit(route, `hidden balances on ${route}`);
      await page.waitForFunction((sel) => {
        const figures = [...document.querySelectorAll(sel + ' .balance-figure')];
        return figures.length > 0 && figures.every((f) => f.dataset.read);
      }, { timeout: WAIT_MS }, selector);
      const shown = await textOf(selector);
      check(shown.includes('\u2022\u2022\u2022\u2022') && !/\d\.\d{9} SOL/.test(shown), `no balance shows on ${route}: ${shown}`);
    }
    await visit('/settings', 'settings: show balances again');
    await page.click('#set-hide-bal');
    await waitText('#settings-save-status', /Saved/);

    // A send that asked for the password goes out with what the form shows
    // when the human clicks again, and so does every later send.
    step = 'wallet Safe: edited retry';
    const safe = (await api(base, 'POST', '/api/wallets/create', { name: 'Safe', password: 'safe pass' })).data;
    await api(base, 'POST', '/api/wallets/airdrop', { wallet_id: safe.id, amount_sol: 1 });
    const firstPayee = web3.Keypair.generate().publicKey.toBase58();
    const secondPayee = web3.Keypair.generate().publicKey.toBase58();
    const lamportsOf = async (address) => (await control(rpcUrl, { op: 'balance', address })).lamports;
    await walletPage(safe, step);
    await page.evaluate(() => switchTab('wallet', 'send'));
    await typeInto('#send-recipient', firstPayee);
    await typeInto('#send-amount', '0.25');
    await page.click('#send-btn');
    await waitText('#send-result', /Password required/);
    await typeInto('#send-password', 'safe pass');
    await typeInto('#send-recipient', secondPayee);
    await typeInto('#send-amount', '0.1');
    await page.click('#send-btn');
    const retried = await waitText('#send-result', /Sent!|fail|rror|Wrong/);
    check(/^Sent! TX: /.test(retried), `the edited retry is sent: ${retried}`);
    check((await page.$eval('#send-password', (e) => e.value)) === '', 'the password field is cleared after use');
    let paid = [await lamportsOf(firstPayee), await lamportsOf(secondPayee)];
    check(paid[0] === 0 && paid[1] === 0.1e9, `the retry sends what the form shows, 0.1 to the second payee: ${paid}`);
    await typeInto('#send-recipient', firstPayee);
    await typeInto('#send-amount', '0.05');
    await page.$eval('#send-result', (e) => { e.textContent = ''; });
    await page.click('#send-btn');
    const again = await waitText('#send-result', /Sent!|fail|rror|Wrong/);
    check(/^Sent! TX: /.test(again), `the second send is sent: ${again}`);
    paid = [await lamportsOf(firstPayee), await lamportsOf(secondPayee)];
    check(paid[0] === 0.05e9 && paid[1] === 0.1e9, `the second send carries its own fields, 0.05 to the first payee: ${paid}`);

    step = 'wallet Cold: history';
    await walletPage(cold, 'wallet Cold: history');
    await page.evaluate(() => switchTab('wallet', 'history'));
    const history = await waitText('#wallet-txs', /SOL/);
    check(!/-0\.0000 SOL/.test(history), `history shows real amounts: ${history}`);
    check(/\+0\.50* SOL/.test(history) && /-0\.250* SOL/.test(history), `history shows +0.5 in and -0.25 out: ${history}`);

    // A short-lived key made on the page, used by an agent.
    await visit('/keys/create', 'keys/create: agent key');
    await page.waitForSelector('#slk-all-wallets');
    await typeInto('#slk-name', 'agent key');
    await page.click('#slk-send');
    // The wallets hold no token: the SOL limits are offered all the same.
    await waitText('#token-budget-table', /No tokens found/);
    await typeInto('#slk-sol-max', '0.1');
    await typeInto('#slk-sol-total', '0.15');
    await page.click('#slk-fallback');
    await clickText('button', 'Create SLK');
    await waitText('#slk-create-result', /Created! .*Token:/);
    const token = (await textOf('#slk-create-result code')).trim();
    check(token.length > 10, 'the new key shows its token');
    const payee = web3.Keypair.generate().publicKey.toBase58();
    const agentEnv = { ...env };
    const link = (args) => runVorn(['link', '--link-socket-path', agentSocket, '--json', ...args], agentEnv);
    step = 'agent with key';
    const keyed = await link(['wallet', 'send', 'Cold', payee, '0.1', '--slk', token]);
    check(keyed.code === 0 && /"success": true/.test(keyed.stdout), `an agent with the key sends at once: ${keyed.stdout}${keyed.stderr}`);
    for (const amount of ['0.1', '0.2']) {
      const refused = await link(['wallet', 'send', 'Cold', payee, amount, '--slk', token]);
      check(refused.code !== 0 && !/"success": true/.test(refused.stdout), `the key's SOL limits refuse ${amount}: ${refused.stdout}${refused.stderr}`);
    }
    const keyId = (await api(base, 'GET', '/api/slks')).data.find((k) => k.name === 'agent key').id;
    await visit('/keys/' + keyId.slice(0, 8), 'key page: limits and use');
    const keyPage = await waitText('#slk-perms', /SOL used/);
    for (const want of [/SOL per transaction\s*0\.1 SOL/, /SOL total budget\s*0\.15 SOL/, /SOL used\s*0\.1 SOL/, /All wallets/,
      /Time left\s*\S/, /When refused\s*refused outright/, /Send\s*Yes/]) {
      check(want.test(keyPage), `the key's page shows ${want}: ${keyPage}`);
    }

    // "Only these tokens" with nothing ticked never becomes a key for every token.
    step = 'keys/create: only these tokens, none ticked';
    await visit('/keys/create', step);
    await page.waitForSelector('#slk-all-wallets');
    await typeInto('#slk-name', 'only none');
    await page.click('#slk-send-tokens');
    check((await page.$eval('#slk-token-scope', (e) => e.value)) === 'only', 'the token scope starts at "Only these tokens"');
    await waitText('#token-budget-table', /No tokens found|Include/);
    await page.$$eval('#token-budget-table .tok-cb', (cbs) => cbs.forEach((c) => { c.checked = false; }));
    await clickText('button', 'Create SLK');
    const noneTicked = await page.waitForFunction(() => {
      const toast = document.querySelector('.toast-error');
      const result = document.querySelector('#slk-create-result').innerText;
      return toast ? toast.innerText : /Created!/.test(result) ? result : null;
    }, { timeout: WAIT_MS }).then((h) => h.jsonValue());
    const onlyNone = (await api(base, 'GET', '/api/slks')).data.find((k) => k.name === 'only none');
    check(!onlyNone, `no key is made from "Only these tokens" with none ticked: ${JSON.stringify(onlyNone && onlyNone.id)}`);
    check(/tick/i.test(noneTicked) && /token/i.test(noneTicked), `the page says to tick a token: ${noneTicked}`);

    // Agent requests without a key wait for the human.
    await visit('/requests', 'requests: live arrival');
    const waiting = runVorn(['link', '--link-socket-path', agentSocket, '--json', 'wallet', 'send', 'Cold', payee, '0.3'], agentEnv);
    step = 'requests: live arrival';
    await page.waitForFunction(() => /wallet_send/.test(document.querySelector('#requests-list').innerText) &&
      document.querySelector('#requests-list .btn-approve'), { timeout: WAIT_MS });
    await settled();
    const shown = await textOf('#requests-list .list-item');
    check(/0\.3/.test(shown), `the request shows its amount: ${shown}`);
    check(shown.includes(payee), `the request shows its whole recipient: ${shown}`);
    check(/Cold/.test(shown), `the request shows its wallet: ${shown}`);
    if (SHOTS) await page.screenshot({ path: path.join(SHOTS, `${String(++shot).padStart(2, '0')}-request-pending.png`) });
    await decideOn('#requests-list .btn-approve', 'Approve');
    const approved = await waiting;
    check(approved.code === 0 && /"success": true/.test(approved.stdout), `the approved request ran for the agent: ${approved.stdout}${approved.stderr}`);
    const landed = await control(rpcUrl, { op: 'balance', address: payee });
    check(landed.lamports === 0.4e9, `both agent transfers landed on the peer: ${landed.lamports}`);
    await until('the approved request listed as succeeded', async () => /SUCCEEDED/i.test(await textOf('#requests-list')));
    const decided = await textOf('#requests-list .list-item');
    check(decided.includes(payee) && /0\.3/.test(decided) && /Cold/.test(decided),
      `a decided request keeps its wallet, amount and recipient: ${decided}`);

    // An agent that leaves withdraws its request; the history says so.
    const leaving = spawnVorn(['link', '--link-socket-path', agentSocket, '--json', 'wallet', 'send', 'Cold', payee, '0.2'], agentEnv);
    const leftId = await until('the leaving agent\'s request', async () =>
      ((await api(base, 'GET', '/api/requests')).data.find((r) => r.status === 'Pending') || {}).id);
    leaving.kill('SIGKILL');
    await until('the request withdrawn', async () =>
      (await api(base, 'GET', '/api/requests')).data.some((r) => r.id === leftId && r.closed_reason));
    await visit('/requests/' + encodeURIComponent(leftId), 'request detail: withdrawn');
    const withdrawn = await textOf('#req-info');
    check(/Withdrawn: the agent disconnected/.test(withdrawn) && /WITHDRAWN/.test(withdrawn) && !/DENIED/.test(withdrawn),
      `a request whose agent left reads as withdrawn: ${withdrawn}`);
    check(withdrawn.includes(payee) && /0\.2/.test(withdrawn), `the withdrawn request keeps what it asked: ${withdrawn}`);

    // The next requests are opened afresh once parked, so no reload for their
    // arrival can cut the decision short.
    const parked = () => until('a parked request', async () => (await api(base, 'GET', '/api/requests')).data.some((r) => r.status === 'Pending'));
    const denied = runVorn(['link', '--link-socket-path', agentSocket, '--json', 'wallet', 'send', 'Cold', payee, '0.2'], agentEnv);
    await parked();
    await visit('/requests', 'requests: deny');
    await decideOn('#requests-list .btn-deny', 'Deny');
    const deniedOut = await denied;
    check(/Request denied by user/.test(deniedOut.stdout + deniedOut.stderr), `the denied agent is told so: ${deniedOut.stdout}`);

    const failing = runVorn(['link', '--link-socket-path', agentSocket, '--json', 'wallet', 'send', 'Cold', payee, '500'], agentEnv);
    await parked();
    await visit('/requests', 'requests: approve a failing request');
    await decideOn('#requests-list .btn-approve', 'Approve');
    const toast = await page.waitForSelector('.toast', { timeout: WAIT_MS });
    const toastText = await toast.evaluate((e) => e.innerText);
    check(/failed/i.test(toastText) && !/^Done$/.test(toastText), `the toast tells the failure: ${toastText}`);
    const failedOut = await failing;
    check(/"success": false/.test(failedOut.stdout), `the agent got the failure: ${failedOut.stdout}`);
    await until('the failed request listed as failed', async () => /FAILED/.test(await textOf('#requests-list')));
    const listed = await textOf('#requests-list');
    check(/Failed: /.test(listed), `the list says why it failed: ${listed}`);
    if (SHOTS) await page.screenshot({ path: path.join(SHOTS, `${String(++shot).padStart(2, '0')}-requests-outcomes.png`) });
    const requests = (await api(base, 'GET', '/api/requests')).data;
    const failedId = requests.find((r) => r.outcome && !r.outcome.success).id;
    await visit('/requests/' + encodeURIComponent(failedId), 'request detail: failed');
    const detail = await textOf('#req-info');
    check(/Failed: /.test(detail) && !/Succeeded/.test(detail), `the request page shows the failure: ${detail}`);
    check(/Failed: Insufficient funds/.test(detail), `a transfer beyond the balance reads as insufficient funds: ${detail}`);

    // A request that arrives while the pointer rests on another's Approve does
    // not take its place: the click approves the request that was on screen.
    step = 'requests: arrival under the pointer';
    const bystander = web3.Keypair.generate().publicKey.toBase58();
    const pendingIds = async () => (await api(base, 'GET', '/api/requests')).data.filter((r) => r.status === 'Pending').map((r) => r.id);
    const firstAgent = runVorn(['link', '--link-socket-path', agentSocket, '--json', 'wallet', 'send', 'Cold', bystander, '0.11'], agentEnv);
    const [firstId] = await until('the first request parked', async () => { const ids = await pendingIds(); return ids.length === 1 ? ids : null; });
    await visit('/requests', step);
    // Read first: its Approve acts once the card has been on screen a moment.
    await page.waitForFunction((id) => [...document.querySelectorAll('#requests-list .list-item')]
      .some((c) => c.getAttribute('href') === '/requests/' + encodeURIComponent(id) && !c.querySelector('.btn-approve').disabled),
    { timeout: WAIT_MS }, firstId);
    const target = await page.evaluateHandle((id) => [...document.querySelectorAll('#requests-list .list-item')]
      .find((c) => c.getAttribute('href') === '/requests/' + encodeURIComponent(id)).querySelector('.btn-approve'), firstId);
    const box = await target.boundingBox();
    const pointer = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    await page.mouse.move(pointer.x, pointer.y);
    const secondAgent = runVorn(['link', '--link-socket-path', agentSocket, '--json', 'wallet', 'send', 'Cold', bystander, '0.12'], agentEnv);
    const secondId = await until('the second request parked', async () => (await pendingIds()).find((id) => id !== firstId));
    await page.waitForFunction((id) => !document.querySelector('main .loading') &&
      [...document.querySelectorAll('#requests-list .list-item')].some((c) => c.getAttribute('href') === '/requests/' + encodeURIComponent(id)),
    { timeout: WAIT_MS }, secondId);
    await shotNow('request-arrived-under-pointer');
    await page.mouse.click(pointer.x, pointer.y);
    const decidedFirst = await until('a decision', async () => {
      const list = (await api(base, 'GET', '/api/requests')).data;
      const a = list.find((r) => r.id === firstId), b = list.find((r) => r.id === secondId);
      return a.status !== 'Pending' || b.status !== 'Pending' ? { a: a.status, b: b.status } : null;
    });
    check(decidedFirst.a === 'Approved' && decidedFirst.b === 'Pending',
      `the click approves the request under the pointer, not the one that arrived: ${JSON.stringify(decidedFirst)}`);
    for (const id of [firstId, secondId]) {
      const r = (await api(base, 'GET', '/api/requests')).data.find((x) => x.id === id);
      if (r.status === 'Pending') await api(base, 'POST', '/api/requests/deny', { request_id: id });
    }
    await firstAgent;
    await secondAgent;
    check((await page.$$eval('#requests-list .list-item', (cards) => cards.map((c) => c.getAttribute('href'))))
      .includes('/requests/' + encodeURIComponent(firstId)), 'the decided request stays where it was');

    // A password wallet that is locked: the request page says so and unlocks it
    // before Approve, which then succeeds.
    step = 'requests: locked wallet';
    const vault = (await api(base, 'POST', '/api/wallets/create', { name: 'Vault', password: 'vault pass' })).data;
    await api(base, 'POST', '/api/wallets/airdrop', { wallet_id: vault.id, amount_sol: 1 });
    const fromVault = runVorn(['link', '--link-socket-path', agentSocket, '--json', 'wallet', 'send', 'Vault', payee, '0.05'], agentEnv);
    const vaultRequest = await until('the locked wallet\'s request', async () =>
      ((await api(base, 'GET', '/api/requests')).data.find((r) => r.status === 'Pending') || {}).id);
    await visit('/requests/' + encodeURIComponent(vaultRequest), 'request detail: locked wallet');
    await waitText('#req-info', /Wallet Vault is locked/);
    await typeInto('#req-info .lock-password', 'vault pass');
    await clickText('#req-info button', 'Unlock');
    await waitText('#req-info', /Wallet Vault is unlocked/);
    await decideOn('#req-info .btn-approve', 'Approve');
    const vaultOut = await fromVault;
    check(vaultOut.code === 0 && /"success": true/.test(vaultOut.stdout), `the approval after unlocking succeeds: ${vaultOut.stdout}${vaultOut.stderr}`);

    // A keyed request that breaks one of its key's limits, and whose key falls
    // back to approval, says which key and which limit sent it to the human.
    step = 'requests: sent by a key';
    const fallbackKey = (await api(base, 'POST', '/api/slks/create', { name: 'bot <b>tips</b>', wallet_ids: [], all_wallets: true,
      can_send: true, max_amount_per_tx: '0.05', fallback_to_approval: true })).data;
    const overLimit = runVorn(['link', '--link-socket-path', agentSocket, '--json', 'wallet', 'send', 'Cold', payee, '0.07', '--slk', fallbackKey.token], agentEnv);
    const keyedId = await until('the keyed request parked', async () =>
      ((await api(base, 'GET', '/api/requests')).data.find((r) => r.status === 'Pending') || {}).id);
    const sentBy = /Sent to you by key 'bot <b>tips<\/b>': Requested 0\.07 exceeds per-tx limit of 0\.05/;
    await page.setViewport({ width: 1366, height: 768 });
    for (const [route, selector] of [['/', '#dash-requests'], ['/requests', '#requests-list'], ['/requests/' + encodeURIComponent(keyedId), '#req-info']]) {
      await visit(route, `requests: sent by a key: ${route.split('/')[1] || 'dashboard'}`);
      const card = await waitText(selector, /0\.07/);
      check(sentBy.test(card), `the card on ${route} names the key and the limit it broke: ${card}`);
      check(!card.includes(fallbackKey.token), `the card on ${route} never shows the key's token`);
      check(!(await page.$(selector + ' b')), `the key's name on ${route} is shown as text, never as markup`);
      await shotNow(`sent-by-key${route.replace(/[^a-z0-9]+/gi, '_').slice(0, 10)}`);
    }
    await page.setViewport({ width: 1280, height: 900 });
    await decideOn('#req-info .btn-deny', 'Deny');
    const overLimitOut = await overLimit;
    check(/Request denied by user/.test(overLimitOut.stdout + overLimitOut.stderr), `the keyed agent is told of the denial: ${overLimitOut.stdout}`);

    // A contact's address is checked before it is stored.
    await visit('/address-book/add', 'contacts: invalid address');
    await typeInto('#contact-name', 'Typo');
    await typeInto('#contact-address', 'not-an-address');
    await clickText('button', 'Add');
    const refusal = await (await page.waitForSelector('.toast-error', { timeout: WAIT_MS })).evaluate((e) => e.innerText);
    check(/Invalid Solana address/.test(refusal), `the page says why the contact was refused: ${refusal}`);
    check(!(await api(base, 'GET', '/api/address-book')).data.some((c) => c.name === 'Typo'), 'the invalid contact is not stored');

    // Errors name the field and the fix.
    step = 'contacts: the same address twice';
    await api(base, 'POST', '/api/address-book/add', { name: 'First Hot', address: hot.address });
    await visit('/address-book/add', step);
    await typeInto('#contact-name', 'Second Hot');
    await typeInto('#contact-address', hot.address);
    await clickText('button', 'Add');
    const twice = await page.waitForFunction(() => {
      const toast = document.querySelector('.toast-error');
      const result = document.querySelector('#contact-result').innerText;
      return toast ? toast.innerText : result || null;
    }, { timeout: WAIT_MS }).then((h) => h.jsonValue());
    check(/First Hot/.test(twice) && !/UNIQUE|database error/i.test(twice), `a second contact for one address names the first: ${twice}`);
    await shotNow('contact-twice');
    step = 'settings: an RPC address that is none';
    await visit('/settings', step);
    await typeInto('#set-devnet-rpc', 'htp:/nope');
    await page.$eval('#set-devnet-rpc', (e) => e.dispatchEvent(new Event('change')));
    const rpcAnswer = await waitText('#rpc-save-status', /Saved|RPC/);
    check(!/Saved/.test(rpcAnswer) && /Devnet RPC URL/.test(rpcAnswer) && /https:\/\//.test(rpcAnswer), `a malformed RPC URL is refused by name: ${rpcAnswer}`);
    const keptRpc = (await api(base, 'GET', '/api/settings')).data.devnet_rpc_url;
    check(keptRpc === rpcUrl, `the malformed RPC URL is not stored: ${keptRpc}`);
    step = 'wallet Cold: swap on devnet';
    await walletPage(cold, step);
    await page.evaluate(() => switchTab('wallet', 'swap'));
    await page.select('#swap-output', 'So11111111111111111111111111111111111111112');
    await typeInto('#swap-amount', '0.1');
    await page.click('#swap-btn');
    const swapAnswer = await waitText('#swap-result', /[^.\s]\s*$/).catch(async () => `no answer: ${await textOf('#swap-result')}`);
    check(/Mainnet only/.test(swapAnswer) && /Devnet/.test(swapAnswer) && !/resolv/i.test(swapAnswer), `a swap on devnet says why it cannot run: ${swapAnswer}`);

    // A real DApp pairs from the DApps page; its proposal shows where the page
    // says, as inert text; approving there settles the session for the DApp;
    // the session is listed; Disconnect reaches the DApp.
    step = 'dapps: pair, approve, disconnect';
    const HOSTILE_DAPP = '<img src=x onerror="window.__pwned=4">\u202EShop';
    const dapp = await newDapp({ relayUrl: relays[0].url, name: HOSTILE_DAPP, description: 'a DApp for the browser test' });
    dapps.push(dapp);
    const deleted = nextDeleteRequest(dapp);
    const { uri, approval } = await dapp.connect({
      optionalNamespaces: { solana: { chains: [DEVNET], methods: ['solana_signMessage'], events: [] } },
    });
    const dappApproval = approval().then((session) => ({ session }), (error) => ({ error }));
    await visit('/dapps', step);
    await typeInto('#wc-uri', uri);
    await clickText('button', 'Connect');
    // The line says where the proposal shows, first while pairing, then once it came.
    const promise = await waitText('#wc-result', /Pairing initiated|Session proposal from/);
    check(/Requests page/.test(promise), `the DApps page says where the proposal is: ${promise}`);
    const proposal = await waitText('#wc-proposals', /Session proposal from/);
    check(proposal.includes('<img src=x onerror="window.__pwned=4">Shop') && proposal.includes('https://dapp.test') &&
      proposal.includes(DEVNET), `the proposal shows the DApp's name, url and chains as text: ${proposal}`);
    await visit('/requests', 'requests: the DApp proposal is there');
    const onRequests = await waitText('#wc-proposals', /Session proposal from/);
    check(onRequests.includes('https://dapp.test'), `the Requests page shows the proposal, as the DApps page says: ${onRequests}`);
    const inert = await page.evaluate(() => ({ pwned: window.__pwned, images: document.querySelectorAll('#wc-proposals img').length,
      text: document.querySelector('#wc-proposals').innerText }));
    check(inert.pwned === undefined && inert.images === 0 && !BIDI.test(inert.text), `the DApp's text stays inert: ${JSON.stringify(inert)}`);
    await visit('/dapps', 'dapps: approve');
    await page.waitForSelector('#wc-proposals .wc-wallet');
    await proposalRead(/Session proposal from/);
    // Chosen and clicked in one step: the list is drawn again whenever a WalletConnect event
    // arrives, and a handle taken before that would point at the old rows.
    await page.evaluate((walletId) => {
      const item = document.querySelector('#wc-proposals .proposal');
      item.querySelector('.wc-wallet').value = walletId;
      [...item.querySelectorAll('button')].find((b) => b.innerText.trim() === 'Approve').click();
    }, cold.id);
    const settledDapp = await dappApproval;
    check(settledDapp.session && settledDapp.session.namespaces.solana.accounts[0] === `${DEVNET}:${cold.address}`,
      `the DApp's session settles with Cold on devnet: ${JSON.stringify(settledDapp.session ? settledDapp.session.namespaces : settledDapp.error)}`);
    const listedSession = await waitText('#wc-sessions', /Disconnect/);
    check(listedSession.includes(cold.address) && listedSession.includes('https://dapp.test'), `the page lists the session: ${listedSession}`);
    check(!/Session proposal from/.test(await textOf('#wc-proposals')), 'the decided proposal is gone');
    await page.evaluate(() => document.querySelectorAll('.toast').forEach((t) => { t.dataset.before = 'yes'; }));
    await clickText('#wc-sessions button', 'Disconnect');
    await questionRead();
    await page.click('#disconnect-dapp-confirm');
    const heard = await Promise.race([deleted, sleep(WAIT_MS).then(() => ({}))]);
    check(settledDapp.session && heard.topic === settledDapp.session.topic, `Disconnect reaches the DApp: ${JSON.stringify(heard)}`);
    await waitText('#wc-sessions', /No connected DApps/);
    const disconnectToasts = await page.$$eval('.toast:not([data-before])', (ts) => ts.map((t) => t.innerText));
    check(disconnectToasts.length === 1 && /Disconnecting/.test(disconnectToasts[0]), `Disconnect says so in one toast: ${JSON.stringify(disconnectToasts)}`);

    // A rejection reaches the DApp as the user's refusal.
    const refusedDapp = await newDapp({ relayUrl: relays[0].url, name: 'Refused DApp', description: 'rejected in the browser' });
    dapps.push(refusedDapp);
    const second = await refusedDapp.connect({ optionalNamespaces: { solana: { chains: [DEVNET], methods: ['solana_signMessage'], events: [] } } });
    const refusedAnswer = second.approval().then((session) => ({ session }), (error) => ({ error }));
    await typeInto('#wc-uri', second.uri);
    await clickText('button', 'Connect');
    await waitText('#wc-proposals', /Refused DApp/);
    await proposalRead(/Refused DApp/);
    await clickText('#wc-proposals button', 'Reject');
    const refusedResult = await refusedAnswer;
    check(refusedResult.error && refusedResult.error.code === 5000, `the DApp hears the rejection: ${JSON.stringify(refusedResult.error)}`);

    // A text that is no pairing link is refused, and no success is shown.
    for (const text of ['hello', 'wc:nonsense']) {
      step = `dapps: the link ${text}`;
      await visit('/dapps', step);
      await typeInto('#wc-uri', text);
      await clickText('button', 'Connect');
      const said = await waitText('#wc-result', /Not paired|initiated|rror/);
      check(/Invalid WalletConnect link/.test(said) && !/initiated/i.test(said) && !(await page.$('.toast-success')),
        `"${text}" is refused as a link: ${said}`);
    }

    // A proposal says which networks it asks for by name and what approving gives;
    // a signing request the wallet refuses is listed with its method and time.
    step = 'dapps: readable proposal, refused request';
    const MAINNET = 'solana:5eykt4UsFv8P8NJdTREpY1vzqKqZKvdp';
    const twoChains = await newDapp({ relayUrl: relays[0].url, name: 'Two Chains', description: 'asks for mainnet and devnet' });
    dapps.push(twoChains);
    const third = await twoChains.connect({ optionalNamespaces: { solana: { chains: [MAINNET, DEVNET], methods: ['solana_signMessage'], events: [] } } });
    const twoSettled = third.approval().then((session) => ({ session }), (error) => ({ error }));
    await visit('/dapps', step);
    await typeInto('#wc-uri', third.uri);
    await clickText('button', 'Connect');
    await waitText('#wc-proposals', /Two Chains/);
    await page.evaluate((walletId) => {
      const chooser = document.querySelector('#wc-proposals .wc-wallet');
      chooser.value = walletId;
      chooser.dispatchEvent(new Event('change'));
    }, cold.id);
    const readable = await textOf('#wc-proposals');
    await shotNow('dapps-two-chain-proposal');
    check(/Solana Mainnet/.test(readable) && /Solana Devnet/.test(readable), `the proposal names its chains: ${readable}`);
    check(readable.includes(cold.address) && /Devnet/.test(readable) && /Not given: Solana Mainnet/.test(readable),
      `the proposal says the DApp sees Cold's address on devnet and not mainnet: ${readable}`);
    await proposalRead(/Two Chains/);
    await page.evaluate(() => [...document.querySelectorAll('#wc-proposals button')].find((b) => b.innerText.trim() === 'Approve').click());
    const twoSession = await twoSettled;
    check(twoSession.session, `the two-chain DApp's session settles: ${JSON.stringify(twoSession.error)}`);
    if (twoSession.session) {
      const refusedSign = await signMessageError(twoChains, twoSession.session.topic, cold.address);
      check(refusedSign && refusedSign.code === 5000, `the signing request is refused: ${JSON.stringify(refusedSign)}`);
      const listedRefusal = await waitText('#wc-refused', /solana_signMessage/).catch(() => 'no list of refused requests');
      check(/solana_signMessage/.test(listedRefusal) && /Two Chains/.test(listedRefusal) && /\d/.test(listedRefusal),
        `the DApps page lists the refused request with its method and time: ${listedRefusal}`);
      await visit('/dapps', 'dapps: refusals kept');
      check(/solana_signMessage/.test(await textOf('#wc-refused').catch(() => '')), 'the refused request is still listed after a reload');
    }

    // ---- The network the form shows is the network the wallet gets ----
    step = 'wallets/create: network';
    await visit('/wallets/create', step);
    const offered = await page.$eval('#create-network', (e) => ({ value: e.value, text: e.options[e.selectedIndex].text }));
    check(/default/i.test(offered.text) && /Devnet/.test(offered.text), `the preselected network is the configured default, named: ${JSON.stringify(offered)}`);
    await typeInto('#create-name', 'On Testnet');
    await page.select('#create-network', 'testnet');
    await Promise.all([page.waitForNavigation({ waitUntil: 'domcontentloaded' }), clickText('button', 'Create')]);
    await settled();
    const testnetId = await page.evaluate(() => currentWalletFullId);
    const onTestnet = (await api(base, 'GET', '/api/wallets/' + testnetId)).data;
    check(onTestnet.effective_cluster === 'testnet' && onTestnet.cluster_is_default === false,
      `a wallet created with Testnet chosen is on testnet: ${JSON.stringify(onTestnet)}`);
    step = 'wallets/import: network';
    await visit('/wallets/import', step);
    const imported = web3.Keypair.generate();
    await typeInto('#import-name', 'Main Import');
    await page.select('#import-network', 'mainnet');
    await page.select('#import-method', 'privkey');
    await typeInto('#import-privkey', (require('bs58').default || require('bs58')).encode(imported.secretKey));
    await clickText('button', 'Import');
    await waitText('#import-result', /Imported|rror|fail/);
    const mainImport = (await api(base, 'GET', '/api/wallets/' + encodeURIComponent('Main Import'))).data;
    check(mainImport && mainImport.address === imported.publicKey.toBase58() && mainImport.effective_cluster === 'mainnet',
      `a wallet imported with Mainnet chosen is on mainnet: ${JSON.stringify(mainImport)}`);

    // Cards and lists name the wallet, its address and its network; mainnet stands out.
    step = 'requests: the network of a mainnet wallet';
    const fromMainnet = runVorn(['link', '--link-socket-path', agentSocket, '--json', 'wallet', 'send', 'Main Import', payee, '0.01'], agentEnv);
    const mainnetRequest = await until('the mainnet request parked', async () =>
      ((await api(base, 'GET', '/api/requests')).data.find((r) => r.status === 'Pending') || {}).id);
    await visit('/requests', step);
    const mainnetCard = await page.evaluate((id) => {
      const card = [...document.querySelectorAll('#requests-list .list-item')].find((c) => c.dataset.requestId === id);
      const tag = card && card.querySelector('.network-tag');
      return card ? { text: card.innerText, tag: tag && tag.className, colour: tag && getComputedStyle(tag).color } : null;
    }, mainnetRequest);
    check(mainnetCard && mainnetCard.text.includes(imported.publicKey.toBase58()) && /Mainnet/.test(mainnetCard.text) &&
      /network-mainnet/.test(mainnetCard.tag), `the approval card names the wallet's address and mainnet: ${JSON.stringify(mainnetCard)}`);
    for (const route of ['/requests/' + encodeURIComponent(mainnetRequest), '/']) {
      await visit(route, `${step} on ${route}`);
      const shownHere = await textOf(route === '/' ? '#dash-requests' : '#req-info');
      check(/Mainnet/.test(shownHere) && shownHere.includes(imported.publicKey.toBase58()), `${route} names mainnet and the address: ${shownHere}`);
    }
    await api(base, 'POST', '/api/requests/deny', { request_id: mainnetRequest });
    await fromMainnet;
    await visit('/wallets', 'wallets: networks');
    const rows = await page.$$eval('#wallets-list .list-item', (items) => items.map((i) => i.innerText));
    const rowOf = (name) => rows.find((r) => r.split('\n')[0] === name) || '';
    check(/Mainnet/.test(rowOf('Main Import')) && /Devnet/.test(rowOf('Cold')) && /Testnet/.test(rowOf('On Testnet')),
      `each wallet row names its network: ${JSON.stringify(rows.map((r) => r.replace(/\n/g, ' | ')))}`);

    // Deleting a wallet that holds funds shows what it holds and asks for its name.
    step = 'wallet Safe: delete with a balance';
    await walletPage(safe, step);
    await page.evaluate(() => switchTab('wallet', 'settings'));
    await clickText('button', 'Delete Wallet');
    const stillThere = async () => (await api(base, 'GET', '/api/wallets')).data.some((w) => w.id === safe.id);
    const dialog = await page.waitForSelector('[role="dialog"]', { timeout: 5000 }).catch(() => null);
    check(dialog && await stillThere(), 'one click on Delete Wallet deletes nothing: a dialog asks first');
    if (dialog) {
      const safeLamports = await lamportsOf(safe.address);
      const dialogText = await dialog.evaluate((e) => e.innerText);
      await shotNow('wallet-delete-dialog');
      check(dialogText.includes(solText(safeLamports)) && /cannot be recovered/.test(dialogText) && /backup/.test(dialogText),
        `the dialog shows the balance and that the seed cannot be recovered without a backup: ${dialogText}`);
      check(await page.evaluate(() => document.activeElement && document.activeElement.id === 'delete-confirm-name'), 'the dialog takes the focus');
      await page.type('#delete-confirm-name', 'Saf');
      check(await page.$eval('#delete-confirm-btn', (b) => b.disabled), 'a name typed wrong leaves Delete disabled');
      await page.keyboard.press('Escape');
      check(!(await page.$('[role="dialog"]')) && await stillThere(), 'Escape closes the dialog and keeps the wallet');
      await clickText('button', 'Delete Wallet');
      await page.waitForSelector('#delete-confirm-name');
      await page.type('#delete-confirm-name', 'Safe');
      await questionRead();
      await Promise.all([page.waitForNavigation({ waitUntil: 'domcontentloaded' }), page.click('#delete-confirm-btn')]);
      check(!(await stillThere()), 'the wallet is deleted once its name is typed');
    }

    // ---- Hostile text ----
    step = 'hostile text';
    await api(base, 'POST', '/api/wallets/create', { name: HOSTILE_NAME, password: null });
    await api(base, 'POST', '/api/address-book/add', { name: HOSTILE_CONTACT, address: cold.address });
    const mint = (await control(rpcUrl, { op: 'createMint', decimals: 6 })).mint;
    await control(rpcUrl, { op: 'setMetadata', mint, name: '<img src=x onerror=__pwned=3>\u202E', symbol: '</script>' });
    await control(rpcUrl, { op: 'mintTo', mint, owner: cold.address, amount: '1000000' });
    const hostileAgent = runVorn(['link', '--link-socket-path', agentSocket, '--json', 'wallet', 'send', HOSTILE_NAME, payee, '0.01'], agentEnv);
    await until('the hostile request to be parked', async () => (await api(base, 'GET', '/api/requests')).data.some((r) => r.status === 'Pending'));
    const hostilePages = ['/', '/wallets', '/requests', '/address-book', '/wallets/' + cold.id.slice(0, 4)];
    for (const route of hostilePages) {
      await visit(route, `hostile text on ${route}`);
      const state = await page.evaluate(() => ({
        pwned: window.__pwned, text: document.body.innerText,
        images: [...document.querySelectorAll('main img')].filter((i) => !/^\/qr\?/.test(i.getAttribute('src') || '')).length,
      }));
      check(state.pwned === undefined, `no hostile script ran on ${route}`);
      check(state.images === 0, `no hostile element on ${route}`);
      check(!BIDI.test(state.text), `no bidirectional override reaches ${route}`);
      check(!CONTROL.test(state.text), `no control character reaches ${route}`);
      if (route === '/') check(state.text.includes(payee) && /0\.01/.test(state.text), 'the dashboard shows what the waiting request does');
    }
    check((await textOf('main')).includes('<img src=x onerror=__pwned=3>'), 'the token name shows as text on the wallet page');
    const hostileRequest = (await api(base, 'GET', '/api/requests')).data.find((r) => r.status === 'Pending');
    await visit('/requests/' + encodeURIComponent(hostileRequest.id), 'request detail: pending');
    const pendingDetail = await textOf('#req-info');
    check(pendingDetail.includes(payee) && /0\.01/.test(pendingDetail) && pendingDetail.includes('onerror="window.__pwned=1">evil'),
      `the pending request's page shows its wallet, amount and recipient: ${pendingDetail}`);
    check(!BIDI.test(pendingDetail) && !CONTROL.test(pendingDetail) && (await page.evaluate(() => window.__pwned)) === undefined,
      'the pending request page keeps its hostile description inert');
    await api(base, 'POST', '/api/requests/deny', { request_id: hostileRequest.id });
    await hostileAgent;

    // ---- The key form keeps only the answer to its latest choice ----
    step = 'keys/create: stale token answer';
    await visit('/keys/create', step);
    await page.waitForSelector('#slk-all-wallets');
    await page.evaluate(() => {
      const original = gatherTokens;
      window.__gathered = 0;
      gatherTokens = async () => { const tokens = await original(); window.__gathered++; return tokens; };
    });
    const coldTokens = '/api/wallets/' + cold.id.slice(0, 4) + '/tokens';
    const held = [];
    const holdColdTokens = (req) => { if (req.url().endsWith(coldTokens) && held.length === 0) held.push(req); else req.continue(); };
    await page.setRequestInterception(true);
    page.on('request', holdColdTokens);
    await page.click('#slk-send');
    await until('the answer for all wallets to be held', () => held.length === 1);
    await page.click('#slk-all-wallets');
    await page.click(`.slk-wallet-cb[value="${hot.id}"]`);
    await page.waitForFunction(() => window.__gathered === 2, { timeout: WAIT_MS });
    check(/No tokens found/.test(await textOf('#token-budget-table')), 'the section answers the choice of Hot alone');
    held[0].continue();
    await page.waitForFunction(() => window.__gathered === 3, { timeout: WAIT_MS });
    await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
    const tokenRows = await page.$$eval('#token-budget-table .tok-cb', (cbs) => cbs.map((c) => c.value));
    check(tokenRows.length === 0 && /No tokens found/.test(await textOf('#token-budget-table')),
      `the older answer for all wallets does not replace the newer one: ${tokenRows.join(', ')}`);
    page.off('request', holdColdTokens);
    await page.setRequestInterception(false);

    // ---- Logs: what the daemon reads from the activity log, newest first ----
    step = 'logs: newest first';
    const logLine = (minute, message) => JSON.stringify({ timestamp: `2026-01-01T10:0${minute}:00Z`, level: 'info', category: 'test', action: 'note', message });
    fs.appendFileSync(path.join(dirs.data, 'vorn.log'), ['older entry', 'middle entry', 'newest entry'].map((m, i) => logLine(i, m) + '\n').join(''));
    await visit('/logs', step);
    const logs = await waitText('#logs-list', /newest entry/);
    const order = ['newest entry', 'middle entry', 'older entry'].map((m) => logs.indexOf(m));
    check(order[0] >= 0 && order[0] < order[1] && order[1] < order[2], `the Logs page lists the activity log newest first: ${logs.slice(0, 300)}`);

    // ---- Every page, twice, in one tab; then back and forward ----
    const slkId = (await api(base, 'GET', '/api/slks')).data[0].id;
    const allPages = ['/', '/wallets', '/wallets/' + cold.id.slice(0, 4), '/keys', '/keys/create', '/keys/' + slkId.slice(0, 8),
      '/requests', '/requests/' + encodeURIComponent(failedId), '/address-book', '/address-book/add', '/wallets/create',
      '/wallets/import', '/logs', '/dapps', '/agents', '/settings'];
    check(allPages.length === 16, 'sixteen pages');
    const slow = [];
    let slowest = 0;
    for (let round = 1; round <= 2; round++) {
      for (const route of allPages) {
        step = `navigation round ${round}: ${route}`;
        const started = Date.now();
        await page.goto(base + route, { waitUntil: 'domcontentloaded' });
        const took = Date.now() - started;
        slowest = Math.max(slowest, took);
        if (took > PAGE_LOAD_LIMIT_MS) slow.push(`${route} ${took} ms`);
        await settled();
        if (round === 1 && SHOTS) await page.screenshot({ path: path.join(SHOTS, `${String(++shot).padStart(2, '0')}-page${route.replace(/[^a-z0-9]+/gi, '_')}.png`), fullPage: true });
      }
    }
    for (let i = 0; i < 6; i++) {
      step = `back ${i + 1}`;
      const started = Date.now();
      await page.goBack({ waitUntil: 'domcontentloaded' });
      if (Date.now() - started > PAGE_LOAD_LIMIT_MS) slow.push(`back to ${page.url()} ${Date.now() - started} ms`);
      await settled();
    }
    for (let i = 0; i < 6; i++) {
      step = `forward ${i + 1}`;
      const started = Date.now();
      await page.goForward({ waitUntil: 'domcontentloaded' });
      if (Date.now() - started > PAGE_LOAD_LIMIT_MS) slow.push(`forward to ${page.url()} ${Date.now() - started} ms`);
      await settled();
    }
    log(`32 page loads and 12 history steps; slowest page load ${slowest} ms`);
    step = 'one event stream';
    check(slow.length === 0, `every page loads within ${PAGE_LOAD_LIMIT_MS} ms: ${slow.join(', ')}`);
    try {
      await until('one event stream at the server', () => daemonConnections(clientSocket) === 1, 20000);
    } catch (e) {
      fail(`the server holds ${daemonConnections(clientSocket)} daemon connections, not one event stream`);
    }
    log(`daemon connections held by the web server after navigating: ${daemonConnections(clientSocket)}`);
    const streamsOpen = await page.evaluate(() => eventSource !== null && eventSource.readyState !== 2);
    check(streamsOpen, 'the page after back and forward has its event stream');

    // ---- Usable by everyone: axe-core on every page, and every page at 390 px ----
    step = 'accessibility';
    const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
    // axe-core on the page as it stands: its serious and critical violations.
    async function seriousViolations() {
      await page.evaluate(axeSource);
      return page.evaluate(async () => {
        const result = await axe.run(document, { resultTypes: ['violations'] });
        return result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
          .map((v) => `${v.id} (${v.impact}): ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(' | ')}`);
      });
    }
    const WIDE = { width: 1366, height: 768 }, NARROW = { width: 390, height: 844 };
    for (const [size, label] of [[WIDE, 'wide'], [NARROW, 'narrow']]) {
      await page.setViewport(size);
      for (const route of allPages) {
        step = `accessibility ${label}: ${route}`;
        await page.goto(base + route, { waitUntil: 'domcontentloaded' });
        await settled();
        if (route.startsWith('/wallets/') && route.length === 13) await page.evaluate(() => switchTab('wallet', 'settings'));
        if (SHOTS) {
          const name = `a11y-${label}${route.replace(/[^a-z0-9]+/gi, '_')}`;
          await page.screenshot({ path: path.join(SHOTS, `${name}.png`) });
          await page.evaluate(() => { document.querySelector('main').scrollTop = 1e6; window.scrollTo(0, 1e6); });
          await page.screenshot({ path: path.join(SHOTS, `${name}-end.png`) });
          await page.evaluate(() => { document.querySelector('main').scrollTop = 0; window.scrollTo(0, 0); });
        }
        await noSidewaysPanning(`${route} at ${size.width} px`);
        if (label !== 'wide') {
          // Every page the navigation names is read whole, none scrolled out of view.
          const nav = await page.evaluate(() => {
            const bar = document.querySelector('nav.sidebar'), w = document.documentElement.clientWidth;
            const cut = [...bar.querySelectorAll('.nav-item')].filter((a) => { const r = a.getBoundingClientRect(); return r.left < -1 || r.right > w + 1; })
              .map((a) => a.innerText);
            return { cut, scroll: bar.scrollWidth, width: bar.clientWidth };
          });
          check(nav.cut.length === 0 && nav.scroll <= nav.width + 1, `the navigation at ${size.width} px names every page whole on ${route}: ${JSON.stringify(nav)}`);
          continue;
        }
        const violations = await seriousViolations();
        check(violations.length === 0, `no serious or critical accessibility violation on ${route}:\n    ${violations.join('\n    ')}`);
      }
    }
    await page.setViewport({ width: 1280, height: 900 });
    step = 'accessibility: tabs, toasts, dialog';
    await visit('/wallets/' + cold.id.slice(0, 4), step);
    const tabs = await page.evaluate(() => ({
      list: !!document.querySelector('[role="tablist"]'),
      tabs: [...document.querySelectorAll('.tab')].map((t) => [t.getAttribute('role'), t.getAttribute('aria-selected'), t.getAttribute('aria-controls')]),
    }));
    check(tabs.list && tabs.tabs.length === 6 && tabs.tabs.every(([role, sel, ctl]) => role === 'tab' && (sel === 'true' || sel === 'false') && ctl),
      `the wallet page's tabs carry their roles and selection: ${JSON.stringify(tabs)}`);
    await page.focus('.tab[data-tab="overview"]');
    await page.keyboard.press('ArrowRight');
    check(await page.evaluate(() => document.activeElement.dataset.tab === 'receive' && document.activeElement.getAttribute('aria-selected') === 'true'),
      'the arrow key moves to and selects the next tab');
    await page.evaluate(() => showToast('announced'));
    check(await page.evaluate(() => { const t = [...document.querySelectorAll('.toast')].pop(); const live = t && t.closest('[aria-live]'); return !!live; }),
      'toasts are announced through a live region');
    await visit('/address-book', 'accessibility: contact dialog');
    await clickText('#contacts-list button', 'Edit');
    const focused = await page.evaluate(() => ({ dialog: !!document.querySelector('[role="dialog"][aria-modal="true"]'), id: document.activeElement.id }));
    check(focused.dialog && focused.id === 'edit-name', `the contact dialog takes the focus: ${JSON.stringify(focused)}`);
    await page.keyboard.press('Escape');
    check(!(await page.$('.modal-layer')), 'Escape closes the contact dialog');

    // ---- A page on another loopback port ----
    step = 'foreign page';
    const snapshot = async () => ({ wallets: (await api(base, 'GET', '/api/wallets')).data.map((w) => w.name).sort(),
      contacts: (await api(base, 'GET', '/api/address-book')).data.length });
    const before = await snapshot();
    const foreign = http.createServer((req, res) => {
      res.setHeader('content-type', 'text/html');
      res.end(`<!DOCTYPE html><html><body><form id="f" method="POST" action="${base}/api/address-book/add" enctype="text/plain" target="sink">
<input name='{"name":"forged","address":"x","pad":"' value='"}'></form><iframe name="sink"></iframe><script>
window.results = {};
(async () => {
  try { const r = await fetch('${base}/api/wallets'); window.results.read = await r.text(); } catch (e) { window.results.read = 'blocked'; }
  try { await fetch('${base}/api/wallets/create', {method: 'POST', mode: 'no-cors', headers: {'content-type': 'text/plain'}, body: JSON.stringify({name: 'forged', password: null})}); } catch (e) {}
  try { await fetch('${base}/api/wallets/rename', {method: 'POST', mode: 'no-cors', headers: {'content-type': 'text/plain'}, body: JSON.stringify({wallet_id: '${cold.id}', new_name: 'forged'})}); } catch (e) {}
  try { await fetch('${base}/api/slks/create', {method: 'POST', headers: {'content-type': 'application/json'}, body: JSON.stringify({name: 'forged', wallet_ids: [], all_wallets: true, can_send: true})}); window.results.json = 'sent'; } catch (e) { window.results.json = 'blocked'; }
  document.getElementById('f').submit();
  window.results.done = true;
})();
</script></body></html>`);
    });
    await new Promise((r) => foreign.listen(0, '127.0.0.1', r));
    const foreignPage = await browser.newPage();
    const formAnswered = foreignPage.waitForResponse((r) => r.url().endsWith('/api/address-book/add'), { timeout: WAIT_MS })
      .then((r) => r.status()).catch(() => 'no answer');
    await foreignPage.goto(`http://127.0.0.1:${foreign.address().port}/`, { waitUntil: 'domcontentloaded' });
    await foreignPage.waitForFunction(() => window.results && window.results.done, { timeout: WAIT_MS });
    const results = await foreignPage.evaluate(() => window.results);
    check(results.read === 'blocked', `the foreign page cannot read the wallets: ${String(results.read).slice(0, 80)}`);
    const formStatus = await formAnswered;
    check(formStatus === 403, `the foreign form post is refused: ${formStatus}`);
    const after = await snapshot();
    check(JSON.stringify(after) === JSON.stringify(before), `the foreign page changed nothing: ${JSON.stringify({ before, after })}`);
    check(!(await api(base, 'GET', '/api/slks')).data.some((k) => k.name === 'forged'), 'the foreign page created no key');
    await foreignPage.close();
    foreign.close();

    step = 'http: oversized header';
    const status431 = await new Promise((resolve) => {
      const req = http.request(base + '/', { headers: { 'x-big': 'a'.repeat(70 * 1024) } }, (res) => { res.resume(); resolve(res.statusCode); });
      req.on('error', () => resolve('connection error'));
      req.end();
    });
    check(status431 === 431, `an oversized header section answers 431: ${status431}`);

    // Each item below reports its failure and lets the next run; the page is
    // left as the next one expects it.
    async function section(run) {
      try { await run(); } catch (e) { fail(String(e && e.message || e)); } finally {
        page.removeAllListeners('request');
        await page.bringToFront();
        await page.setRequestInterception(false).catch(() => {});
        await page.setViewport({ width: 1280, height: 900 });
      }
    }
    // A key held down: pressed, then repeated as a keyboard repeats it, for `ms`.
    const holdKey = async (key, ms) => {
      await page.keyboard.down(key);
      for (const end = Date.now() + ms; Date.now() < end;) {
        await sleep(33);
        await page.keyboard.down(key);
      }
      await page.keyboard.up(key);
    };
    // The middle of the element that reads `text`, where a human would click it.
    const centreOf = async (selector, text) => {
      for (const h of await page.$$(selector)) {
        if ((await h.evaluate((e) => e.innerText.trim())) !== text) continue;
        await h.evaluate((e) => e.scrollIntoView({ block: 'center' }));
        const box = await h.boundingBox();
        return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
      }
      throw new Error(`no ${selector} reading "${text}"`);
    };
    const pendingNow = async () => (await api(base, 'GET', '/api/requests')).data.filter((r) => r.status === 'Pending').map((r) => r.id);
    // An agent's send from Cold, parked for the human: its process and its request id.
    const parkNew = async (amount) => {
      const before = await pendingNow();
      const agent = runVorn(['link', '--link-socket-path', agentSocket, '--json', 'wallet', 'send', 'Cold', payee, amount], agentEnv);
      const id = await until(`the request for ${amount} parked`, async () => (await pendingNow()).find((x) => !before.includes(x)));
      return { agent, id };
    };
    const cardOf = (p, container, id) => p.evaluate((c, x) => {
      const card = [...document.querySelectorAll(c + ' [data-request-id]')].find((e) => e.dataset.requestId === x);
      if (!card) return null;
      const approve = card.querySelector('.btn-approve');
      return { text: card.innerText, approve: approve ? (approve.disabled ? 'held' : 'live') : 'none' };
    }, container, id);
    // The card as the human reads it: brought into view first (a card's
    // decisions act once it has been on screen long enough to be read).
    const readCard = async (p, container, id) => {
      await p.evaluate((c, x) => {
        const card = [...document.querySelectorAll(c + ' [data-request-id]')].find((e) => e.dataset.requestId === x);
        if (card) card.scrollIntoView({ block: 'nearest' });
      }, container, id);
      return cardOf(p, container, id);
    };
    let lateDapp, late, lateSettled;
    // ---- One click, one key; one click, one wallet; a name two wallets carry names neither ----
    await section(async () => {
    step = 'keys/create: three clicks, one key';
    const keysNamed = async (name) => (await api(base, 'GET', '/api/slks')).data.filter((k) => k.name === name && /active/i.test(k.status));
    await visit('/keys/create', step);
    await page.waitForSelector('#slk-all-wallets');
    await typeInto('#slk-name', 'three clicks');
    await page.click('#slk-send');
    await typeInto('#slk-sol-total', '0.3');
    // Ticking Send loads the token table above the button; clicks aimed before it
    // settles land where the button was.
    await page.waitForFunction(() => !/Loading tokens/.test(document.getElementById('token-budget-table').innerText), { timeout: WAIT_MS });
    const createBox = await centreOf('button', 'Create SLK');
    for (let i = 0; i < 3; i++) await page.mouse.click(createBox.x, createBox.y);
    await until('the key made', async () => (await keysNamed('three clicks')).length > 0);
    await sleep(1500);
    const threeClickKeys = await keysNamed('three clicks');
    check(threeClickKeys.length === 1, `three clicks on Create SLK make one key: ${threeClickKeys.length}`);
    if (page.url().endsWith('/keys/create')) {
      const made = await waitText('#slk-create-result', /Created!/);
      check(/three clicks/.test(made) && /total 0\.3 SOL/.test(made) && (await page.$eval('#slk-create-btn', (b) => b.disabled)) &&
        (await page.$$eval('main .card', (cards) => cards.filter((c) => !c.classList.contains('hidden')).length)) === 1,
        `the page shows the key made and leaves the form: ${made}`);
      await shotNow('key-made');
    }
    });
    await section(async () => {
    step = 'wallets/create: three clicks, one wallet';
    const walletsNamed = async (name) => (await api(base, 'GET', '/api/wallets')).data.filter((w) => w.name === name);
    await visit('/wallets/create', step);
    await typeInto('#create-name', 'Twice Made');
    const walletBox = await centreOf('button', 'Create');
    for (let i = 0; i < 3; i++) await page.mouse.click(walletBox.x, walletBox.y);
    await until('the wallet made', async () => (await walletsNamed('Twice Made')).length > 0);
    await page.waitForFunction(() => /^\/wallets\/[^/]{4}$/.test(location.pathname), { timeout: WAIT_MS });
    check((await walletsNamed('Twice Made')).length === 1, `three clicks on Create make one wallet: ${(await walletsNamed('Twice Made')).length}`);
    // A second wallet of that name, made on purpose: the name now names neither.
    await api(base, 'POST', '/api/wallets/create', { name: 'Twice Made', password: null });
    const reader = (await api(base, 'POST', '/api/slks/create', { name: 'reader', wallet_ids: [], all_wallets: true, can_balance: true })).data;
    const ambiguousAgent = await runVorn(['link', '--link-socket-path', agentSocket, '--json', 'wallet', 'balance', 'Twice Made', '--slk', reader.token], { ...env });
    check(ambiguousAgent.code !== 0 && /Wallet name is ambiguous: 'Twice Made' is the name of 2 wallets/.test(ambiguousAgent.stdout + ambiguousAgent.stderr),
      `an agent's wallet_balance "Twice Made" is refused as ambiguous: ${ambiguousAgent.stdout}${ambiguousAgent.stderr}`);
    const ambiguousPage = await api(base, 'GET', '/api/wallets/' + encodeURIComponent('Twice Made')).catch((e) => ({ error: String(e.message) }));
    check(ambiguousPage.ok !== true && /ambiguous/.test(JSON.stringify(ambiguousPage)), `the page's wallet "Twice Made" is refused as ambiguous: ${JSON.stringify(ambiguousPage)}`);

    // ---- Duplicate copies the key ----
    });
    await section(async () => {
    step = 'keys: duplicate';
    const agentKey = (await api(base, 'GET', '/api/slks')).data.find((k) => k.name === 'agent key');
    await visit('/keys/' + agentKey.id.slice(0, 8), step);
    await Promise.all([page.waitForNavigation({ waitUntil: 'domcontentloaded' }), clickText('#slk-info button', 'Duplicate')]);
    await page.waitForFunction(() => /A copy of key/.test(document.querySelector('#slk-create-result').innerText), { timeout: WAIT_MS });
    const copy = await page.evaluate(() => ({ name: byId('slk-name').value, send: byId('slk-send').checked, max: byId('slk-sol-max').value,
      total: byId('slk-sol-total').value, fallback: byId('slk-fallback').checked, balance: byId('slk-balance').checked }));
    check(copy.name === 'agent key (copy)' && copy.send && copy.max === '0.1' && copy.total === '0.15' && !copy.fallback && copy.balance,
      `Duplicate opens the form filled from the key: ${JSON.stringify(copy)}`);

    // ---- Swap refuses one token for itself; a transfer the rent minimum refused says so ----
    });
    await section(async () => {
    step = 'wallet Main Import: swap SOL for SOL';
    await walletPage(mainImport, step);
    await page.evaluate(() => switchTab('wallet', 'swap'));
    let swapPosts = 0;
    const countSwaps = (r) => { if (r.url().endsWith('/api/wallets/swap')) swapPosts++; };
    page.on('request', countSwaps);
    await page.select('#swap-input', 'So11111111111111111111111111111111111111112');
    await page.select('#swap-output', 'So11111111111111111111111111111111111111112');
    await typeInto('#swap-amount', '0.1');
    await page.click('#swap-btn');
    const sameToken = await waitText('#swap-result', /\S/);
    await sleep(300);
    page.off('request', countSwaps);
    check(/same token/.test(sameToken) && swapPosts === 0, `SOL to SOL is refused on the page, nothing posted (${swapPosts}): ${sameToken}`);
    });
    await section(async () => {
    step = 'wallet Cold: below the rent minimum';
    await walletPage(cold, step);
    await page.evaluate(() => switchTab('wallet', 'send'));
    await typeInto('#send-recipient', web3.Keypair.generate().publicKey.toBase58());
    await typeInto('#send-amount', '0.0001');
    await page.click('#send-btn');
    const rentAnswer = await waitText('#send-result', /Sent!|fail|rror|rent|nsufficient/i);
    check(/rent minimum/.test(rentAnswer) && /recipient/.test(rentAnswer) && !/^Insufficient funds/.test(rentAnswer),
      `a transfer the rent minimum refused says so: ${rentAnswer}`);

    // ---- The delete dialog shows the name as it must be typed ----
    });
    await section(async () => {
    step = 'wallet Funded Two: delete dialog';
    const fundedTwo = (await api(base, 'POST', '/api/wallets/create', { name: 'Funded Two', password: null })).data;
    await api(base, 'POST', '/api/wallets/airdrop', { wallet_id: fundedTwo.id, amount_sol: 1 });
    await walletPage(fundedTwo, step);
    await page.evaluate(() => switchTab('wallet', 'settings'));
    await clickText('button', 'Delete Wallet');
    await page.waitForSelector('#delete-confirm-name');
    const askedFor = await textOf('[role="dialog"]');
    check(askedFor.includes('Type Funded Two exactly as shown') && !/FUNDED TWO/.test(askedFor), `the dialog shows the name as it must be typed: ${askedFor}`);
    for (const [size, label] of [[{ width: 1366, height: 768 }, 'wide'], [{ width: 390, height: 844 }, 'narrow']]) {
      await page.setViewport(size);
      await shotNow(`delete-dialog-${label}`);
    }
    await page.setViewport({ width: 1280, height: 900 });
    await page.type('#delete-confirm-name', 'Funded Two');
    check(!(await page.$eval('#delete-confirm-btn', (b) => b.disabled)), 'typing the name as shown enables Delete');
    await page.keyboard.press('Escape');

    // ---- At 390 px: a key's allowed mint ----
    });
    await section(async () => {
    step = 'key page at 390 px: allowed tokens';
    const mintKey = (await api(base, 'POST', '/api/slks/create', { name: 'one mint', wallet_ids: [], all_wallets: true, can_send_tokens: true,
      allowed_tokens: [mint] })).data;
    await page.setViewport({ width: 390, height: 844 });
    await visit('/keys/' + mintKey.id.slice(0, 8), step);
    check((await textOf('#slk-limits')).includes(mint), 'the key page names its allowed mint');
    await noSidewaysPanning('the key page with an allowed mint at 390 px');
    await page.setViewport({ width: 1280, height: 900 });

    // ---- DApps: the proposal's arrival whatever the order; a used link; the chooser at 390 px; a refusal listed once ----
    });
    await section(async () => {
    step = 'dapps: proposal before the answer';
    lateDapp = await newDapp({ relayUrl: relays[0].url, name: 'Late Answer', description: 'its proposal comes first' });
    dapps.push(lateDapp);
    late = await lateDapp.connect({ optionalNamespaces: { solana: { chains: [DEVNET], methods: ['solana_signMessage'], events: [] } } });
    lateSettled = late.approval().then((session) => ({ session }), (error) => ({ error }));
    await visit('/dapps', step);
    // The answer to the page's POST is held until the daemon lists the proposal:
    // its event reaches the page first.
    await page.setRequestInterception(true);
    const holdConnect = async (req) => {
      if (!req.url().endsWith('/api/wc/connect')) { req.continue(); return; }
      const answer = await api(base, 'POST', '/api/wc/connect', JSON.parse(req.postData()));
      await until('the proposal listed', async () => (await api(base, 'GET', '/api/wc/proposals')).data.some((p) => p.peer_name === 'Late Answer'));
      await sleep(500);
      req.respond({ status: 200, contentType: 'application/json', body: JSON.stringify(answer) });
    };
    page.on('request', holdConnect);
    await typeInto('#wc-uri', late.uri);
    await clickText('button', 'Connect');
    const lateLine = await waitText('#wc-result', /Session proposal from|Pairing initiated|Not paired|failed/);
    await sleep(1000);
    const lateLineAfter = await textOf('#wc-result');
    page.off('request', holdConnect);
    await page.setRequestInterception(false);
    check(/Session proposal from Late Answer/.test(lateLineAfter), `the line shows the proposal that came before the answer: ${lateLine} / ${lateLineAfter}`);
    });
    await section(async () => {
    step = 'dapps: chooser at 390 px';
    for (const route of ['/dapps', '/requests']) {
      for (const [size, label] of [[{ width: 1366, height: 768 }, 'wide'], [{ width: 390, height: 844 }, 'narrow']]) {
        await page.setViewport(size);
        await visit(route, `dapps: a proposal on ${route} ${label}`);
        await page.waitForSelector('#wc-proposals .wc-wallet');
        if (label === 'narrow') await noSidewaysPanning(`${route} with a proposal at 390 px`);
      }
    }
    await page.setViewport({ width: 1280, height: 900 });
    });
    await section(async () => {
    step = 'dapps: a link already used';
    await visit('/dapps', step);
    await typeInto('#wc-uri', late.uri);
    await clickText('button', 'Connect');
    const reused = await waitText('#wc-result', /already used|Not paired|failed/).catch(async () => `still: ${await textOf('#wc-result')}`);
    check(/already used/.test(reused) && /new link/.test(reused), `a link already used says so: ${reused}`);
    await proposalRead(/Late Answer/);
    await page.evaluate(() => [...document.querySelectorAll('#wc-proposals .proposal')].find((p) => /Late Answer/.test(p.innerText))
      .querySelector('.btn-deny').click());
    await lateSettled;
    });
    await section(async () => {
    step = 'dapps: a refusal heard by two tabs';
    const secondTab = await browser.newPage();
    await secondTab.goto(base + '/requests', { waitUntil: 'domcontentloaded' });
    // The tab in front renders; the other one still runs its scripts and hears the stream.
    await page.bringToFront();
    await visit('/dapps', step);
    const refusedBefore = await page.$$eval('#wc-refused .wc-refused-item', (items) => items.length);
    await Promise.all([page, secondTab].map((p) => p.waitForFunction(() => eventSource && eventSource.readyState === 1, { timeout: WAIT_MS, polling: 250 })));
    if (twoSession.session) await signMessageError(twoChains, twoSession.session.topic, cold.address);
    await page.waitForFunction((n) => document.querySelectorAll('#wc-refused .wc-refused-item').length > n, { timeout: WAIT_MS }, refusedBefore);
    await sleep(1500);
    await visit('/dapps', 'dapps: the refusal listed once');
    const refusedAfter = await page.$$eval('#wc-refused .wc-refused-item', (items) => items.length);
    check(refusedAfter === refusedBefore + 1, `a refusal heard by two tabs is listed once: ${refusedBefore} then ${refusedAfter}`);
    await secondTab.close();

    // ---- Waiting requests together, in one order, above the decided ones ----
    });
    await section(async () => {
    step = 'requests: one order';
    const orderAgents = [];
    const parkOne = async (amount) => { const parked = await parkNew(amount); orderAgents.push(parked.agent); return parked.id; };
    const o1 = await parkOne('0.011');
    await sleep(1100);
    const o2 = await parkOne('0.012');
    await visit('/requests', step);
    const cardIds = () => page.$$eval('#requests-list .list-item', (cards) => cards.map((c) => c.dataset.requestId));
    const drawn = await cardIds();
    check(drawn[0] === o1 && drawn[1] === o2, `the waiting requests come first, longest waiting first: ${drawn.slice(0, 3).join(', ')}`);
    const o3 = await parkOne('0.013');
    await page.waitForFunction((id) => [...document.querySelectorAll('#requests-list .list-item')].some((c) => c.dataset.requestId === id),
      { timeout: WAIT_MS }, o3);
    const live = await cardIds();
    check(live.join() === [...drawn, o3].join(),
      `a new request joins below every card shown, which all stay where they were: ${live.slice(0, 3).join(', ')} ... ${live.slice(-2).join(', ')}`);
    await visit('/requests', 'requests: one order after a reload');
    check((await cardIds()).slice(0, 3).join() === [o1, o2, o3].join(), 'a reload keeps the order');
    for (const id of [o1, o2, o3]) await api(base, 'POST', '/api/requests/deny', { request_id: id });
    await Promise.all(orderAgents);

    // ---- A click meant for a decided card never decides the request that arrives after it ----
    });
    await section(async () => {
    step = 'requests: a click where a decided card\'s Approve was';
    const deciding = [];
    // The middle and both ends of a card's Approve, where a human's click for it lands.
    const approveSpots = (id) => page.evaluate((x) => {
      const card = [...document.querySelectorAll('#requests-list [data-request-id]')].find((c) => c.dataset.requestId === x);
      const b = card.querySelector('.btn-approve');
      b.scrollIntoView({ block: 'center' });
      const r = b.getBoundingClientRect();
      return [r.top + 3, r.top + r.height / 2, r.bottom - 3].map((y) => ({ x: r.left + r.width / 2, y }));
    }, id);
    const statusOf = async (id) => ((await api(base, 'GET', '/api/requests')).data.find((r) => r.id === id) || {}).status;
    // A card drawn, and read: its Approve acts.
    const readable = (id) => until(`the card of ${id} readable`, async () => (await readCard(page, '#requests-list', id) || {}).approve === 'live');
    for (const above of [false, true]) {
      const label = above ? 'with another waiting card above' : 'with no other card waiting';
      const waiter = above ? await parkNew('0.031') : null;
      if (waiter) deciding.push(waiter.agent);
      const a = await parkNew('0.032');
      deciding.push(a.agent);
      await visit('/requests', `${step}: ${label}`);
      // Brought to where it is clicked, then read there: a button that moved
      // reads afresh.
      await approveSpots(a.id);
      await readable(a.id);
      const spots = await approveSpots(a.id);
      await page.mouse.click(spots[1].x, spots[1].y);
      await until('A approved and its card decided in place', async () => (await statusOf(a.id)) === 'Approved' &&
        (await cardOf(page, '#requests-list', a.id) || {}).approve === 'none');
      // Clicks on the decided card would open its page: the test stays on the list.
      await page.evaluate(() => {
        window.__stayOnList = (e) => { if (e.target.closest('a.list-item')) e.preventDefault(); };
        document.addEventListener('click', window.__stayOnList, true);
      });
      const b = await parkNew('0.033');
      deciding.push(b.agent);
      await until('B drawn', () => cardOf(page, '#requests-list', b.id));
      for (const spot of spots) {
        await sleep(300);
        await page.mouse.click(spot.x, spot.y);
      }
      await sleep(1500);
      check((await statusOf(b.id)) === 'Pending' && (!waiter || (await statusOf(waiter.id)) === 'Pending'),
        `${label}: clicks where A's Approve was decide nothing: B ${await statusOf(b.id)}${waiter ? ', W ' + await statusOf(waiter.id) : ''}`);
      const order = await page.$$eval('#requests-list [data-request-id]', (cards) => cards.map((c) => c.dataset.requestId));
      check(order[order.length - 1] === b.id && order.indexOf(a.id) < order.indexOf(b.id),
        `${label}: B joins below every card shown: ${order.indexOf(a.id)} then ${order.indexOf(b.id)} of ${order.length}`);
      await page.evaluate(() => document.removeEventListener('click', window.__stayOnList, true));
      // B's own Approve, clicked the moment it is seen, waits to be read too.
      const fresh = await parkNew('0.034');
      deciding.push(fresh.agent);
      await until('the fresh card drawn', () => cardOf(page, '#requests-list', fresh.id));
      const [, middle] = await approveSpots(fresh.id);
      await page.mouse.click(middle.x, middle.y);
      await sleep(300);
      check((await statusOf(fresh.id)) === 'Pending', `${label}: a card's Approve clicked as soon as it shows decides nothing`);
      for (const [size, name] of [[{ width: 1366, height: 768 }, 'wide'], [{ width: 390, height: 844 }, 'narrow']]) {
        await page.setViewport(size);
        await page.evaluate((x) => [...document.querySelectorAll('#requests-list [data-request-id]')]
          .find((c) => c.dataset.requestId === x).scrollIntoView({ block: 'center' }), b.id);
        await shotNow(`requests-arrival-below-${above ? 'waiting' : 'alone'}-${name}`);
        if (name === 'wide') {
          const violations = await seriousViolations();
          check(violations.length === 0, `no serious or critical accessibility violation with a new card held: ${violations.join(', ')}`);
        }
      }
      await page.setViewport({ width: 1280, height: 900 });
      await readable(fresh.id);
      for (const id of [waiter && waiter.id, b.id, fresh.id]) if (id) await api(base, 'POST', '/api/requests/deny', { request_id: id });
    }
    await Promise.all(deciding);

    // ---- A restarted daemon, and pages shown again from the back/forward cache ----
    });
    await section(async () => {
    step = 'requests: the daemon restarts';
    const dash = await browser.newPage();
    await dash.setViewport({ width: 1366, height: 768 });
    await dash.goto(base + '/', { waitUntil: 'domcontentloaded' });
    await page.bringToFront();
    await visit('/requests', step);
    const before = await pendingNow();
    const restartAgent = spawnVorn(['link', '--link-socket-path', agentSocket, '--json', 'wallet', 'send', 'Cold', payee, '0.021'], agentEnv);
    const idA = await until('request A parked', async () => (await pendingNow()).find((x) => !before.includes(x)));
    await until('A on both pages', async () => (await readCard(page, '#requests-list', idA) || {}).approve === 'live' && await cardOf(dash, '#dash-requests', idA));
    const errorsBeforeOutage = consoleErrors.length;
    let idB = null;
    await restartDaemon(null, async () => {
      await page.waitForSelector('#stream-down-notice', { timeout: WAIT_MS });
      const held = await cardOf(page, '#requests-list', idA);
      check(held && held.approve === 'held', `while the stream is down, A's Approve is held: ${JSON.stringify(held)}`);
      check(/Not connected to the daemon/.test(await textOf('#stream-down-notice')), 'the page says the stream is down');
      await until('the dashboard saying the stream is down', () => dash.$('#stream-down-notice'));
      for (const [size, label] of [[{ width: 1366, height: 768 }, 'wide'], [{ width: 390, height: 844 }, 'narrow']]) {
        await page.setViewport(size);
        await shotNow(`stream-down-${label}`);
      }
      await page.setViewport({ width: 1280, height: 900 });
    });
    if (restartAgent.exitCode === null && restartAgent.signalCode === null) await new Promise((r) => restartAgent.once('exit', r));
    const closedA = (await api(base, 'GET', '/api/requests')).data.find((r) => r.id === idA);
    check(closedA && /daemon restarted/.test(closedA.closed_reason || ''), `the daemon closed A: ${JSON.stringify(closedA && closedA.closed_reason)}`);
    // Nothing tells the pages of A's end but their own reading once the stream is back.
    const pages = [[page, '#requests-list', 'requests'], [dash, '#dash-requests', 'dashboard']];
    for (const [p, container, label] of pages) {
      step = `the daemon restarted: ${label}`;
      try {
        await until(`A closed on ${label}`, async () => {
          const a = await cardOf(p, container, idA);
          return a && /daemon restarted/.test(a.text) && a.approve === 'none' && !(await p.$('#stream-down-notice'));
        }, 30000);
      } catch (e) {
        fail(`${label} shows A closed, without its buttons, once the daemon is back: ${JSON.stringify(await cardOf(p, container, idA))}`);
      }
    }
    const parkedB = await parkNew('0.022');
    const agentB = parkedB.agent;
    idB = parkedB.id;
    for (const [p, container, label] of pages) {
      step = `the daemon restarted: ${label}`;
      try {
        await until(`B on ${label}`, async () => cardOf(p, container, idB), 30000);
      } catch (e) {
        fail(`${label} shows B, which arrived after the restart`);
      }
    }
    let liveB = null;
    await until('B readable', async () => (liveB = await readCard(page, '#requests-list', idB)) && liveB.approve === 'live').catch(() => {});
    check(liveB && liveB.approve === 'live', `B can be decided on the requests page: ${JSON.stringify(liveB)}`);
    const lastCard = await page.$$eval('#requests-list [data-request-id]', (cards) => cards[cards.length - 1].dataset.requestId);
    check(lastCard === idB, `B, which arrived while the page was shown, joins below the cards shown: ${lastCard}`);
    await shotNow('requests-after-restart');
    consoleErrors.splice(errorsBeforeOutage);
    await dash.close();
    await api(base, 'POST', '/api/requests/deny', { request_id: idB });
    await agentB;

    });
    await section(async () => {
    step = 'requests: back and forward';
    await page.evaluateOnNewDocument(() => { window.addEventListener('pageshow', (e) => { if (e.persisted) window.__fromCache = (window.__fromCache || 0) + 1; }); });
    const shownAfter = async (move, label) => {
      const { agent, id } = await parkNew('0.023');
      await move();
      let shown = null;
      try {
        await until(`the request shown after ${label}`, async () => { shown = await readCard(page, '#requests-list', id); return shown && shown.approve === 'live'; }, 20000);
      } catch (e) { /* reported below */ }
      const cached = await page.evaluate(() => window.__fromCache || 0);
      log(`${label}: /requests shown again from the back/forward cache ${cached} time(s)`);
      check(shown && shown.approve === 'live', `a request that arrived while /requests was away is shown after ${label} (page from the cache: ${cached}): ${JSON.stringify(shown)}`);
      await api(base, 'POST', '/api/requests/deny', { request_id: id });
      await agent;
    };
    await visit('/agents', step);
    await visit('/requests', step);
    await visit('/logs', step);
    await shownAfter(() => page.goBack({ waitUntil: 'domcontentloaded' }), 'Back');
    await page.goBack({ waitUntil: 'domcontentloaded' });
    await settled();
    await shownAfter(() => page.goForward({ waitUntil: 'domcontentloaded' }), 'Forward');

    // ---- A card names the wallet its request is pinned to ----
    });
    await section(async () => {
    step = 'requests: the pinned wallet renamed';
    const created = async (name) => (await api(base, 'POST', '/api/wallets/create', { name, password: null })).data;
    const pay = await created('Pay');
    await api(base, 'POST', '/api/wallets/settings', { wallet_id: pay.id, cluster: 'mainnet', custom_rpc_url: null, auto_refresh_secs: 0 });
    const { agent: payAgent, id: payId } = await (async () => {
      const before = await pendingNow();
      const agent = spawnVorn(['link', '--link-socket-path', agentSocket, '--json', 'wallet', 'send', 'Pay', payee, '0.01'], agentEnv);
      return { agent, id: await until('the request from Pay parked', async () => (await pendingNow()).find((x) => !before.includes(x))) };
    })();
    await api(base, 'POST', '/api/wallets/rename', { wallet_id: pay.id, new_name: 'Old Pay' });
    const newPay = await created('Pay');
    check(newPay && newPay.address !== pay.address, 'a second wallet takes the name Pay');
    const gone = await created('Gone Soon');
    const before = await pendingNow();
    const goneAgent = spawnVorn(['link', '--link-socket-path', agentSocket, '--json', 'wallet', 'send', 'Gone Soon', payee, '0.01'], agentEnv);
    const goneId = await until('the request from Gone Soon parked', async () => (await pendingNow()).find((x) => !before.includes(x)));
    await deleteWalletAsShown(base, gone.id);
    for (const route of ['/requests', '/requests/' + encodeURIComponent(payId)]) {
      await visit(route, `${step} on ${route}`);
      const container = route === '/requests' ? '#requests-list' : '#req-info';
      const payCard = route === '/requests' ? (await cardOf(page, container, payId) || {}).text || '' : await textOf(container);
      check(payCard.includes('Old Pay') && payCard.includes(pay.address) && /Mainnet \(real funds\)/.test(payCard) && !/Devnet/.test(payCard) &&
        !payCard.includes(newPay.address) && /renamed/.test(payCard),
        `${route}: the card names the wallet that pays (Old Pay, mainnet, its address), not the new Pay: ${payCard}`);
    }
    await visit('/requests', 'requests: the pinned wallet deleted');
    const goneCard = (await cardOf(page, '#requests-list', goneId) || {}).text || '';
    check(/deleted while this request waits/.test(goneCard) && goneCard.includes(gone.address), `the card says its wallet is gone: ${goneCard}`);
    await shotNow('requests-pinned-wallets');
    for (const id of [payId, goneId]) await api(base, 'POST', '/api/requests/deny', { request_id: id });
    for (const a of [payAgent, goneAgent]) if (a.exitCode === null && a.signalCode === null) await new Promise((r) => a.once('exit', r));
    await deleteWalletAsShown(base, newPay.id);

    // ---- A send that may have landed is neither success nor failure ----
    });
    let unsure = null;
    await section(async () => {
    step = 'wallet Unsure: a send that may have landed';
    unsure = (await api(base, 'POST', '/api/wallets/create', { name: 'Unsure', password: null })).data;
    await api(base, 'POST', '/api/wallets/airdrop', { wallet_id: unsure.id, amount_sol: 1 });
    const to = web3.Keypair.generate().publicKey.toBase58();
    await walletPage(unsure, step);
    await page.evaluate(() => switchTab('wallet', 'send'));
    await typeInto('#send-recipient', to);
    await typeInto('#send-amount', '0.05');
    // The node takes the transfer and drops it: nobody can tell yet whether it will land.
    await control(rpcUrl, { op: 'faults', route: 'rpc', faults: [{ method: 'sendTransaction', drop: true }] });
    await page.click('#send-btn');
    const said = await waitText('#send-result', /May have landed|Sent!|rror|fail/i);
    const signature = (/Signature (\w+)/.exec(said) || [])[1];
    check(/^May have landed: /.test(said) && signature && !/Send failed|Daemon error|^Failed/.test(said) &&
      (await page.$('#send-result .result-unsure')) && !(await page.$('#send-result .text-red, #send-result .text-green')),
      `the page says the send may have landed, with its signature, neither success nor failure: ${said}`);
    const onChain = (await control(rpcUrl, { op: 'balance', address: unsure.address })).lamports;
    await headerShows(onChain);
    await shotNow('wallet-send-may-have-landed');
    // The same payment again is held by the daemon, naming the earlier send:
    // clicked again, typed another way, and after leaving the page and coming back.
    const heldAgain = async (what) => {
      await page.click('#send-btn');
      const held = await waitText('#send-result', /Not sent|Sent!|May have landed|rror/);
      await sleep(500);
      check(/^Not sent: an earlier send of the same amount to the same recipient may still land/.test(held) && held.includes(signature) &&
        (await page.$('#send-result button.unsure-again')) && (await control(rpcUrl, { op: 'balance', address: to })).lamports === 0,
        `${what}: the page holds the payment, naming the earlier signature, and nothing is paid: ${held}`);
    };
    await heldAgain('the unchanged form');
    await typeInto('#send-amount', '0.050');
    await heldAgain('the amount typed as 0.050');
    await shotNow('wallet-send-held-retyped');
    await visit('/', 'dashboard between two sends');
    await walletPage(unsure, 'wallet Unsure: back to send again');
    await page.evaluate(() => switchTab('wallet', 'send'));
    await typeInto('#send-recipient', to);
    await typeInto('#send-amount', '.05');
    await heldAgain('after going to the dashboard and back');
    await shotNow('wallet-send-held-after-navigating');
    await page.setViewport({ width: 1366, height: 768 });
    await shotNow('wallet-send-held-1366');
    await page.setViewport({ width: 390, height: 844 });
    await shotNow('wallet-send-held-narrow');
    await page.setViewport({ width: 1280, height: 900 });
    // A new blockhash: paying again is a new transaction, not the dropped one resent.
    await control(rpcUrl, { op: 'expireBlockhash' });
    // Read first: the hold pays nothing until it has been on view about a second.
    await page.waitForFunction(() => !document.querySelector('#send-result [data-unread]'), { timeout: WAIT_MS });
    await clickText('#send-result button', 'Pay again anyway');
    const again = await waitText('#send-result', /Sent!|rror|fail|May have|Not sent/);
    check(/^Sent! TX: /.test(again) && (await control(rpcUrl, { op: 'balance', address: to })).lamports === 0.05e9,
      `paying again on purpose pays once: ${again}`);
    const dropped = await control(rpcUrl, { op: 'signatureStatus', signature });
    check(!dropped.known, `the dropped transfer is not on the chain: ${JSON.stringify(dropped)}`);

    step = 'requests: an approved send that may have landed';
    const before = await pendingNow();
    const unsureAgent = runVorn(['link', '--link-socket-path', agentSocket, '--json', 'wallet', 'send', 'Unsure', to, '0.02'], agentEnv);
    const unsureId = await until('the request from Unsure parked', async () => (await pendingNow()).find((x) => !before.includes(x)));
    await visit('/requests', step);
    await until('the card drawn', async () => (await readCard(page, '#requests-list', unsureId) || {}).approve === 'live');
    // The send's own status answer and the first questions after it fail: the
    // chain answers only a few seconds later.
    await control(rpcUrl, { op: 'faults', route: 'rpc', faults: [1, 2, 3].map(() => ({ method: 'getSignatureStatuses', status: 503 })) });
    await page.evaluate((x) => [...document.querySelectorAll('#requests-list [data-request-id]')].find((e) => e.dataset.requestId === x)
      .querySelector('.btn-approve').click(), unsureId);
    const toast = await (await page.waitForSelector('.toast', { timeout: WAIT_MS })).evaluate((e) => e.innerText);
    check(/may have landed/i.test(toast) && !/failed/i.test(toast), `the approval's toast says it may have landed: ${toast}`);
    let unsureCard = '';
    await until('the card saying may have landed', async () => /May have landed/i.test(unsureCard = ((await cardOf(page, '#requests-list', unsureId)) || {}).text || '') || /SUCCEEDED/.test(unsureCard));
    check(/May have landed/i.test(unsureCard) && !/FAILED|Failed:/.test(unsureCard) && /Signature \w+/.test(unsureCard),
      `the card says may have landed, with the signature, and no failure: ${unsureCard}`);
    await shotNow('requests-may-have-landed');
    const agentOut = await unsureAgent;
    check(/may have landed/.test(agentOut.stdout), `the agent is told it may have landed: ${agentOut.stdout}`);
    try {
      await until('the card saying what happened', async () => /SUCCEEDED/.test(unsureCard = ((await cardOf(page, '#requests-list', unsureId)) || {}).text || ''), 40000);
    } catch (e) { /* reported below */ }
    const kept = (await api(base, 'GET', '/api/requests')).data.find((r) => r.id === unsureId);
    check(/SUCCEEDED/.test(unsureCard) && kept && kept.outcome && kept.outcome.success === true,
      `once the chain answers, the card and the stored outcome say the transfer succeeded: ${unsureCard} ${JSON.stringify(kept && kept.outcome)}`);
    await control(rpcUrl, { op: 'clearFaults' });

    // ---- A payment that landed after "may have landed" holds its repeat; a send across a stop ----
    });
    await section(async () => {
    step = 'wallet Landed: the first payment lands after the page said it may have';
    const landedWallet = (await api(base, 'POST', '/api/wallets/create', { name: 'Landed', password: null })).data;
    await api(base, 'POST', '/api/wallets/airdrop', { wallet_id: landedWallet.id, amount_sol: 2 });
    const payee = web3.Keypair.generate().publicKey.toBase58();
    const paid = async (address) => (await control(rpcUrl, { op: 'balance', address })).lamports;
    await walletPage(landedWallet, step);
    await page.evaluate(() => switchTab('wallet', 'send'));
    await typeInto('#send-recipient', payee);
    await typeInto('#send-amount', '0.3');
    // It is on the chain at once; the node does not confirm it in time.
    await control(rpcUrl, { op: 'faults', route: 'rpc', faults: [1, 2].map(() => ({ method: 'getSignatureStatuses', status: 503 })) });
    await page.click('#send-btn');
    const said = await waitText('#send-result', /May have landed|Sent!|rror|fail/i);
    const signature = (/Signature (\w+)/.exec(said) || [])[1];
    check(/^May have landed: /.test(said) && signature, `the page says the send may have landed: ${said}`);
    // The daemon settles it, and the page says so unasked.
    const settledSaid = await waitText('#send-result', /did land|Did not land/);
    check(settledSaid.startsWith('Landed: the transfer that may have landed did land (signature ' + signature + ')'),
      `the page says the first payment landed, with its signature: ${settledSaid}`);
    await shotNow('wallet-send-landed');
    // Retyped, the same payment is held, saying the first landed.
    const heldLanded = async (what) => {
      await page.click('#send-btn');
      const held = await waitText('#send-result', /Not sent|Sent!|rror|May have/);
      check(held.startsWith('Not sent: an earlier send of the same amount to the same recipient landed (signature ' + signature + ')') &&
        (await paid(payee)) === 0.3e9, `${what}: the repeat is held, saying the first landed, and nothing more is paid: ${held}`);
    };
    await typeInto('#send-amount', '0.30');
    await heldLanded('the amount retyped as 0.30');
    await visit('/', 'dashboard between two payments');
    await walletPage(landedWallet, 'wallet Landed: back after the dashboard');
    const kept = await waitText('#kept-sends', /did land/);
    check(kept.includes(signature), `back on the page, it says the first payment landed: ${kept}`);
    await page.setViewport({ width: 1366, height: 768 });
    await shotNow('wallet-kept-send-landed-1366');
    await page.evaluate(() => switchTab('wallet', 'send'));
    await typeInto('#send-recipient', payee);
    await typeInto('#send-amount', '.3');
    await heldLanded('after the dashboard and back');
    await shotNow('wallet-send-held-landed-1366');
    await page.setViewport({ width: 1280, height: 900 });

    step = 'requests: an agent asks the payment that landed again';
    const before = await pendingNow();
    const repeatAgent = runVorn(['link', '--link-socket-path', agentSocket, '--json', 'wallet', 'send', 'Landed', payee, '0.3'], agentEnv);
    const repeatId = await until('the repeat parked', async () => (await pendingNow()).find((x) => !before.includes(x)));
    await visit('/requests', step);
    let repeatCard = '';
    await until('the repeat card drawn', async () => /approving pays again/.test(repeatCard = ((await cardOf(page, '#requests-list', repeatId)) || {}).text || ''));
    check(repeatCard.includes('An earlier send of the same amount to the same recipient landed (signature ' + signature + '): approving pays again.'),
      `the card names the earlier payment, and that approving pays again: ${repeatCard}`);
    await page.setViewport({ width: 1366, height: 768 });
    await shotNow('requests-repeat-names-the-earlier-send-1366');
    await page.setViewport({ width: 1280, height: 900 });
    await api(base, 'POST', '/api/requests/deny', { request_id: repeatId });
    await repeatAgent;
    check((await paid(payee)) === 0.3e9, 'the denied repeat paid nothing');
    await walletPage(landedWallet, 'wallet Landed: a send across a stop');
    await page.evaluate(() => switchTab('wallet', 'send'));

    step = 'wallet Landed: a send whose answer a daemon stop lost';
    const across = web3.Keypair.generate().publicKey.toBase58();
    await typeInto('#send-recipient', across);
    await typeInto('#send-amount', '0.1');
    // The node takes the transfer only 8 s later; the daemon stops meanwhile.
    await control(rpcUrl, { op: 'faults', route: 'rpc', faults: [{ method: 'sendTransaction', delayMs: 8000 }] });
    await page.click('#send-btn');
    await sleep(2000);
    await restartDaemon(null, async () => {
      const lost = await waitText('#send-result', /May have landed|Connection closed|rror|Sent!|Not sent/);
      check(lost.startsWith("May have landed: the connection to the daemon closed before the transfer's outcome came back") &&
        !(await page.$('#send-result .text-red')), `a send whose answer the stop lost may have landed, never failed: ${lost}`);
      await shotNow('wallet-send-across-a-stop');
      await sleep(8000);
    });
    // Its answer never brought its signature, but the daemon kept the send
    // under the command the page sent: once the daemon settles it, the form
    // says how that send ended, by its own signature, and the daemon's kept
    // sends say how each ended, by its own.
    const ended = await waitText('#send-result', /Not known|did land|Did not land/);
    const acrossKept = await waitText('#kept-sends', /did land[\s\S]*did land/);
    const acrossSend = ((await api(base, 'GET', `/api/wallets/${landedWallet.id}`)).data.kept_sends || [])
      .find((k) => k.recipient === across) || {};
    check(typeof acrossSend.command_id === 'string' && acrossSend.signature && acrossSend.signature !== signature &&
      ended === 'Landed: the transfer that may have landed did land (signature ' + acrossSend.signature + ').' &&
      (await page.$('#send-result .result-settled')) && !(await page.$('#send-result .result-not-known')),
      `once the daemon settled it, the form says the lost send landed, with its own signature: ${ended} ${JSON.stringify(acrossSend)}`);
    check((await paid(across)) === 0.1e9 && (acrossKept.match(/did land/g) || []).length === 2,
      `the kept sends say both payments that may have landed landed, each by its signature: ${acrossKept}`);
    await page.$eval('#send-result', (e) => e.scrollIntoView({ block: 'center' }));
    await shotNow('wallet-lost-send-landed');
    await control(rpcUrl, { op: 'clearFaults' });

    // A second payment to P (another amount), lost with a stop before it was
    // signed (the node holds its blockhash): never shown as the first one's landing.
    step = 'wallet Landed: a second send to the same recipient lost before it was signed';
    const sentBefore = (await control(rpcUrl, { op: 'log', clear: false })).log.filter((e) => e.rpcMethod === 'sendTransaction').length;
    await typeInto('#send-recipient', payee);
    await typeInto('#send-amount', '0.2');
    await control(rpcUrl, { op: 'faults', route: 'rpc', faults: [{ method: 'getLatestBlockhash', delayMs: 40000 }] });
    await page.click('#send-btn');
    await sleep(1500);
    await restartDaemon(null, async () => {
      const lost = await waitText('#send-result', /May have landed|rror|Sent!|Not sent/);
      check(lost.startsWith("May have landed: the connection to the daemon closed"), `the second send's answer was lost: ${lost}`);
    }, 'SIGTERM');
    const second = await waitText('#send-result', /Not known|did land|Did not land/);
    check(/^Not known: /.test(second) && !/Landed|did land/.test(second) && !second.includes(signature) &&
      !second.includes(acrossSend.signature), `the lost second send is not known, never another send's outcome: ${second}`);
    const keptNow = await textOf('#kept-sends');
    check(keptNow.includes('did land (signature ' + signature + ')'), `the first payment is still said landed by its own signature: ${keptNow}`);
    const sentAfter = (await control(rpcUrl, { op: 'log', clear: false })).log.filter((e) => e.rpcMethod === 'sendTransaction').length;
    check(sentAfter === sentBefore && (await paid(payee)) === 0.3e9, `the second send never left: ${sentBefore} then ${sentAfter} sent, ${await paid(payee)} paid`);
    for (const [size, label] of [[{ width: 1366, height: 768 }, 'wide'], [{ width: 390, height: 844 }, 'narrow']]) {
      await page.setViewport(size);
      await page.$eval('#send-result', (e) => e.scrollIntoView({ block: 'center' }));
      await shotNow(`wallet-lost-send-not-known-${label}`);
    }
    await page.setViewport({ width: 1280, height: 900 });
    await control(rpcUrl, { op: 'clearFaults' });

    // ---- Create SLK on the agents page: one click, one key, its token once ----
    });
    await section(async () => {
    step = 'agents: three clicks, one key';
    const quickKeys = async () => (await api(base, 'GET', '/api/slks')).data.filter((k) => k.name === 'Read+Send Agent').length;
    const keysBefore = await quickKeys();
    await visit('/agents', step);
    const quickBox = await centreOf('button', 'Create SLK');
    // A double click, then clicks after the token is shown: one gesture, one key.
    await page.mouse.click(quickBox.x, quickBox.y);
    await sleep(150);
    await page.mouse.click(quickBox.x, quickBox.y);
    await until('the quick key made', async () => (await quickKeys()) > keysBefore);
    const made = await waitText('#quick-slk-result', /Token:/);
    for (let i = 0; i < 2; i++) { await page.mouse.click(quickBox.x, quickBox.y); await sleep(150); }
    await sleep(1500);
    check((await quickKeys()) === keysBefore + 1, `a double click and clicks after the token make one key: ${(await quickKeys()) - keysBefore}`);
    check(await page.$eval('#quick-slk-btn', (b) => b.disabled), 'Create SLK stays held once the token is shown');
    const quickToken = (await textOf('#quick-slk-result code')).trim();
    check(quickToken.length > 10 && /all wallets/.test(made) && /per transaction no limit/.test(made) && /shown only this once/.test(made),
      `the page shows the token once, with the key's limits: ${made.replace(quickToken, '<token>')}`);
    await shotNow('agents-key-made');
    await clickText('#quick-slk-result button', 'Create another key');
    check(!(await page.$eval('#quick-slk-btn', (b) => b.disabled)) && !(await textOf('#quick-slk-result')).includes(quickToken),
      'Create another key clears the token and offers the button again');
    check((await quickKeys()) === keysBefore + 1, 'offering the button again makes no key');

    // ---- No secret outlives its form ----
    });
    await section(async () => {
    step = 'wallets/import: the phrase leaves with the page';
    const { generateMnemonic } = require('@scure/bip39');
    const { wordlist } = require('@scure/bip39/wordlists/english.js');
    const phrase = generateMnemonic(wordlist);
    const headers = await new Promise((resolve, reject) => http.get(base + '/wallets/import', (res) => { res.resume(); resolve(res.headers); }).on('error', reject));
    check(/no-store/.test(headers['cache-control'] || ''), `the import page is never stored: ${headers['cache-control']}`);
    await visit('/wallets/import', step);
    await typeInto('#import-name', 'Phrase Import');
    await typeInto('#import-seed', phrase);
    await typeInto('#import-password', 'phrase pass');
    const importBox = await centreOf('button', 'Import');
    await page.mouse.click(importBox.x, importBox.y);
    await page.mouse.click(importBox.x, importBox.y);
    await waitText('#import-result', /Imported|rror|fail/);
    const toasts = await page.$$eval('.toast', (ts) => ts.map((t) => t.innerText));
    check(!toasts.some((t) => /already here/.test(t)), `a second click on Import says nothing beside "Imported": ${JSON.stringify(toasts)}`);
    check(await page.$eval('#import-seed', (e) => e.value === ''), 'the phrase leaves the form once imported');
    await page.waitForFunction(() => location.pathname === '/wallets', { timeout: WAIT_MS });
    await settled();
    await page.goBack({ waitUntil: 'domcontentloaded' });
    await settled();
    const left = await page.evaluate(() => ({ path: location.pathname, seed: byId('import-seed') ? byId('import-seed').value : null,
      text: document.body.innerText }));
    check(left.path === '/wallets/import' && left.seed === '' && !left.text.includes(phrase.split(' ').slice(0, 3).join(' ')),
      `Back shows the import page without the phrase: ${JSON.stringify({ path: left.path, seed: left.seed && left.seed.length })}`);

    step = 'wallet: the exported seed leaves with the page';
    const phraseWallet = (await api(base, 'GET', '/api/wallets/' + encodeURIComponent('Phrase Import'))).data;
    await walletPage(phraseWallet, step);
    await page.evaluate(() => switchTab('wallet', 'settings'));
    await typeInto('#export-password', 'phrase pass');
    await clickText('button', 'Show Seed & Key');
    // Showing a secret is a question, answered once read.
    await questionRead();
    await page.click('[role="dialog"] .question-confirm');
    const shownSeed = await waitText('#export-result', /Seed Phrase|rror|fail|assword/i);
    check(/Seed Phrase/i.test(shownSeed), `the seed is shown on request: ${shownSeed.includes(phrase) ? '(the phrase)' : shownSeed}`);
    await visit('/keys', step);
    await page.goBack({ waitUntil: 'domcontentloaded' });
    await settled();
    const exported = await page.evaluate(() => (byId('export-result') || {}).innerText || '');
    check(!exported.includes(phrase.split(' ')[0] + ' ' + phrase.split(' ')[1]), `Back shows no exported seed: ${exported.length} characters`);

    // ---- Smaller: names, settings, DApp approval, long names, the storage notice ----
    });
    await section(async () => {
    step = 'wallets/create: a name another wallet carries';
    await visit('/wallets/create', step);
    await typeInto('#create-name', 'Unsure');
    await clickText('button', 'Create');
    const sameName = await waitText('#create-result', /Created wallet|rror|fail/);
    check(/Another wallet is also named "Unsure"/.test(sameName) && /ambiguous/.test(sameName) && /by its id/.test(sameName),
      `creating a second "Unsure" says agents must name either by its id: ${sameName}`);
    const twin = (await api(base, 'GET', '/api/wallets')).data.filter((w) => w.name === 'Unsure' && w.id !== unsure.id)[0];
    step = 'wallet: renamed to a name another wallet carries';
    await walletPage(twin, step);
    await page.evaluate(() => switchTab('wallet', 'settings'));
    await typeInto('#rename-input', 'Cold');
    await clickText('button', 'Rename');
    const renamedSame = await waitText('#rename-result', /Renamed/);
    check(/Another wallet is also named "Cold"/.test(renamedSame), `renaming to "Cold" says another wallet has it: ${renamedSame}`);
    await deleteWalletAsShown(base, twin.id);
    });
    await section(async () => {
    step = 'settings: a save changes only what this page changed';
    // The settings as a page saves them: names in lower case, the default network left out.
    const saveSettings = async (change) => {
      const now = (await api(base, 'GET', '/api/settings')).data;
      const saved = await api(base, 'POST', '/api/settings/update', { settings_json: JSON.stringify({ ...now, theme: String(now.theme).toLowerCase(),
        default_cluster: undefined, ...change }) });
      check(saved.ok === true, `the settings are saved: ${JSON.stringify(saved)}`);
    };
    await saveSettings({ log_level: 'info', hide_balance: false });
    await visit('/settings', step);
    const other = await browser.newPage();
    await other.goto(base + '/settings', { waitUntil: 'domcontentloaded' });
    await other.waitForSelector('#set-hide-bal');
    await other.click('#set-hide-bal');
    await other.waitForFunction(() => /Saved/.test(document.querySelector('#settings-save-status').innerText), { timeout: WAIT_MS });
    await other.close();
    await page.bringToFront();
    await page.select('#set-log-level', 'warn');
    await waitText('#settings-save-status', /Saved/);
    const both = (await api(base, 'GET', '/api/settings')).data;
    check(both.hide_balance === true && /warn/i.test(both.log_level), `the other tab's change stays and this one's is saved: ${JSON.stringify({ hide: both.hide_balance, level: both.log_level })}`);
    await saveSettings({ log_level: 'info', hide_balance: false });
    });
    await section(async () => {
    step = 'dapps: three clicks on Approve';
    const held = await newDapp({ relayUrl: relays[0].url, name: 'Three Clicks', description: 'approved once' });
    dapps.push(held);
    const threeClicks = await held.connect({ optionalNamespaces: { solana: { chains: [DEVNET], methods: ['solana_signMessage'], events: [] } } });
    const threeSettled = threeClicks.approval().then((session) => ({ session }), (error) => ({ error }));
    await visit('/dapps', step);
    await typeInto('#wc-uri', threeClicks.uri);
    await clickText('button', 'Connect');
    await waitText('#wc-proposals', /Three Clicks/);
    await page.evaluate((walletId) => { document.querySelector('#wc-proposals .wc-wallet').value = walletId; }, cold.id);
    const sessionsBefore = (await api(base, 'GET', '/api/wc/sessions')).data.length;
    // Brought to where it is clicked, then read there: a button that moved
    // reads afresh.
    await centreOf('#wc-proposals button', 'Approve');
    await proposalRead(/Three Clicks/);
    const approveBox = await centreOf('#wc-proposals button', 'Approve');
    for (let i = 0; i < 3; i++) await page.mouse.click(approveBox.x, approveBox.y);
    const threeResult = await threeSettled;
    await sleep(1500);
    const errors = await page.$$eval('.toast-error', (ts) => ts.map((t) => t.innerText));
    check(threeResult.session && errors.length === 0 && (await api(base, 'GET', '/api/wc/sessions')).data.length === sessionsBefore + 1,
      `three clicks on Approve make one session and no error: ${JSON.stringify(errors)}`);
    if (threeResult.session) await api(base, 'POST', '/api/wc/disconnect', { topic: threeResult.session.topic });
    });
    // ---- A proposal that leaves from under the pointer decides nothing ----
    await section(async () => {
    step = 'dapps: a proposal leaving from under the pointer';
    const pairDapp = async (name) => {
      const d = await newDapp({ relayUrl: relays[0].url, name, description: 'one of two proposals' });
      dapps.push(d);
      const c = await d.connect({ optionalNamespaces: { solana: { chains: [DEVNET], methods: ['solana_signMessage'], events: [] } } });
      const answer = c.approval().then((session) => ({ session }), (error) => ({ error }));
      await api(base, 'POST', '/api/wc/connect', { uri: c.uri });
      const listed = await until(`the proposal of ${name}`, async () => (await api(base, 'GET', '/api/wc/proposals')).data.find((p) => p.peer_name === name));
      return { id: listed.proposal_id, answer };
    };
    const first = await pairDapp('Leaving DApp');
    const next = await pairDapp('Staying DApp');
    await visit('/dapps', step);
    const cardBox = (id) => page.evaluate((x) => {
      const card = [...document.querySelectorAll('#wc-proposals .proposal')].find((c) => c.dataset.proposal === String(x));
      if (!card) return null;
      const r = card.getBoundingClientRect(), approve = card.querySelector('.btn-approve');
      return { top: r.top, gone: card.classList.contains('proposal-gone'), approve: approve ? (approve.disabled ? 'held' : 'live') : 'none', text: card.innerText };
    }, id);
    const readIt = async (id) => {
      await page.evaluate((x) => [...document.querySelectorAll('#wc-proposals .proposal')].find((c) => c.dataset.proposal === String(x))
        .scrollIntoView({ block: 'nearest' }), id);
      await until('the card read', async () => (await cardBox(id) || {}).approve === 'live');
    };
    // Both cards are read; the pointer rests on the first one's Approve.
    await readIt(next.id);
    await readIt(first.id);
    const target = await page.evaluateHandle((x) => [...document.querySelectorAll('#wc-proposals .proposal')]
      .find((c) => c.dataset.proposal === String(x)).querySelector('.btn-approve'), first.id);
    const box = await target.boundingBox();
    const pointer = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    await page.mouse.move(pointer.x, pointer.y);
    const nextBefore = await cardBox(next.id);
    // Decided in another tab, it leaves the list; the page reads the list
    // again when the next proposal arrives.
    await api(base, 'POST', '/api/wc/reject', { proposal_id: first.id });
    // Whether each card's Approve acts the moment it is drawn.
    await page.evaluate(() => {
      window.__drawnLive = [];
      new MutationObserver((changes) => { for (const c of changes) for (const n of c.addedNodes) {
        const approve = n.querySelector && n.querySelector('.btn-approve');
        if (approve) window.__drawnLive.push(!approve.disabled);
      } }).observe(document.querySelector('#wc-proposals'), { childList: true });
    });
    const third = await pairDapp('Arriving DApp');
    const left = async () => { const card = await cardBox(first.id); return !card || card.gone; };
    await until('the first card gone and the arrival drawn', async () => (await left()) && await cardBox(third.id));
    const nextAfter = await cardBox(next.id), arrived = await cardBox(third.id);
    await shotNow('dapps-proposal-left-under-pointer');
    await page.mouse.click(pointer.x, pointer.y);
    await sleep(1500);
    const stillWaiting = (await api(base, 'GET', '/api/wc/proposals')).data.some((p) => String(p.proposal_id) === String(next.id));
    check(stillWaiting && nextAfter && nextBefore && nextAfter.top === nextBefore.top,
      `a click where the left proposal's Approve was decides nothing, and the other card stays where it was: ${JSON.stringify({ stillWaiting, nextBefore, nextAfter })}`);
    check(/Leaving DApp: no longer waiting/.test((await cardBox(first.id) || {}).text || ''), 'the left proposal\'s place says it no longer waits');
    // The arrival joins below, and its Approve acts only once it has been read.
    const drawnLive = await page.evaluate(() => window.__drawnLive);
    check(arrived.top > nextAfter.top && drawnLive.length === 1 && drawnLive[0] === false,
      `an arrival joins below the card shown, its Approve held until read: ${JSON.stringify({ arrived, nextAfter, drawnLive })}`);
    await readIt(third.id);
    for (const [size, label] of [[{ width: 1366, height: 768 }, 'wide'], [{ width: 390, height: 844 }, 'narrow']]) {
      await page.setViewport(size);
      await shotNow(`dapps-proposals-after-one-left-${label}`);
    }
    await page.setViewport({ width: 1366, height: 768 });
    const violations = await seriousViolations();
    check(violations.length === 0, `no serious or critical accessibility violation among the proposals: ${violations.join(', ')}`);
    await page.setViewport({ width: 1280, height: 900 });
    for (const d of [next, third]) await api(base, 'POST', '/api/wc/reject', { proposal_id: d.id });
    const answers = await Promise.all([first.answer, next.answer, third.answer]);
    check(answers.every((a) => a.error), `no DApp got a session: ${JSON.stringify(answers.map((a) => a.session ? 'session' : 'refused'))}`);
    });

    await section(async () => {
    step = 'requests: a token by its symbol';
    const symbolMint = (await control(rpcUrl, { op: 'createMint', decimals: 6 })).mint;
    await control(rpcUrl, { op: 'setMetadata', mint: symbolMint, name: 'Test Token', symbol: 'TSTK' });
    await control(rpcUrl, { op: 'mintTo', mint: symbolMint, owner: cold.address, amount: '1000000' });
    const beforeToken = await pendingNow();
    const tokenAgent = spawnVorn(['link', '--link-socket-path', agentSocket, '--json', 'wallet', 'token-send', 'Cold', symbolMint, payee, '0.5'], agentEnv);
    const tokenId = await until('the token request parked', async () => (await pendingNow()).find((x) => !beforeToken.includes(x)));
    await visit('/requests', step);
    const tokenCard = (await cardOf(page, '#requests-list', tokenId) || {}).text || '';
    check(/Token\s+TSTK/.test(tokenCard) && tokenCard.includes(symbolMint), `the card names the token by its symbol, with its mint: ${tokenCard}`);
    await api(base, 'POST', '/api/requests/deny', { request_id: tokenId });
    if (tokenAgent.exitCode === null && tokenAgent.signalCode === null) await new Promise((r) => tokenAgent.once('exit', r));
    const symbolStep = 'key page: tokens by their symbol';
    step = symbolStep;
    const symbolKey = (await api(base, 'POST', '/api/slks/create', { name: 'by symbol', wallet_ids: [], all_wallets: true, can_send_tokens: true,
      allowed_tokens: [symbolMint], denied_tokens: null,
      token_constraints: { [symbolMint]: { max_amount_per_tx: '1', total_budget: '2', recipient_whitelist: [] } } })).data;
    for (const [size, label] of [[{ width: 1366, height: 768 }, 'wide'], [{ width: 390, height: 844 }, 'narrow']]) {
      await page.setViewport(size);
      await visit('/keys/' + symbolKey.id.slice(0, 8), `${symbolStep} ${label}`);
      const limits = await textOf('#slk-limits');
      check(/Allowed tokens\s+only\s+TSTK/.test(limits) && limits.includes(symbolMint) && /Token TSTK/.test(limits),
        `the key page names its tokens by symbol, the mint beside it, at ${label}: ${limits}`);
      await noSidewaysPanning(`the key page with a token by its symbol at ${label}`);
    }
    await page.setViewport({ width: 1280, height: 900 });
    await api(base, 'POST', '/api/slks/delete', { slk_id: symbolKey.id });
    step = 'dashboard: a 200-character name';
    const longName = 'L'.repeat(200);
    const long = (await api(base, 'POST', '/api/wallets/create', { name: longName, password: null })).data;
    for (const [size, label] of [[{ width: 1366, height: 768 }, 'wide'], [{ width: 390, height: 844 }, 'narrow']]) {
      await page.setViewport(size);
      await visit('/', `${step} ${label}`);
      const fits = await page.evaluate((id) => {
        const item = [...document.querySelectorAll('#dash-wallets .list-item')].find((i) => i.getAttribute('href').endsWith(id.slice(0, 4)));
        // Where the figure's text is drawn, which may be past its box.
        const figure = document.createRange();
        figure.selectNodeContents(item.querySelector('.wallet-balance'));
        const card = item.closest('.card').getBoundingClientRect(), balance = figure.getBoundingClientRect();
        const name = item.querySelector('.wallet-main').getBoundingClientRect();
        return { inside: balance.right <= card.right + 1 && balance.left >= name.right - 1, balance: [balance.left, balance.right],
                 card: [card.left, card.right], name: [name.left, name.right] };
      }, long.id);
      check(fits.inside, `the balance stays inside the Dashboard card beside a 200-character name at ${label}: ${JSON.stringify(fits)}`);
      await noSidewaysPanning(`the Dashboard with a 200-character name at ${label}`);
    }
    await page.setViewport({ width: 1280, height: 900 });
    await deleteWalletAsShown(base, long.id);
    });
    await section(async () => {
    step = 'request detail: the daemon restarts';
    const decidedId = (await api(base, 'GET', '/api/requests')).data.find((r) => r.status !== 'Pending').id;
    await visit('/requests/' + encodeURIComponent(decidedId), step);
    const errorsBeforeOutage = consoleErrors.length;
    await restartDaemon(null, async () => {
      await waitText('#req-info', /Error|not reachable/);
      // A record that cannot be read, for the notice every page shows.
      const db = path.join(dirs.data, fs.readdirSync(dirs.data).find((f) => f.endsWith('.db')));
      await new Promise((resolve, reject) => execFile('sqlite3', [db, "INSERT INTO wallets (id, name, network, public_address, private_key_hash, created_at, unlock_timeout_secs) VALUES ('67e55044-10b1-426f-9247-bb680e5fe0c2', 'unreadable', 'solana', 'B', '', '2024-05-01T07:00:00+00:00', 'soon')"],
        (error) => (error ? reject(error) : resolve())));
    });
    try {
      await waitText('#req-info', /Action/);
    } catch (e) { fail(`the request page draws the request again once the daemon is back: ${await textOf('#req-info')}`); }
    step = 'storage notice on every page';
    for (const route of ['/requests', '/wallets', '/keys', '/agents']) {
      await visit(route, `${step}: ${route}`);
      let notice = '';
      try { notice = await waitText('#storage-notice', /could not be read/); } catch (e) { /* reported below */ }
      check(/1 record could not be read/.test(notice), `${route} shows the storage notice: ${notice}`);
    }
    await page.setViewport({ width: 390, height: 844 });
    await visit('/requests', `${step} at 390 px`);
    await noSidewaysPanning('the storage notice at 390 px');
    await page.setViewport({ width: 1280, height: 900 });
    consoleErrors.splice(errorsBeforeOutage);
    // ---- The relay cannot be reached when the daemon starts ----
    });
    // ---- A reading of the requests that never finishes holds none after it, and Back reads again ----
    await section(async () => {
    step = 'requests: a reading that never finishes';
    await visit('/requests', step);
    const cdp = await page.target().createCDPSession();
    const held = [];
    let holding = 0;
    cdp.on('Fetch.requestPaused', (ev) => {
      if (holding > 0) { holding--; held.push(ev.requestId); return; }
      cdp.send('Fetch.continueRequest', { requestId: ev.requestId }).catch(() => {});
    });
    await cdp.send('Fetch.enable', { patterns: [{ urlPattern: '*/api/requests', requestStage: 'Request' }] });
    try {
      holding = 1;
      const first = await parkNew('0.031');
      await until('a reading of the requests held', async () => held.length === 1, 20000);
      const second = await parkNew('0.032');
      let shown = null;
      try {
        await until('the request after the held reading', async () => { shown = await readCard(page, '#requests-list', second.id); return shown && shown.approve === 'live'; }, 40000);
      } catch (e) { /* reported below */ }
      check(shown && shown.approve === 'live', `a request that came after a reading that never finished is shown: ${JSON.stringify(shown)}`);
      // Left while a reading is held, a request decided and one come meanwhile, then Back.
      holding = 1;
      await api(base, 'POST', '/api/requests/deny', { request_id: second.id });
      await until('a reading held again', async () => held.length === 2, 20000);
      await visit('/logs', step);
      await api(base, 'POST', '/api/requests/deny', { request_id: first.id });
      const third = await parkNew('0.033');
      await page.goBack({ waitUntil: 'domcontentloaded' });
      let back = null, denied = null;
      try {
        await until('the requests read again after Back', async () => {
          back = await readCard(page, '#requests-list', third.id);
          denied = await cardOf(page, '#requests-list', first.id);
          return back && back.approve === 'live' && denied && denied.approve === 'none';
        }, 40000);
      } catch (e) { /* reported below */ }
      const cached = await page.evaluate(() => window.__fromCache || 0);
      check(back && back.approve === 'live' && denied && denied.approve === 'none',
        `after Back (from the cache ${cached} time(s)) the page shows what changed while a reading was held: ${JSON.stringify({ back, denied })}`);
      await api(base, 'POST', '/api/requests/deny', { request_id: third.id });
      await Promise.all([first.agent, second.agent, third.agent]);
    } finally {
      for (const id of held) await cdp.send('Fetch.failRequest', { requestId: id, errorReason: 'Aborted' }).catch(() => {});
      await cdp.send('Fetch.disable').catch(() => {});
      await cdp.detach().catch(() => {});
    }
    });
    // ---- Two tabs save different settings at the same moment: both are kept ----
    await section(async () => {
    step = 'settings: two tabs save at once';
    const tabs = [page, await browser.newPage()];
    const sessions = [];
    try {
      for (const tab of tabs) {
        await tab.goto(base + '/settings', { waitUntil: 'domcontentloaded' });
        await tab.waitForSelector('#set-hide-bal');
        await tab.waitForSelector('#set-log-level');
      }
      // Each save waits until the other tab's has been sent too: both read the
      // settings before either is stored.
      await releaseTogether(tabs, '*/api/settings/update', sessions);
      for (let round = 1; round <= 4; round++) {
        const hide = !(await api(base, 'GET', '/api/settings')).data.hide_balance;
        const level = round % 2 ? 'warn' : 'error';
        for (const tab of tabs) await tab.evaluate(() => byId('settings-save-status').replaceChildren());
        await Promise.all([tabs[0].evaluate(() => byId('set-hide-bal').click()),
          tabs[1].evaluate((l) => { const s = byId('set-log-level'); s.value = l; s.dispatchEvent(new Event('change')); }, level)]);
        const said = [];
        for (const tab of tabs) {
          // Polled by time: a tab behind another draws no frames.
          await tab.waitForFunction(() => /\S/.test(byId('settings-save-status').innerText), { timeout: WAIT_MS, polling: 50 });
          said.push(await tab.$eval('#settings-save-status', (e) => e.innerText));
        }
        const now = (await api(base, 'GET', '/api/settings')).data;
        check(now.hide_balance === hide && String(now.log_level).toLowerCase() === level && said.every((t) => /Saved/.test(t)),
          `round ${round}: both tabs say "Saved" and both changes are kept: ${JSON.stringify({ hide: now.hide_balance, level: now.log_level, said })}`);
      }
    } finally {
      for (const cdp of sessions) { await cdp.send('Fetch.disable').catch(() => {}); await cdp.detach().catch(() => {}); }
      await tabs[1].close();
      const now = (await api(base, 'GET', '/api/settings')).data;
      await api(base, 'POST', '/api/settings/update', { settings_json: JSON.stringify({ ...now, theme: String(now.theme).toLowerCase(),
        default_cluster: undefined, log_level: 'info', hide_balance: false }) });
    }
    });
    // ---- Two tabs make the same name at once: the second says so ----
    await section(async () => {
    step = 'wallets/create: two tabs, one name';
    const tabs = [page, await browser.newPage()];
    const sessions = [];
    const name = 'Both Tabs';
    try {
      for (const tab of tabs) {
        await tab.goto(base + '/wallets/create', { waitUntil: 'domcontentloaded' });
        await tab.waitForSelector('#create-name');
        await tab.type('#create-name', name);
      }
      // Both creations reach the daemon once both tabs have asked.
      await releaseTogether(tabs, '*/api/wallets/create', sessions);
      await Promise.all(tabs.map((tab) => tab.evaluate(() => byId('create-btn').click())));
      const said = [];
      for (const tab of tabs) {
        await tab.waitForFunction(() => /Created wallet|rror|fail/.test(byId('create-result').innerText), { timeout: WAIT_MS, polling: 50 });
        said.push(await tab.$eval('#create-result', (e) => e.innerText));
      }
      const made = (await api(base, 'GET', '/api/wallets')).data.filter((w) => w.name === name);
      const noticed = said.filter((t) => /Another wallet is also named "Both Tabs"/.test(t));
      check(made.length === 2 && noticed.length >= 1 && noticed.every((t) => made.some((w) => t.includes(w.id.slice(0, 8)))),
        `of two tabs that make "Both Tabs" at once, the second says another wallet has the name: ${JSON.stringify({ made: made.length, said })}`);
      for (const w of made) await deleteWalletAsShown(base, w.id);
    } finally {
      for (const cdp of sessions) { await cdp.send('Fetch.disable').catch(() => {}); await cdp.detach().catch(() => {}); }
      await tabs[1].close();
    }
    });
    // ---- An agent that names a name two wallets carry is refused at once ----
    await section(async () => {
    step = 'agents: a name two wallets carry';
    const twins = [];
    for (let i = 0; i < 2; i++) twins.push((await api(base, 'POST', '/api/wallets/create', { name: 'Two Named', password: null })).data);
    const asking = (await api(base, 'POST', '/api/slks/create', { name: 'asks when refused', wallet_ids: [], all_wallets: true,
      can_balance: true, can_send: false, fallback_to_approval: true })).data;
    const before = await pendingNow();
    for (const [label, args] of [['a send without a key', ['wallet', 'send', 'Two Named', payee, '0.01']],
      ['a balance without a key', ['wallet', 'balance', 'Two Named']],
      ['a send under a key that asks when it refuses', ['wallet', 'send', 'Two Named', payee, '0.01', '--slk', asking.token]]]) {
      const agent = spawnVorn(['link', '--link-socket-path', agentSocket, '--json', ...args], agentEnv);
      const ended = await Promise.race([new Promise((r) => agent.once('exit', (code) => r({ code }))), sleep(15000).then(() => null)]);
      const parked = (await pendingNow()).filter((x) => !before.includes(x));
      check(ended && ended.code !== 0 && /Wallet name is ambiguous: 'Two Named' is the name of 2 wallets/.test(agent.output) && parked.length === 0,
        `${label} naming "Two Named" is refused at once as ambiguous, nothing parked: ${JSON.stringify({ ended, parked: parked.length, said: agent.output.slice(0, 300) })}`);
      for (const id of parked) await api(base, 'POST', '/api/requests/deny', { request_id: id });
      if (!ended) await new Promise((r) => { agent.once('exit', r); agent.kill(); });
    }
    for (const w of twins) await deleteWalletAsShown(base, w.id);
    await api(base, 'POST', '/api/slks/delete', { slk_id: asking.id });
    });
    // ---- The delete dialog of a wallet a request waits on says so ----
    await section(async () => {
    step = 'wallet Awaited: delete dialog with a request waiting';
    const awaited = (await api(base, 'POST', '/api/wallets/create', { name: 'Awaited', password: null })).data;
    const before = await pendingNow();
    const agent = runVorn(['link', '--link-socket-path', agentSocket, '--json', 'wallet', 'send', 'Awaited', payee, '0.01'], agentEnv);
    const id = await until('the request from Awaited parked', async () => (await pendingNow()).find((x) => !before.includes(x)));
    await walletPage(awaited, step);
    await page.evaluate(() => switchTab('wallet', 'settings'));
    await clickText('button', 'Delete Wallet');
    await page.waitForSelector('#delete-confirm-btn');
    const asked = await textOf('[role="dialog"]');
    check(/A request is waiting for your approval to pay from this wallet/.test(asked), `the delete dialog says a request waits on the wallet: ${asked}`);
    for (const [size, label] of [[{ width: 1366, height: 768 }, 'wide'], [{ width: 390, height: 844 }, 'narrow']]) {
      await page.setViewport(size);
      await shotNow(`delete-dialog-waiting-${label}`);
    }
    await page.setViewport({ width: 1280, height: 900 });
    await page.keyboard.press('Escape');
    await api(base, 'POST', '/api/requests/deny', { request_id: id });
    await agent;
    await deleteWalletAsShown(base, awaited.id);
    });
    // ---- The web's questions: an answer counts only once its question was read ----
    // Each question whose answer cannot be undone is shown, then answered
    // about 150 ms later as a human does by accident (a click or a tap meant
    // for what was there before, a double click, Enter pressed twice or held
    // down): nothing is done, and a press the page hears says so. Answered
    // once it has been in view past its second, it acts.
    const EARLY_MS = 150;
    // Longer than the reading time: an answer kept for later would have acted by now.
    const AFTERWARDS_MS = 2500;
    const READ_FIRST = /^(Nothing \w+|Not disconnected): the (request|question) was shown under a second, read it first$/;
    const WIDE_VIEW = { width: 1366, height: 768 }, NARROW_VIEW = { width: 390, height: 844 };
    const TOUCH_VIEW = { width: 390, height: 844, isMobile: true, hasTouch: true };
    // The middle of the control, in view, where a press lands on it and on nothing else.
    const centreOfFirst = async (selector) => {
      const at = await page.$eval(selector, (e) => {
        e.scrollIntoView({ block: 'center' });
        const r = e.getBoundingClientRect(), x = r.left + r.width / 2, y = r.top + r.height / 2;
        return { x, y, hit: e.contains(document.elementFromPoint(x, y)) };
      });
      if (!at.hit) throw new Error(`${selector} is not where a press would land`);
      return at;
    };
    const PRESSES = {
      click: async (selector) => { const at = await centreOfFirst(selector); await page.mouse.click(at.x, at.y); },
      'double click': async (selector) => { const at = await centreOfFirst(selector); await page.mouse.click(at.x, at.y, { count: 2 }); },
      tap: async (selector) => { const at = await centreOfFirst(selector); await page.touchscreen.tap(at.x, at.y); },
      Enter: async (selector) => { await page.$eval(selector, (b) => b.focus()); await page.keyboard.press('Enter'); },
      'Enter held': async (selector) => { await page.$eval(selector, (b) => b.focus()); await holdKey('Enter', 1600); },
    };
    const innerTextOr = (selector, otherwise) => page.$eval(selector, (e) => e.innerText.trim()).catch(() => otherwise);
    const statusOfRequest = async (id) => ((await api(base, 'GET', '/api/requests')).data.find((r) => r.id === id) || {}).status;
    await section(async () => {
    step = 'questions: /requests/{id} answered before it was read';
    const asker = (await api(base, 'POST', '/api/wallets/create', { name: 'Asker', password: null })).data;
    await api(base, 'POST', '/api/wallets/airdrop', { wallet_id: asker.id, amount_sol: 1 });
    // Each way of answering too soon meets a request of its own, paying a payee of its own.
    const parkFromAsker = async () => {
      const to = web3.Keypair.generate().publicKey.toBase58();
      const before = await pendingNow();
      const agent = runVorn(['link', '--link-socket-path', agentSocket, '--json', 'wallet', 'send', 'Asker', to, '0.1'], agentEnv);
      const id = await until('the request from Asker parked', async () => (await pendingNow()).find((x) => !before.includes(x)));
      return { agent, id, paid: async () => (await control(rpcUrl, { op: 'balance', address: to })).lamports };
    };
    const approve = '#req-info .btn-approve';
    // The request's page opened afresh; when it drew the request.
    const showRequest = async (id, view) => {
      await page.setViewport(view);
      await page.goto(base + '/requests/' + encodeURIComponent(id), { waitUntil: 'domcontentloaded' });
      await page.waitForFunction(() => document.querySelector('#req-info .info-row'), { timeout: WAIT_MS });
      return Date.now();
    };
    const answeredTooSoon = [];
    for (const [manner, view, label] of [['click', WIDE_VIEW, 'wide'], ['double click', WIDE_VIEW, 'wide'], ['Enter held', WIDE_VIEW, 'wide'],
      ['tap', TOUCH_VIEW, 'narrow']]) {
      step = `questions: /requests/{id}, ${manner} ${EARLY_MS} ms after it showed (${view.width}x${view.height})`;
      const r = await parkFromAsker();
      answeredTooSoon.push(r);
      const shownAt = await showRequest(r.id, view);
      if (!(await page.$(approve))) { fail(`the page offers no Approve: ${await statusOfRequest(r.id)}`); continue; }
      await sleep(shownAt + EARLY_MS - Date.now());
      const pressedAfter = Date.now() - shownAt;
      await PRESSES[manner](approve);
      await sleep(AFTERWARDS_MS);
      const said = await innerTextOr('#req-info .request-progress', '');
      // A held button takes no key: only a pointer's press is answered in words.
      const heard = manner !== 'Enter held';
      check(pressedAfter < 1000 && (await statusOfRequest(r.id)) === 'Pending' && (await r.paid()) === 0 && (!heard || READ_FIRST.test(said)),
        `${manner} ${pressedAfter} ms after the request showed decides nothing${heard ? ' and says why' : ''}: ` +
        `${await statusOfRequest(r.id)}, ${await r.paid()} lamports paid, "${said}"`);
      if (manner === 'click' || manner === 'tap') await shotNow(`request-page-too-soon-${label}`);
    }
    step = 'questions: /requests/{id}, a click once read';
    const read = await parkFromAsker();
    const shownAt = await showRequest(read.id, WIDE_VIEW);
    await page.waitForFunction((sel) => document.querySelector(sel) && !document.querySelector(sel).disabled, { timeout: WAIT_MS }, approve);
    await sleep(shownAt + 1500 - Date.now());
    await page.click(approve);
    const out = await read.agent;
    check(out.code === 0 && /"success": true/.test(out.stdout) && (await read.paid()) === 0.1e9,
      `a click once the request was read approves it: ${await read.paid()} lamports paid, ${out.stdout}${out.stderr}`);
    await waitText('#req-info', /Succeeded/);
    await page.setViewport(NARROW_VIEW);
    await shotNow('request-page-approved-narrow');
    // The agents answered too soon stop waiting.
    for (const r of answeredTooSoon) {
      if ((await statusOfRequest(r.id)) === 'Pending') await api(base, 'POST', '/api/requests/deny', { request_id: r.id });
      await r.agent;
    }
    });

    await section(async () => {
    step = 'questions: Delete Wallet of an empty wallet, Enter twice';
    const empty = (await api(base, 'POST', '/api/wallets/create', { name: 'Empty Asker', password: null })).data;
    const kept = async () => (await api(base, 'GET', '/api/wallets')).data.some((w) => w.id === empty.id);
    const dialogs = () => page.$$eval('[role="dialog"]', (ds) => ds.length);
    // The Danger Zone's button, with the focus, as Tab leaves it.
    const focusDangerZone = () => page.evaluate(() => {
      switchTab('wallet', 'settings');
      [...document.querySelectorAll('main button')].find((b) => b.innerText.trim() === 'Delete Wallet' && !b.closest('[role="dialog"]')).focus();
    });
    // The dialog's first focus is on Cancel: Shift+Tab moves it to the dialog's Delete Wallet.
    const focusDeleteInDialog = async () => {
      await page.keyboard.down('Shift');
      await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
      check(await page.evaluate(() => document.activeElement && document.activeElement.id === 'delete-confirm-btn'),
        'Shift+Tab from Cancel reaches the dialog\'s Delete Wallet');
    };
    await page.setViewport(WIDE_VIEW);
    await walletPage(empty, step);
    for (const [manner, afterMs] of [['Enter, Enter', 150], ['Enter, Enter', 300], ['Enter, Enter', 600], ['Enter held', 0]]) {
      step = `questions: Delete Wallet of an empty wallet, ${manner}${afterMs ? ` ${afterMs} ms apart` : ''}`;
      await focusDangerZone();
      let pressedAfter = 0;
      if (manner === 'Enter held') {
        // Pressed on the page's button and held: its repeats reach the dialog's own.
        await holdKey('Enter', 1600);
      } else {
        await page.keyboard.press('Enter');
        await page.waitForSelector('[role="dialog"] #delete-confirm-btn');
        const shownAt = Date.now();
        await focusDeleteInDialog();
        await sleep(shownAt + afterMs - Date.now());
        pressedAfter = Date.now() - shownAt;
        await page.keyboard.press('Enter');
      }
      await sleep(AFTERWARDS_MS);
      if (!(await kept())) { fail(`${manner} ${pressedAfter} ms after the dialog opened deletes the wallet`); break; }
      const said = await innerTextOr('[role="dialog"] .question-said', 'no dialog');
      const asked = await dialogs();
      check(pressedAfter < 1000 && asked === 1 && (manner === 'Enter held' ? said === '' : READ_FIRST.test(said)),
        `${manner} ${pressedAfter} ms after the dialog opened keeps the wallet${manner === 'Enter held' ? '' : ' and says why'}, in one dialog (${asked}): "${said}"`);
      if (afterMs === 150) {
        for (const [view, label] of [[WIDE_VIEW, 'wide'], [NARROW_VIEW, 'narrow']]) {
          await page.setViewport(view);
          await shotNow(`delete-wallet-too-soon-${label}`);
        }
        await page.setViewport(WIDE_VIEW);
      }
      while (await page.$('[role="dialog"]')) await page.keyboard.press('Escape');
    }
    step = 'questions: Delete Wallet of an empty wallet, Enter once read';
    if (await kept()) {
      await focusDangerZone();
      await page.keyboard.press('Enter');
      await page.waitForSelector('[role="dialog"] #delete-confirm-btn');
      const askedAt = Date.now();
      await focusDeleteInDialog();
      await questionRead();
      await sleep(askedAt + 1500 - Date.now());
      await Promise.all([page.waitForNavigation({ waitUntil: 'domcontentloaded' }), page.keyboard.press('Enter')]);
      check(!(await kept()), 'Enter once the dialog was read deletes the empty wallet');
    }
    });

    await section(async () => {
    step = 'questions: a request that arrived under a dialog';
    await visit('/requests', step);
    await page.waitForSelector('#clear-resolved-btn:not(.hidden)');
    await page.click('#clear-resolved-btn');
    const covering = await page.waitForSelector('[role="dialog"]', { timeout: 5000 }).catch(() => null);
    if (!covering) { fail('Clear All Approved/Denied opens no dialog of the page\'s own'); return; }
    const { agent, id } = await parkNew('0.021');
    await until('its card drawn under the dialog', () => cardOf(page, '#requests-list', id));
    // In the window, under the dialog, for longer than its second; then the dialog goes.
    await page.evaluate((x) => [...document.querySelectorAll('#requests-list [data-request-id]')]
      .find((c) => c.dataset.requestId === x).scrollIntoView({ block: 'center' }), id);
    await sleep(AFTERWARDS_MS);
    await page.keyboard.press('Escape');
    const uncoveredAt = Date.now();
    const deny = await page.evaluateHandle((x) => [...document.querySelectorAll('#requests-list [data-request-id]')]
      .find((c) => c.dataset.requestId === x).querySelector('.btn-deny'), id);
    const box = await deny.boundingBox();
    await sleep(uncoveredAt + EARLY_MS - Date.now());
    const pressedAfter = Date.now() - uncoveredAt;
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await sleep(AFTERWARDS_MS);
    check(pressedAfter < 1000 && (await statusOfRequest(id)) === 'Pending',
      `a click ${pressedAfter} ms after the dialog over it went decides nothing: ${await statusOfRequest(id)}`);
    await decideOn('#requests-list .btn-deny', 'Deny');
    await until('the request denied once read', async () => (await statusOfRequest(id)) === 'Denied');
    await agent;
    });

    await section(async () => {
    const keyFor = async (name) => (await api(base, 'POST', '/api/slks/create', { name, wallet_ids: [], all_wallets: true, can_balance: true })).data;
    const keyNow = async (keyId) => (await api(base, 'GET', '/api/slks')).data.find((k) => k.id === keyId);
    const requestListed = async (id) => (await api(base, 'GET', '/api/requests')).data.some((r) => r.id === id);
    const deniedRequest = async () => {
      const { agent, id } = await parkNew('0.022');
      await api(base, 'POST', '/api/requests/deny', { request_id: id });
      await agent;
      return id;
    };
    // A list drawn from what the page fetches after it loads: the row is pressed once it is there.
    const pressInRow = async (rows, name, label) => {
      await page.waitForFunction((r, n) => [...document.querySelectorAll(r)].some((e) => e.innerText.includes(n)),
        { timeout: 10000 }, rows, name);
      await page.evaluate((r, n, l) => {
        const row = [...document.querySelectorAll(r)].find((e) => e.innerText.includes(n));
        [...row.querySelectorAll('button')].find((b) => b.innerText.trim() === l).click();
      }, rows, name, label);
    };
    const contactAddress = web3.Keypair.generate().publicKey.toBase58();
    const QUESTIONS = [
      { what: 'a key revoked', early: 'Enter', prepare: () => keyFor('revoke me'),
        open: async (k) => { await visit('/keys/' + k.id.slice(0, 8), step); await clickText('#slk-info button', 'Revoke'); },
        done: async (k) => (await keyNow(k.id)).revoked === true },
      { what: 'a key deleted', early: 'click', prepare: () => keyFor('delete me'),
        open: async () => { await visit('/keys', step); await pressInRow('main .list-item', 'delete me', 'Delete'); },
        done: async (k) => !(await keyNow(k.id)) },
      { what: 'a DApp disconnected', early: 'Enter',
        prepare: async () => {
          const d = await newDapp({ relayUrl: relays[0].url, name: 'Asking DApp', description: 'disconnected once read' });
          dapps.push(d);
          const c = await d.connect({ optionalNamespaces: { solana: { chains: [DEVNET], methods: ['solana_signMessage'], events: [] } } });
          const session = c.approval();
          await api(base, 'POST', '/api/wc/connect', { uri: c.uri });
          const p = await until('the proposal of Asking DApp', async () => (await api(base, 'GET', '/api/wc/proposals')).data.find((x) => x.peer_name === 'Asking DApp'));
          await api(base, 'POST', '/api/wc/approve', { proposal_id: p.proposal_id, wallet_id: cold.id });
          const subject = { topic: (await session).topic, heard: false };
          // The DApp may hear the settlement before the daemon lists the session;
          // the page draws only what the daemon lists when it loads.
          await until('the session of Asking DApp listed', async () =>
            (await api(base, 'GET', '/api/wc/sessions')).data.some((x) => x.topic === subject.topic));
          nextDeleteRequest(d).then(() => { subject.heard = true; });
          return subject;
        },
        open: async (s) => { await visit('/dapps', step); await pressInRow('#wc-sessions .wc-session', 'Asking DApp', 'Disconnect'); },
        done: async (s) => s.heard, staysOnPage: true },
      { what: 'a contact deleted', early: 'click', shots: true,
        prepare: async () => (await api(base, 'POST', '/api/address-book/add', { name: 'Asked Contact', address: contactAddress })).data,
        open: async () => { await visit('/address-book', step); await pressInRow('#contacts-list .list-item', 'Asked Contact', 'Delete'); },
        done: async () => !(await api(base, 'GET', '/api/address-book')).data.some((c) => c.address === contactAddress) },
      { what: 'a request deleted from history', early: 'Enter', prepare: deniedRequest,
        open: async (id) => { await visit('/requests/' + encodeURIComponent(id), step); await clickText('#req-info button', 'Delete from history'); },
        done: async (id) => !(await requestListed(id)) },
      { what: 'the approved and denied requests cleared', early: 'click', prepare: deniedRequest,
        open: async () => { await visit('/requests', step); await page.waitForSelector('#clear-resolved-btn:not(.hidden)'); await page.click('#clear-resolved-btn'); },
        done: async (id) => !(await requestListed(id)) },
    ];
    for (const q of QUESTIONS) {
      try {
        step = `questions: ${q.what}, ${q.early} ${EARLY_MS} ms after its dialog opened`;
        const subject = await q.prepare();
        await q.open(subject);
        const dialog = await page.waitForSelector('[role="dialog"] .question-confirm', { timeout: 5000 }).catch(() => null);
        const shownAt = Date.now();
        if (!dialog) {
          await sleep(AFTERWARDS_MS);
          fail(`no dialog of the page's own asks first: ${(await q.done(subject)) ? 'done at once' : 'nothing done'}`);
          continue;
        }
        await sleep(shownAt + EARLY_MS - Date.now());
        const pressedAfter = Date.now() - shownAt;
        await PRESSES[q.early]('[role="dialog"] .question-confirm');
        await sleep(AFTERWARDS_MS);
        const said = await innerTextOr('[role="dialog"] .question-said', 'no dialog');
        check(pressedAfter < 1000 && !(await q.done(subject)) && READ_FIRST.test(said),
          `${q.early} ${pressedAfter} ms after the dialog opened does nothing and says why: "${said}"`);
        if (q.shots) {
          for (const [view, label] of [[WIDE_VIEW, 'wide'], [NARROW_VIEW, 'narrow']]) {
            await page.setViewport(view);
            await shotNow(`question-too-soon-${label}`);
          }
          await page.setViewport(WIDE_VIEW);
          const violations = await seriousViolations();
          check(violations.length === 0, `no serious or critical accessibility violation in a question's dialog: ${violations.join(', ')}`);
          const focus = await page.evaluate(() => ({ inside: !!document.activeElement.closest('[role="dialog"][aria-modal="true"]'),
            labelled: !!document.querySelector('[role="dialog"]').getAttribute('aria-labelledby') }));
          check(focus.inside && focus.labelled, `the question's dialog is named and keeps the focus: ${JSON.stringify(focus)}`);
          await page.setViewport({ width: 1280, height: 900 });
        }
        await page.keyboard.press('Escape');
        step = `questions: ${q.what}, a click once read`;
        await q.open(subject);
        await page.waitForSelector('[role="dialog"] .question-confirm');
        const askedAt = Date.now();
        await questionRead();
        await sleep(askedAt + 1500 - Date.now());
        // What the page then reads again, it reloads.
        await Promise.all([q.staysOnPage ? null : page.waitForNavigation({ waitUntil: 'domcontentloaded' }),
          page.click('[role="dialog"] .question-confirm')]);
        const done = await until(`${q.what} once read`, () => q.done(subject), 20000).catch(() => false);
        check(done, `a click once the dialog was read: ${q.what}`);
      } catch (e) { fail(String(e && e.message || e)); }
    }
    });

    // ---- A dialog holds the keyboard, a question outlives the page's own
    // updates, a secret is shown once its question was read, and Clear All
    // deletes what it named ----
    const DIALOG = '[role="dialog"]';
    // What has the focus: inside the dialog (and which button), or under it.
    const focusNow = () => page.evaluate((d) => {
      const a = document.activeElement;
      return { inDialog: !!(a && a.closest(d)), label: a && a.tagName === 'BUTTON' ? a.innerText.trim() : (a ? a.tagName.toLowerCase() : 'none'),
        approve: !!(a && !a.closest(d) && a.classList.contains('btn-approve')) };
    }, DIALOG);
    // A control of the row (of `rows`) that reads `name`, clicked where it stands.
    const clickInRow = async (rows, name, label) => {
      const at = await page.evaluate((r, n, l) => {
        const row = [...document.querySelectorAll(r)].find((e) => e.innerText.includes(n));
        const b = row && [...row.querySelectorAll('button')].find((x) => x.innerText.trim() === l);
        if (!b) return null;
        b.scrollIntoView({ block: 'center' });
        const box = b.getBoundingClientRect();
        return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
      }, rows, name, label);
      if (!at) throw new Error(`no "${label}" in the row of ${name}`);
      await page.mouse.click(at.x, at.y);
    };
    const dialogOpened = async () => {
      const d = await page.waitForSelector(`${DIALOG} .question-confirm`, { timeout: 5000 }).catch(() => null);
      if (!d) throw new Error('no dialog of the page\'s own opened');
      return Date.now();
    };
    const closeDialogs = async () => { while (await page.$(DIALOG)) await page.keyboard.press('Escape'); };
    const requestStatus = async (id) => ((await api(base, 'GET', '/api/requests')).data.find((r) => r.id === id) || {}).status;
    const deniedNow = async (amount) => {
      const { agent, id } = await parkNew(amount);
      await api(base, 'POST', '/api/requests/deny', { request_id: id });
      await agent;
      return id;
    };
    const keyFor = async (name) => (await api(base, 'POST', '/api/slks/create', { name, wallet_ids: [], all_wallets: true, can_balance: true })).data;
    const keyNamed = async (name) => (await api(base, 'GET', '/api/slks')).data.find((k) => k.name === name);
    const emptyWallet = (await api(base, 'POST', '/api/wallets/create', { name: 'Dialog Holder', password: null })).data;

    await section(async () => {
    step = 'dialogs: the page under a dialog takes no key';
    await deniedNow('0.0301');
    const waiting = await parkNew('0.0302');
    await keyFor('held key');
    // Each dialog, opened over a page with controls under it; for /requests,
    // over a request that waits and has been read.
    const DIALOGS = [
      { what: 'Clear All Approved/Denied', open: async () => {
        await visit('/requests', step);
        await until('the waiting request read', async () => (await readCard(page, '#requests-list', waiting.id) || {}).approve === 'live');
        await page.click('#clear-resolved-btn');
      } },
      { what: 'Revoke on /keys', open: async () => { await visit('/keys', step); await clickInRow('#slks-list .list-item', 'held key', 'Revoke'); } },
      { what: 'Delete on /keys', open: async () => { await visit('/keys', step); await clickInRow('#slks-list .list-item', 'held key', 'Delete'); } },
      { what: 'Delete Wallet', open: async () => {
        await walletPage(emptyWallet, step);
        await page.evaluate(() => switchTab('wallet', 'settings'));
        await clickText('main button', 'Delete Wallet');
      } },
    ];
    for (const d of DIALOGS) {
      step = `dialogs: ${d.what}`;
      await d.open();
      await dialogOpened();
      const first = await focusNow();
      check(first.inDialog && first.label === 'Cancel', `the dialog's first focus is on Cancel: ${JSON.stringify(first)}`);
      if (d.what === 'Clear All Approved/Denied') {
        for (const [view, label] of [[NARROW_VIEW, 'narrow'], [WIDE_VIEW, 'wide']]) {
          await page.setViewport(view);
          await shotNow(`clear-all-dialog-${label}`);
        }
        const violations = await seriousViolations();
        check(violations.length === 0, `no serious or critical accessibility violation with the Clear All dialog open: ${violations.join(', ')}`);
        await page.setViewport({ width: 1280, height: 900 });
      }
      // A click on the heading, then Shift+Tab as far back as the page goes.
      await page.click(`${DIALOG} h2`);
      const walked = [];
      for (let i = 0; i < 15; i++) {
        await page.keyboard.down('Shift');
        await page.keyboard.press('Tab');
        await page.keyboard.up('Shift');
        const at = await focusNow();
        walked.push(at.inDialog ? at.label : `under: ${at.label}`);
        if (!at.inDialog) break;
      }
      await page.keyboard.press('Enter');
      await sleep(AFTERWARDS_MS);
      check(walked.every((w) => !w.startsWith('under')) && (await requestStatus(waiting.id)) === 'Pending',
        `Shift+Tab from the heading stays in the dialog and Enter decides nothing under it: ${walked.slice(-4).join(', ')}; ` +
        `the waiting request ${await requestStatus(waiting.id)}`);
      await closeDialogs();
    }
    if ((await requestStatus(waiting.id)) === 'Pending') await api(base, 'POST', '/api/requests/deny', { request_id: waiting.id });
    await waiting.agent;
    });

    await section(async () => {
    step = 'keys: revoked while its agent uses it every 0.3 s';
    const key = await keyFor('busy key');
    let using = true, uses = 0;
    const agentLoop = (async () => {
      while (using) {
        const read = await runVorn(['link', '--link-socket-path', agentSocket, '--json', 'wallet', 'balance', 'Cold', '--slk', key.token], agentEnv);
        if (read.code === 0) uses++;
        await sleep(300);
      }
    })();
    try {
      await until('the agent using its key', async () => uses >= 2);
      await visit('/keys', step);
      await clickInRow('#slks-list .list-item', 'busy key', 'Revoke');
      const askedAt = await dialogOpened();
      const usesAsked = uses;
      await questionRead();
      await sleep(askedAt + 1500 - Date.now());
      const stillAsked = !!(await page.$(`${DIALOG} .question-confirm`));
      if (stillAsked) await page.click(`${DIALOG} .question-confirm`);
      const revoked = await until('the key revoked', async () => (await keyNamed('busy key')).revoked === true, 10000).catch(() => false);
      check(stillAsked && revoked && uses > usesAsked,
        `Revoke confirmed once after 1.5 s revokes a key in use (${uses - usesAsked} uses meanwhile): ` +
        `${stillAsked ? 'the question stayed' : 'the question vanished'}, ${revoked ? 'revoked' : 'not revoked'}`);
    } finally {
      using = false;
      await agentLoop;
    }
    });

    await section(async () => {
    // Revoked elsewhere while its question is open: the question stays and says so.
    step = 'keys: revoked elsewhere while its question is open';
    const other = await keyFor('revoked elsewhere');
    await visit('/keys', step);
    await clickInRow('#slks-list .list-item', 'revoked elsewhere', 'Revoke');
    await dialogOpened();
    await api(base, 'POST', '/api/slks/revoke', { slk_id: other.id });
    const told = await page.waitForFunction((d) => {
      const said = document.querySelector(d + ' .question-said');
      return said && /no longer active/.test(said.innerText) && said.innerText;
    }, { timeout: 10000 }, DIALOG).then((h) => h.jsonValue()).catch(() => null);
    const held = await page.$eval(`${DIALOG} .question-confirm`, (b) => b.disabled).catch(() => null);
    check(told && held === true, `the open question says its key was revoked meanwhile and takes no answer: "${told}", confirm held ${held}`);
    await closeDialogs();
    });

    await section(async () => {
    // On the key's own page: deleted elsewhere and another key of its name
    // made, the question says the key went and posts nothing.
    step = 'keys: /keys/{id} Revoke open, the key deleted elsewhere and another of its name made';
    const first = await keyFor('bot on its page');
    await visit('/keys/' + first.id.slice(0, 8), step);
    await clickText('#slk-info button', 'Revoke');
    const askedAt = await dialogOpened();
    let posted = 0;
    const countPosts = (r) => { if (r.method() === 'POST' && /\/api\/slks\//.test(r.url())) posted++; };
    page.on('request', countPosts);
    try {
      await api(base, 'POST', '/api/slks/delete', { slk_id: first.id });
      const second = await keyFor('bot on its page');
      const told = await page.waitForFunction((d) => {
        const said = document.querySelector(d + ' .question-said');
        return said && /deleted meanwhile/.test(said.innerText) && said.innerText;
      }, { timeout: 10000 }, DIALOG).then((h) => h.jsonValue()).catch(() => null);
      await questionRead();
      await sleep(askedAt + 1500 - Date.now());
      await page.click(`${DIALOG} .question-confirm`).catch(() => {});
      await sleep(AFTERWARDS_MS);
      const held = await page.$eval(`${DIALOG} .question-confirm`, (b) => b.disabled).catch(() => null);
      const secondNow = (await api(base, 'GET', '/api/slks')).data.find((k) => k.id === second.id);
      check(told && held === true && posted === 0 && secondNow && !secondNow.revoked,
        `the open question on the key's page says the key went and takes no answer: "${told}", confirm held ${held}, ` +
        `${posted} posted, the new key of its name ${secondNow ? (secondNow.revoked ? 'revoked' : 'untouched') : 'missing'}`);
    } finally { page.off('request', countPosts); }
    await closeDialogs();
    });

    await section(async () => {
    // Funded while its question is open: the answer reads the balance again,
    // deletes nothing, and shows what it holds now and asks for the name.
    step = 'wallet: Delete Wallet of an empty wallet funded while asked';
    const late = (await api(base, 'POST', '/api/wallets/create', { name: 'Funded While Asked', password: null })).data;
    const walletKept = async () => (await api(base, 'GET', '/api/wallets')).data.some((w) => w.id === late.id);
    const nameAsked = () => page.$eval('#delete-confirm-name', (e) => e.getClientRects().length > 0).catch(() => false);
    await page.setViewport(WIDE_VIEW);
    await walletPage(late, step);
    await page.evaluate(() => switchTab('wallet', 'settings'));
    await clickText('main button', 'Delete Wallet');
    const askedAt = await dialogOpened();
    const before = await textOf(DIALOG);
    check(/Balance\s*0\.000000000 SOL/.test(before) && !(await nameAsked()), `the question of an empty wallet asks no name: ${before}`);
    await control(rpcUrl, { op: 'airdrop', address: late.address, lamports: 1e9 });
    await questionRead();
    await sleep(askedAt + 1500 - Date.now());
    await page.click(`${DIALOG} .question-confirm`);
    const told = await page.waitForFunction((d) => {
      const said = document.querySelector(d + ' .question-said');
      return said && /balance changed/.test(said.innerText) && said.innerText;
    }, { timeout: 20000 }, DIALOG).then((h) => h.jsonValue()).catch(() => null);
    await sleep(AFTERWARDS_MS);
    const after = await textOf(DIALOG).catch(() => 'no dialog');
    const held = await page.$eval(`${DIALOG} .question-confirm`, (b) => b.disabled).catch(() => null);
    check(told && (await walletKept()) && /Balance\s*1\.000000000 SOL/.test(after) && (await nameAsked()) && held === true,
      `a confirm 1.5 s after it was funded deletes nothing, shows 1 SOL and asks for the name: "${told}", ` +
      `${(await walletKept()) ? 'kept' : 'deleted'}, confirm held ${held}: ${after}`);
    for (const [view, label] of [[WIDE_VIEW, 'wide'], [NARROW_VIEW, 'narrow']]) {
      await page.setViewport(view);
      await shotNow(`delete-dialog-funded-while-asked-${label}`);
    }
    await page.setViewport(WIDE_VIEW);
    // The daemon itself deletes a funded wallet only on what its question showed.
    const bare = await api(base, 'POST', '/api/wallets/delete', { wallet_id: late.id });
    check(bare.ok !== true && /holds 1\.000000000 SOL, which its question did not show/.test(bare.error) && (await walletKept()), `a delete that shows nothing of a funded wallet is refused: ${JSON.stringify(bare)}`);
    await page.type('#delete-confirm-name', 'Funded While Asked');
    await questionRead();
    const left = await Promise.all([page.waitForNavigation({ waitUntil: 'domcontentloaded', timeout: 20000 }),
      page.click(`${DIALOG} .question-confirm`)]).then(() => true).catch(() => false);
    const saidThen = left ? '' : await innerTextOr(`${DIALOG} .question-said`, 'no dialog');
    check(left && !(await walletKept()), `with what it holds shown and its name typed, the wallet is deleted: "${saidThen}"`);
    });

    await section(async () => {
    step = 'wallet: Show Seed & Key 150 ms after the Settings tab appeared';
    const secretShown = () => page.evaluate(() => [...document.querySelectorAll('.secret-box')].map((b) => b.textContent).join(' ').trim());
    await page.setViewport(WIDE_VIEW);
    await walletPage(emptyWallet, step);
    await page.click('.tab[data-tab="settings"]');
    await page.waitForFunction(() => { const p = document.querySelector('.tab-content[data-tab="settings"]'); return p && p.offsetHeight > 0; });
    const tabAt = Date.now();
    const show = await centreOf('main button', 'Show Seed & Key');
    await sleep(tabAt + EARLY_MS - Date.now());
    const pressedAfter = Date.now() - tabAt;
    await page.mouse.click(show.x, show.y);
    await sleep(AFTERWARDS_MS);
    const early = await secretShown();
    check(pressedAfter < 1000 && early === '' && !!(await page.$(`${DIALOG} .question-confirm`)),
      `a click ${pressedAfter} ms after the tab appeared shows no secret and asks first: "${early.slice(0, 12)}..."`);
    if (!(await page.$(`${DIALOG} .question-confirm`))) return;
    const first = await focusNow();
    check(first.inDialog && first.label === 'Cancel', `the secret's question puts the first focus on Cancel: ${JSON.stringify(first)}`);
    await closeDialogs();
    await page.mouse.click(show.x, show.y);
    const askedAt = await dialogOpened();
    await sleep(askedAt + EARLY_MS - Date.now());
    await PRESSES.click(`${DIALOG} .question-confirm`);
    await sleep(AFTERWARDS_MS);
    const said = await page.$eval(`${DIALOG} .question-said`, (e) => e.innerText.trim()).catch(() => 'no dialog');
    check((await secretShown()) === '' && READ_FIRST.test(said), `a confirm 150 ms after the question opened shows nothing and says why: "${said}"`);
    for (const [view, label] of [[WIDE_VIEW, 'wide'], [NARROW_VIEW, 'narrow']]) {
      await page.setViewport(view);
      await shotNow(`show-seed-question-${label}`);
    }
    await page.setViewport(WIDE_VIEW);
    const violations = await seriousViolations();
    check(violations.length === 0, `no serious or critical accessibility violation with the secret's question open: ${violations.join(', ')}`);
    await closeDialogs();
    await page.mouse.click(show.x, show.y);
    const readAt = await dialogOpened();
    await questionRead();
    await sleep(readAt + 1500 - Date.now());
    await page.click(`${DIALOG} .question-confirm`);
    await page.waitForSelector('#export-result .secret-box');
    const seed = await secretShown();
    check(seed.split(/\s+/).length >= 12 && !(await page.$(DIALOG)), `a confirm once the question was read shows the seed and key: ${seed.split(/\s+/).length} words`);
    });

    await section(async () => {
    step = 'requests: Clear All deletes what its dialog named';
    const named = await deniedNow('0.0303');
    // An agent that leaves withdraws its request.
    const leaving = spawnVorn(['link', '--link-socket-path', agentSocket, '--json', 'wallet', 'send', 'Cold', payee, '0.0304'], agentEnv);
    const before = await pendingNow();
    const leftId = await until('the leaving agent\'s request', async () => (await pendingNow()).find((x) => !before.includes(x)));
    leaving.kill('SIGKILL');
    await until('the request withdrawn', async () => (await api(base, 'GET', '/api/requests')).data.some((r) => r.id === leftId && r.closed_reason));
    const later = await parkNew('0.0305');
    await visit('/requests', step);
    await until('the named requests drawn as decided', async () => page.evaluate((ids) => ids.every((x) =>
      [...document.querySelectorAll('#requests-list [data-request-id]')].some((c) => c.dataset.requestId === x && c.dataset.pending === 'no')),
    [named, leftId]));
    await page.click('#clear-resolved-btn');
    const askedAt = await dialogOpened();
    const asked = await textOf(DIALOG);
    // Decided elsewhere while the dialog is open, and drawn so under it.
    await api(base, 'POST', '/api/requests/deny', { request_id: later.id });
    await later.agent;
    await until('the later request drawn as decided', async () => page.evaluate((x) =>
      [...document.querySelectorAll('#requests-list [data-request-id]')].some((c) => c.dataset.requestId === x && c.dataset.pending === 'no'), later.id));
    await questionRead();
    await sleep(askedAt + 1500 - Date.now());
    await page.click(`${DIALOG} .question-confirm`);
    await until('the named request deleted', async () => (await requestStatus(named)) === undefined, 20000).catch(() => {});
    const left = { named: await requestStatus(named), withdrawn: await requestStatus(leftId), later: await requestStatus(later.id) };
    check(left.named === undefined && left.withdrawn === undefined && left.later === 'Denied',
      `Clear All deletes what its dialog named and keeps the request decided after it opened: ${JSON.stringify(left)}`);
    check(/withdrawn/i.test(asked) && /denied/i.test(asked), `the dialog names the withdrawn requests it deletes: ${asked}`);
    });

    await section(async () => {
    step = 'dapps: relay unreachable';
    const closedPort = await new Promise((resolve) => { const srv = http.createServer(); srv.listen(0, '127.0.0.1', () => { const at = srv.address().port; srv.close(() => resolve(at)); }); });
    const errorsBeforeRelayOutage = consoleErrors.length;
    await restartDaemon({ VORN_WC_RELAY_URL: `ws://127.0.0.1:${closedPort}` });
    const unreachableDapp = await newDapp({ relayUrl: relays[0].url, name: 'Unreached', description: 'the wallet cannot hear it' });
    dapps.push(unreachableDapp);
    const unreached = await unreachableDapp.connect({ optionalNamespaces: { solana: { chains: [DEVNET], methods: ['solana_signMessage'], events: [] } } });
    unreached.approval().catch(() => {});
    await sleep(2000);
    await visit('/dapps', step);
    await typeInto('#wc-uri', unreached.uri);
    await clickText('button', 'Connect');
    const unreachable = await waitText('#wc-result', /Not paired|initiated|failed/);
    check(/relay could not be reached/.test(unreachable) && /restart the daemon/.test(unreachable) && !/channel closed/.test(unreachable),
      `an unreachable relay is said as such, with what to do: ${unreachable}`);
    await shotNow('dapps-relay-unreachable');
    consoleErrors.splice(errorsBeforeRelayOutage);
    });

    // ---- At 390 px the wallet page's header shows the balance and its Refresh whole, inside its card ----
    await section(async () => {
    step = 'wallet Cold: header at 390 px';
    for (const [size, label] of [[{ width: 1366, height: 768 }, 'wide'], [{ width: 390, height: 844 }, 'narrow']]) {
      await page.setViewport(size);
      await walletPage(cold, `${step} (${label})`);
      await page.waitForFunction(() => { const f = document.querySelector('#wallet-info .balance-figure'); return f && f.dataset.read === 'chain'; },
        { timeout: WAIT_MS });
      const header = await page.evaluate(() => {
        // A balance of many digits, as a full wallet shows it.
        document.querySelector('#wallet-info .wallet-balance').textContent = '1234567.000000000 SOL';
        const card = document.querySelector('#wallet-info').getBoundingClientRect();
        const inside = (sel) => {
          const e = document.querySelector(sel);
          if (!e) return `${sel}: missing`;
          const r = e.getBoundingClientRect();
          const whole = e.scrollWidth <= e.clientWidth + 1;
          return r.left >= card.left - 1 && r.right <= card.right + 1 && r.width > 0 && whole ? 'ok'
            : `${sel}: ${Math.round(r.left)}..${Math.round(r.right)} in ${Math.round(card.left)}..${Math.round(card.right)}, whole ${whole}`;
        };
        const refresh = [...document.querySelectorAll('#wallet-info button')].find((b) => b.innerText.trim() === 'Refresh');
        if (refresh) refresh.id = refresh.id || 'wallet-refresh-button';
        // The name and address keep at least half the card, never a sliver beside the balance.
        const who = document.querySelector('#wallet-info .address-copy').parentElement.getBoundingClientRect();
        const room = who.width >= card.width / 2 ? 'ok' : `the name and address get ${Math.round(who.width)} of ${Math.round(card.width)} px`;
        return [inside('#wallet-info .wallet-balance'), inside('#wallet-info .balance-read'), inside('#wallet-refresh-button'), room];
      });
      check(header.every((x) => x === 'ok'), `the header card at ${size.width} px holds the balance and Refresh whole: ${JSON.stringify(header)}`);
      await noSidewaysPanning(`the wallet page at ${size.width} px`);
      await shotNow(`wallet-header-${label}`);
    }
    });
    // ---- What a swap may cost, and did cost, beyond its quote ----
    await section(async () => {
    step = 'swap: the extra cost said';
    const note = 'It cost 0.004 SOL beyond its quote (a priority fee or tip)';
    const signature = '5'.repeat(88);
    const usdc = 'EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v';
    // An agent's swap waits for the human: its card says the most it may cost beyond its quote.
    const before = await pendingNow();
    const agent = runVorn(['link', '--link-socket-path', agentSocket, '--json', 'wallet', 'swap', 'Cold', 'SOL', usdc, '0.1'], agentEnv);
    const id = await until('the swap request parked', async () => (await pendingNow()).find((x) => !before.includes(x)));
    await visit('/requests', step);
    const waiting = await until('the swap card, read', async () => { const c = await readCard(page, '#requests-list', id); return c && c.approve === 'live' ? c : null; });
    check(/Extra cost\s*up to 0\.005 SOL beyond its quote \(a priority fee or tip\)/.test(waiting.text),
      `the card of a swap says the most it may cost beyond its quote: ${waiting.text}`);
    // Approved, and gone with a tip (the daemon's answer as a mainnet swap gives it): the toast and the card say what it cost.
    const listed = (await api(base, 'GET', '/api/requests')).data;
    const outcome = { success: true, signature: signature, error: note };
    const afterwards = listed.map((r) => r.id === id ? { ...r, status: 'Approved', outcome: outcome } : r);
    await page.setRequestInterception(true);
    page.on('request', (req) => {
      const url = req.url();
      if (url.endsWith('/api/requests/approve')) {
        return req.respond({ status: 200, contentType: 'application/json',
          body: JSON.stringify({ ok: true, data: { approved: true, request_id: id, outcome: outcome } }) });
      }
      if (url.endsWith('/api/requests') && req.method() === 'GET') {
        return req.respond({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: true, data: afterwards }) });
      }
      return req.continue();
    });
    await page.evaluate((x) => [...document.querySelectorAll('#requests-list [data-request-id]')]
      .find((c) => c.dataset.requestId === x).querySelector('.btn-approve').click(), id);
    const toast = await page.waitForFunction((n) => [...document.querySelectorAll('.toast')].map((t) => t.innerText).find((t) => t.includes(n)),
      { timeout: WAIT_MS }, note).then((h) => h.jsonValue()).catch(() => 'no toast naming the cost');
    check(/^Approved and executed: 5{20}\.\.\. It cost 0\.004 SOL/.test(toast), `the approval's toast says what the swap cost beyond its quote: ${toast}`);
    const done = await until('the card decided', async () => { const c = await cardOf(page, '#requests-list', id); return c && c.text.includes(note) ? c : null; })
      .catch(async () => cardOf(page, '#requests-list', id));
    check(done && /Succeeded/i.test(done.text) && done.text.includes(note), `the decided card says what the swap cost beyond its quote: ${done && done.text}`);
    for (const [size, label] of [[{ width: 1366, height: 768 }, 'wide'], [{ width: 390, height: 844 }, 'narrow']]) {
      await page.setViewport(size);
      await shotNow(`swap-card-cost-${label}`);
    }
    await page.setViewport({ width: 1280, height: 900 });
    page.removeAllListeners('request');
    await page.setRequestInterception(false);
    await api(base, 'POST', '/api/requests/deny', { request_id: id });
    await agent;

    // The human's own swap: the result names what it cost beyond its quote, and says nothing more when it cost nothing.
    for (const [extra, said] of [['0.004000000', note], ['0.000000000', null]]) {
      await walletPage(cold, `${step}: own swap, ${extra}`);
      await page.evaluate(() => { switchTab('wallet', 'swap'); walletCluster = 'mainnet'; });
      await page.setRequestInterception(true);
      page.on('request', (req) => {
        if (!req.url().endsWith('/api/wallets/swap')) return req.continue();
        const asked = JSON.parse(req.postData());
        return req.respond({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: true,
          data: { signature: signature, input_mint: asked.input_mint, output_mint: asked.output_mint, extra_cost: extra } }) });
      });
      await page.evaluate((m) => { const s = byId('swap-output'); s.insertBefore(el('option', { value: m }, 'USDC'), s.firstChild); s.value = m; }, usdc);
      await typeInto('#swap-amount', '0.1');
      await page.click('#swap-btn');
      const result = await waitText('#swap-result', /Swap done!/);
      check(/^Swap done! TX: 5{20}\.\.\./.test(result) && (said ? result.includes(said) : !/beyond its quote/.test(result)),
        `the page's swap result ${said ? 'says' : 'adds nothing of'} the cost beyond its quote: ${result}`);
      if (said) {
        for (const [size, label] of [[{ width: 1366, height: 768 }, 'wide'], [{ width: 390, height: 844 }, 'narrow']]) {
          await page.setViewport(size);
          await page.$eval('#swap-result', (e) => e.scrollIntoView({ block: 'center' }));
          await shotNow(`swap-result-cost-${label}`);
        }
        await page.setViewport({ width: 1366, height: 768 });
        const violations = await seriousViolations();
        check(violations.length === 0, `no serious or critical accessibility violation beside the swap's cost: ${violations.join(', ')}`);
        await page.setViewport({ width: 1280, height: 900 });
      }
      page.removeAllListeners('request');
      await page.setRequestInterception(false);
    }
    });

    // ---- A held repeat is paid only by a press given once the hold was read ----
    await section(async () => {
    step = 'wallet Repeat: a held repeat and a quick press';
    // A cluster's blockhashes: a repeat signed again is a new transaction.
    await control(rpcUrl, { op: 'freshBlockhashes', on: true });
    const wallet = (await api(base, 'POST', '/api/wallets/create', { name: 'Repeat', password: null })).data;
    await api(base, 'POST', '/api/wallets/airdrop', { wallet_id: wallet.id, amount_sol: 2 });
    const mint = (await control(rpcUrl, { op: 'createMint', decimals: 2 })).mint;
    await control(rpcUrl, { op: 'mintTo', mint, owner: wallet.address, amount: '1000' });
    const sol = { button: '#send-btn', result: '#send-result', amount: 0.2e9,
      fill: async (to) => { await typeInto('#send-recipient', to); await typeInto('#send-amount', '0.2'); },
      sendAgain: async () => { const at = Date.now(); await page.click('#send-btn'); return at; },
      paid: async (to) => (await control(rpcUrl, { op: 'balance', address: to })).lamports };
    // The token list, and the choice in it, is drawn again after a payment
    // (and again as the daemon's events come): the token is chosen and sent
    // in one step, so that no drawing comes between.
    const mintOption = () => page.$eval(`#token-mint option[value="${mint}"]`, (o) => o.textContent);
    let listed = '';
    const token = { button: '#token-send-btn', result: '#token-result', amount: 100,
      fill: async (to) => {
        listed = await mintOption();
        await page.select('#token-mint', mint); await typeInto('#token-recipient', to); await typeInto('#token-amount', '1.00');
      },
      sendAgain: async () => {
        await until('the token list drawn again', async () => (await mintOption()) !== listed);
        const at = Date.now();
        await page.evaluate((m) => {
          byId('token-mint').value = m;
          const send = byId('token-send-btn');
          send.focus();
          send.click();
        }, mint);
        return at;
      },
      paid: async (to) => Number((await control(rpcUrl, { op: 'tokenBalance',
        account: (await control(rpcUrl, { op: 'ata', mint, owner: to })).account })).amount) };
    await page.setViewport({ width: 1366, height: 768 });
    await walletPage(wallet, step);
    await page.waitForSelector(`#token-mint option[value="${mint}"]`);
    await page.evaluate(() => switchTab('wallet', 'send'));
    const tabAndEnter = async (form) => {
      await page.keyboard.press('Tab');
      const focused = await page.evaluate((r) => document.activeElement === document.querySelector(r + ' .unsure-again'), form.result);
      check(focused, 'Tab from the form\'s button lands on "Pay again anyway"');
      await page.keyboard.press('Enter');
    };
    // Enter held down from the first press past the reading time: its repeats pay nothing.
    const tabAndHoldEnter = async (form) => {
      await page.keyboard.press('Tab');
      await holdKey('Enter', 1600);
    };
    // After a payment that landed, the same one again is held; then, `afterMs`
    // after Send (and once the hold is drawn, so that the focus moves to it),
    // "Pay again anyway" is pressed. The hold reads in about a second.
    try {
      for (const [what, form, press, afterMs, payments] of [
        ['SOL, Tab and Enter', sol, tabAndEnter, 150, 1],
        ['SOL, a click', sol, (form) => page.click(form.result + ' .unsure-again'), 300, 1],
        ['token, Tab and Enter', token, tabAndEnter, 150, 1],
        ['SOL, Tab and Enter held', sol, tabAndHoldEnter, 150, 1],
        ['SOL, Tab and Enter', sol, tabAndEnter, 1500, 2]]) {
        step = `wallet Repeat: ${what} ${afterMs} ms after Send`;
        const payee = web3.Keypair.generate().publicKey.toBase58();
        await form.fill(payee);
        await page.click(form.button);
        const first = await waitText(form.result, /Sent!|Not sent|rror|May have|ailed/);
        check(/^Sent! TX: /.test(first) && (await form.paid(payee)) === form.amount, `the first payment lands: ${first}`);
        // When Send was pressed again.
        const sentAt = await form.sendAgain();
        await page.waitForSelector(form.result + ' .unsure-again');
        const drawnAt = Date.now();
        // The control waits, on a slow machine too, until the hold has been on view past its reading time.
        await sleep(Math.max(sentAt + afterMs, payments > 1 ? drawnAt + 1200 : 0) - Date.now());
        const pressedAfter = Date.now() - drawnAt;
        await press(form);
        if (payments === 1) {
          // Longer than the reading time: a press kept for later would have paid by now.
          await sleep(2500);
          const said = await textOf(form.result);
          check(pressedAfter < 1000 && (await form.paid(payee)) === form.amount &&
            said.startsWith('Not sent: an earlier send of the same amount to the same recipient landed') &&
            said.includes('Nothing sent: the hold was shown under a second, read it first'),
          `a press ${pressedAfter} ms after the hold was drawn pays nothing, and says why: ${await form.paid(payee)} paid, ${said}`);
          await shotNow(`wallet-repeat-too-soon-${form === sol ? 'sol' : 'token'}`);
        } else {
          const said = await waitText(form.result, /Sent! TX|Nothing sent|rror|May have|ailed/);
          check(/^Sent! TX: /.test(said) && (await form.paid(payee)) === 2 * form.amount,
            `a press ${pressedAfter} ms after the hold was drawn pays the repeat once: ${await form.paid(payee)} paid, ${said}`);
        }
      }
    } finally {
      await control(rpcUrl, { op: 'freshBlockhashes', on: false });
    }
    });

    // ---- A send the page lost sight of is followed to its end, and its repeat held ----
    await section(async () => {
    step = 'wallet Reloaded: the page reloaded while its send was out';
    const wallet = (await api(base, 'POST', '/api/wallets/create', { name: 'Reloaded', password: null })).data;
    await api(base, 'POST', '/api/wallets/airdrop', { wallet_id: wallet.id, amount_sol: 2 });
    const payee = web3.Keypair.generate().publicKey.toBase58();
    const paid = async (address) => (await control(rpcUrl, { op: 'balance', address })).lamports;
    const sendOnPage = async (to, amount) => {
      await page.evaluate(() => switchTab('wallet', 'send'));
      await typeInto('#send-recipient', to);
      await typeInto('#send-amount', amount);
      await page.click('#send-btn');
    };
    await walletPage(wallet, step);
    // The node takes the transfer at once and lands it 8 s later; the page
    // is reloaded a second after the click, so the answer reaches nobody.
    await control(rpcUrl, { op: 'landLater', ms: 8000 });
    await sendOnPage(payee, '0.3');
    await sleep(1000);
    await page.reload({ waitUntil: 'domcontentloaded' });
    await settled();
    const unsure = await waitText('#kept-sends', /May have landed|did land/);
    const signature = (/Signature (\w+)/.exec(unsure) || /signature (\w+)/.exec(unsure) || [])[1];
    check(signature, `after the reload the page names the send that may still land: ${unsure}`);
    await shotNow('wallet-reloaded-send-may-land');
    // It lands with no word to the page: the block follows it all the same.
    const landed = await waitText('#kept-sends', /did land/).catch(async () => `still: ${await textOf('#kept-sends')}`);
    check(landed.includes('Landed: the transfer that may have landed did land (signature ' + signature + ').') &&
      (await paid(payee)) === 0.3e9, `the kept sends say the send landed, by its signature: ${landed}`);
    await sleep(6000);
    const later = await textOf('#kept-sends');
    check(later.includes('did land (signature ' + signature + ')'), `the landing stays said after the page reads its kept sends again: ${later}`);
    for (const [size, label] of [[{ width: 1366, height: 768 }, 'wide'], [{ width: 390, height: 844 }, 'narrow']]) {
      await page.setViewport(size);
      await shotNow(`wallet-reloaded-send-landed-${label}`);
    }
    await page.setViewport({ width: 1280, height: 900 });
    // The same payment typed again is held, naming the one that landed.
    await sendOnPage(payee, '0.3');
    const held = await waitText('#send-result', /Not sent|Sent!|rror|May have/);
    check(held.startsWith('Not sent: an earlier send of the same amount to the same recipient landed (signature ' + signature + ')') &&
      (await page.$('#send-result button.unsure-again')) && (await paid(payee)) === 0.3e9,
    `the retyped payment is held, naming the send that landed, and nothing more is paid: ${held}`);
    await shotNow('wallet-reloaded-repeat-held');

    step = 'wallet Reloaded: vorn web stopped while its send was out';
    const second = web3.Keypair.generate().publicKey.toBase58();
    const errorsBefore = consoleErrors.length;
    await control(rpcUrl, { op: 'landLater', ms: 8000 });
    await sendOnPage(second, '0.2');
    await sleep(1000);
    await restartWeb(3000, async () => {
      const lost = await waitText('#send-result', /May have landed|Connection error|rror|Sent!|Not sent/);
      check(/^May have landed: /.test(lost) && !/Connection error|failed/i.test(lost) && !(await page.$('#send-result .text-red')),
        `a send whose own call failed once asked may have landed, never a connection error: ${lost}`);
      for (const [size, label] of [[{ width: 1366, height: 768 }, 'wide'], [{ width: 390, height: 844 }, 'narrow']]) {
        await page.setViewport(size);
        await page.$eval('#send-result', (e) => e.scrollIntoView({ block: 'center' }));
        await shotNow(`wallet-web-stopped-send-${label}`);
      }
      await page.setViewport({ width: 1280, height: 900 });
    });
    // Its answer never came, so no kept send can be told to be its own.
    const notKnown = await waitText('#send-result', /Not known|did land|Did not land|rror/);
    check(/^Not known: /.test(notKnown) && !(await page.$('#send-result .text-red')),
      `once vorn web is back the lost send is not known, never failed: ${notKnown}`);
    await page.setViewport({ width: 1366, height: 768 });
    const violations = await seriousViolations();
    check(violations.length === 0, `no serious or critical accessibility violation beside a lost send: ${violations.join(', ')}`);
    await page.setViewport({ width: 1280, height: 900 });
    await until('the second payment landed', async () => (await paid(second)) === 0.2e9);
    const secondSignature = (await control(rpcUrl, { op: 'lastTransaction' })).signature;
    // The page hears the daemon again: typed again, the payment is held.
    await page.waitForFunction(() => !document.querySelector('#stream-down-notice'), { timeout: WAIT_MS });
    await sendOnPage(second, '0.2');
    const heldAgain = await waitText('#send-result', /Not sent|Sent!|rror/);
    check(heldAgain.startsWith('Not sent: an earlier send of the same amount to the same recipient landed (signature ' + secondSignature + ')') &&
      (await paid(second)) === 0.2e9, `the payment typed again after vorn web came back is held, naming the first: ${heldAgain}`);
    // The browser's own failed loads while vorn web was down are no page fault.
    const downErrors = consoleErrors.splice(errorsBefore);
    consoleErrors.push(...downErrors.filter((e) => !/ERR_CONNECTION_REFUSED|ERR_EMPTY_RESPONSE|ERR_CONNECTION_RESET|Failed to fetch|ERR_INCOMPLETE_CHUNKED_ENCODING/.test(e)));
    });

    // ==== Reading counts only what stood in view; nothing moves under the pointer ====
    // Each request here is paid from a wallet of its own to a payee of its
    // own: the peer's balance of the payee says whether it was paid.
    const IN_VIEW_WIDE = { width: 1366, height: 768 };
    const IN_VIEW_TOUCH = { width: 390, height: 844, isMobile: true, hasTouch: true };
    const IN_VIEW_EARLY_MS = 150;
    const IN_VIEW_READ_MS = 1500;
    const IN_VIEW_SAID = /^Nothing decided: the request was shown under a second, read it first$/;
    let inViewPayer = null;
    async function inViewWallet() {
      if (!inViewPayer) {
        inViewPayer = (await api(base, 'POST', '/api/wallets/create', { name: 'In View', password: null })).data;
        await api(base, 'POST', '/api/wallets/airdrop', { wallet_id: inViewPayer.id, amount_sol: 1 });
      }
      return inViewPayer;
    }
    async function parkPaidByInView(amount, to = web3.Keypair.generate().publicKey.toBase58()) {
      await inViewWallet();
      const waitingIds = async () => (await api(base, 'GET', '/api/requests')).data.filter((r) => r.status === 'Pending').map((r) => r.id);
      const before = await waitingIds();
      const agent = spawnVorn(['link', '--link-socket-path', agentSocket, '--json', 'wallet', 'send', 'In View', to, amount], agentEnv);
      const done = new Promise((resolve) => agent.once('exit', (code) => resolve({ code, out: agent.output })));
      const id = await until(`the request for ${amount} parked`, async () => (await waitingIds()).find((x) => !before.includes(x)));
      return {
        agent, done, id, amount,
        paid: async () => (await control(rpcUrl, { op: 'balance', address: to })).lamports,
        status: async () => ((await api(base, 'GET', '/api/requests')).data.find((r) => r.id === id) || {}).status,
      };
    }
    // The page notes when it was last shown again or scrolled by the test, and
    // when each press reached it: a press the machine's load held back past
    // the reading second proves nothing.
    async function notePresses(p) {
      await p.evaluate(() => {
        window.__presses = [];
        window.__movedAt = performance.now();
        document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'visible') window.__movedAt = performance.now(); });
        document.addEventListener('pointerdown', () => window.__presses.push(performance.now()), true);
      });
    }
    const pressedAfter = (p) => p.evaluate(() => window.__presses.length ? Math.round(window.__presses[0] - window.__movedAt) : null);
    // The middle of `button`, as it stands: the test moves nothing to find it.
    const standingCentre = (handle) => handle.evaluate((b) => {
      const r = b.getBoundingClientRect(), x = r.left + r.width / 2, y = r.top + r.height / 2;
      return { x, y, hit: b.contains(document.elementFromPoint(x, y)) };
    });
    const cardInView = (id) => page.evaluateHandle((x) => [...document.querySelectorAll('#requests-list [data-request-id]')]
      .find((c) => c.dataset.requestId === x), id);

    async function hiddenTabIsNoReading() {
      step = 'reading: /requests/{id} behind another tab for 3 s';
      const r = await parkPaidByInView('0.0311');
      await page.setViewport(IN_VIEW_WIDE);
      await page.goto(base + '/requests/' + encodeURIComponent(r.id), { waitUntil: 'domcontentloaded' });
      const approve = await page.waitForSelector('#req-info .btn-approve', { timeout: WAIT_MS });
      await notePresses(page);
      await sleep(200);
      const other = await browser.newPage();
      await other.bringToFront();
      await page.waitForFunction(() => document.visibilityState === 'hidden', { timeout: WAIT_MS });
      await sleep(3000);
      await page.bringToFront();
      await other.close();
      await page.waitForFunction(() => document.visibilityState === 'visible', { timeout: WAIT_MS });
      await sleep(IN_VIEW_EARLY_MS);
      const at = await standingCentre(approve);
      if (!check(at.hit, 'Approve stands in view on the request page')) return;
      await page.mouse.click(at.x, at.y);
      const late = await pressedAfter(page);
      await sleep(IN_VIEW_READ_MS);
      const said = await page.$eval('#req-info .request-progress', (e) => e.innerText.trim()).catch(() => '');
      if (late === null || late >= 1000) log(`SKIP [${step}] the click reached the page ${late} ms after the tab came back: too late to prove anything`);
      else {
        check((await r.status()) === 'Pending' && (await r.paid()) === 0 && IN_VIEW_SAID.test(said),
          `a click ${late} ms after the tab came back decides nothing and says why: ${await r.status()}, ${await r.paid()} lamports paid, "${said}"`);
      }
      await shotNow('request-page-back-from-hidden-wide');
      step = 'reading: /requests/{id} behind another tab, then read';
      await page.mouse.click(at.x, at.y);
      const out = await r.done;
      check(out.code === 0 && /"success": true/.test(out.out) && (await r.paid()) === Math.round(Number(r.amount) * 1e9),
        `a click once the request stood in view ${IN_VIEW_READ_MS} ms approves it: ${await r.paid()} lamports paid, ${out.out}`);
    }

    async function aSliverIsNoReading() {
      const waiting = [];
      for (const amount of ['0.0321', '0.0322', '0.0323', '0.0324', '0.0325']) waiting.push(await parkPaidByInView(amount));
      const used = new Set();
      for (const { view, label, press } of [
        { view: IN_VIEW_WIDE, label: '1366x768, click', press: (at) => page.mouse.click(at.x, at.y) },
        { view: IN_VIEW_TOUCH, label: '390x844, tap', press: (at) => page.touchscreen.tap(at.x, at.y) },
      ]) {
        step = `reading: a card shown by a 7.5 px sliver (${label})`;
        await page.setViewport(view);
        await visit('/requests', step);
        // Clicks beside the button would open the card's page: the test stays on the list.
        await page.evaluate(() => document.addEventListener('click', (e) => { if (e.target.closest('a.list-item')) e.preventDefault(); }, true));
        await notePresses(page);
        // The last waiting card not used yet, its top edge 7.5 px above the window's bottom.
        const r = [...waiting].reverse().find((w) => !used.has(w.id));
        used.add(r.id);
        const card = await cardInView(r.id);
        const placed = await card.evaluate((c, px) => {
          const y = c.getBoundingClientRect().top + window.scrollY - (document.documentElement.clientHeight - px);
          window.scrollTo(0, y);
          return { wanted: y, shown: document.documentElement.clientHeight - c.getBoundingClientRect().top };
        }, 7.5);
        if (!check(placed.wanted >= 0 && placed.shown > 0 && placed.shown <= 10, `the card shows a sliver: ${JSON.stringify(placed)}`)) continue;
        await shotNow(`request-sliver-${view.width}`);
        await sleep(1500);
        await card.evaluate((c) => { c.scrollIntoView({ block: 'center' }); window.__movedAt = performance.now(); });
        await sleep(IN_VIEW_EARLY_MS);
        const approve = await card.evaluateHandle((c) => c.querySelector('.btn-approve'));
        const at = await standingCentre(approve);
        if (!check(at.hit, 'Approve stands in view once scrolled in')) continue;
        await press(at);
        const late = await pressedAfter(page);
        await sleep(IN_VIEW_READ_MS);
        if (late === null || late >= 1000) log(`SKIP [${step}] the press reached the page ${late} ms after the card came into view: too late to prove anything`);
        else {
          check((await r.status()) === 'Pending' && (await r.paid()) === 0,
            `a press ${late} ms after the card came into view decides nothing: ${await r.status()}, ${await r.paid()} lamports paid`);
        }
        await shotNow(`request-sliver-scrolled-in-${view.width}`);
        step = `reading: a card shown by a 7.5 px sliver, then read (${label})`;
        await press(at);
        await until('the card approved', async () => (await r.status()) !== 'Pending');
        const out = await r.done;
        check(out.code === 0 && (await r.paid()) === Math.round(Number(r.amount) * 1e9),
          `a press once the card stood in view ${IN_VIEW_READ_MS} ms approves it: ${await r.paid()} lamports paid, ${out.out}`);
      }
      for (const w of waiting) if ((await w.status()) === 'Pending') await api(base, 'POST', '/api/requests/deny', { request_id: w.id });
      await Promise.all(waiting.map((w) => w.done));
    }

    // A held repeat is read down to its warning: in a window that holds its
    // facts and Approve but not the warning above them, a click decides
    // nothing; once the warning too stood in view a second, one click pays again.
    async function aHoldIsReadWithItsWarning() {
      // A cluster's blockhashes: the repeat, signed anew, is a new transaction.
      await control(rpcUrl, { op: 'freshBlockhashes', on: true });
      try { for (const where of ['/requests', '/requests/{id}']) await aHoldReadOn(where); } finally {
        await control(rpcUrl, { op: 'freshBlockhashes', on: false });
      }
    }
    async function aHoldReadOn(where) {
      step = `reading: a held repeat scrolled so its warning is out of view (${where})`;
      const payer = await inViewWallet();
      const to = web3.Keypair.generate().publicKey.toBase58();
      const amount = where === '/requests' ? '0.0501' : '0.0502';
      // The human's own send: the node takes it and drops it, so it may still land.
      await control(rpcUrl, { op: 'faults', route: 'rpc', faults: [{ method: 'sendTransaction', drop: true }] });
      const own = await api(base, 'POST', '/api/wallets/send', { wallet_id: payer.id, recipient: to, amount });
      if (!check(/may have landed/i.test(JSON.stringify(own)), `the human's own send may have landed: ${JSON.stringify(own)}`)) return;
      const r = await parkPaidByInView(amount, to);
      await page.setViewport(IN_VIEW_WIDE);
      await visit(where === '/requests' ? '/requests' : '/requests/' + encodeURIComponent(r.id), step);
      const item = where === '/requests' ? await cardInView(r.id) : await page.waitForSelector('#req-info .request-detail', { timeout: WAIT_MS });
      const warning = await item.evaluate((c) => (c.querySelector('.request-earlier-send') || {}).innerText || '');
      if (!check(/may have landed \(signature \w+\): approving pays again/.test(warning), `the item warns that approving pays again: ${warning}`)) return;
      for (const view of [{ width: 390, height: 844 }, IN_VIEW_WIDE]) {
        await page.setViewport(view);
        await item.evaluate((c) => c.scrollIntoView({ block: 'center' }));
        await shotNow(`reading-held-repeat-${where === '/requests' ? 'list' : 'page'}-${view.width}`);
      }
      // A window just taller than the facts down to Approve, the facts 3 px under its top.
      const fit = await item.evaluate((c) => Math.ceil(c.querySelector('.btn-approve').getBoundingClientRect().bottom -
                                                        c.querySelector('.request-facts').getBoundingClientRect().top) + 24);
      await page.setViewport({ width: IN_VIEW_WIDE.width, height: fit });
      await notePresses(page);
      const showFacts = () => item.evaluate((c) => {
        window.scrollBy(0, c.querySelector('.request-facts').getBoundingClientRect().top - 3);
        window.__movedAt = performance.now();
        const at = (s) => { const b = c.querySelector(s).getBoundingClientRect(); return [Math.round(b.top), Math.round(b.bottom)]; };
        return { warning: at('.request-earlier-send'), facts: at('.request-facts'), approve: at('.btn-approve'), view: document.documentElement.clientHeight };
      });
      const placed = await showFacts();
      if (!check(placed.warning[1] <= 0 && placed.facts[0] >= 0 && placed.approve[1] <= placed.view,
        `the warning stands above the window, the facts and Approve in it: ${JSON.stringify(placed)}`)) return;
      await shotNow(`reading-held-repeat-warning-out-of-view-${where === '/requests' ? 'list' : 'page'}`);
      await sleep(IN_VIEW_READ_MS);
      const approve = await item.evaluateHandle((c) => c.querySelector('.btn-approve'));
      let at = await standingCentre(approve);
      if (!check(at.hit, 'Approve stands in view under the facts')) return;
      const url = page.url();
      await page.mouse.click(at.x, at.y);
      await sleep(IN_VIEW_READ_MS);
      const said = await item.evaluate((c) => c.querySelector('.request-progress').innerText.trim());
      check((await r.status()) === 'Pending' && (await r.paid()) === 0 && IN_VIEW_SAID.test(said) && page.url() === url,
        `a click ${await pressedAfter(page)} ms after the facts and Approve came into view, the warning never, decides nothing and says why: ` +
        `${await r.status()}, ${await r.paid()} lamports paid, "${said}", at ${page.url()}`);
      step = `reading: a held repeat once its warning stood in view a second (${where})`;
      // Scrolled up to the item's top (its warning in view), then back down to Approve.
      await item.evaluate((c) => window.scrollBy(0, c.getBoundingClientRect().top));
      await sleep(IN_VIEW_READ_MS);
      await showFacts();
      await sleep(IN_VIEW_READ_MS);
      at = await standingCentre(approve);
      if (!check(at.hit, 'Approve stands in view under the facts again')) return;
      await page.mouse.click(at.x, at.y);
      await until('the repeat decided', async () => (await r.status()) !== 'Pending');
      const out = await r.done;
      check(out.code === 0 && (await r.paid()) === Math.round(Number(amount) * 1e9),
        `one click once the warning stood in view pays the repeat once: ${await r.paid()} lamports paid, ${out.out}`);
    }

    // At high zoom an item is taller than the window: it is read by scrolling
    // through it, then one click on Approve decides it; a click before it
    // was read through decides nothing.
    const ZOOMED_VIEWS = [
      { label: '1280x1024 at 400%', view: { width: 320, height: 256, deviceScaleFactor: 4 } },
      { label: '1366x768 at 400%', view: { width: 341, height: 192, deviceScaleFactor: 4 } },
      { label: '390x844 phone at 200%', view: { width: 195, height: 422, deviceScaleFactor: 6, isMobile: true, hasTouch: true } },
      { label: '844x390 phone at 200%', view: { width: 422, height: 195, deviceScaleFactor: 6, isMobile: true, hasTouch: true } },
    ];
    // Scrolls `scroller` (the window when null) from the top of `item` down,
    // a window at a time less an overlap, each window standing still 1.5 s,
    // until its lowest button stands in view.
    async function readThrough(item, scroller, shotName) {
      const by = (dy) => (scroller ? scroller.evaluate((s, d) => s.scrollBy(0, d), dy) : page.evaluate((d) => window.scrollBy(0, d), dy));
      const frame = () => (scroller ? scroller.evaluate((s) => { const r = s.getBoundingClientRect(); return [r.top, r.bottom]; })
        : page.evaluate(() => [0, document.documentElement.clientHeight]));
      const [top, bottom] = await frame();
      await by(await item.evaluate((c, t) => c.getBoundingClientRect().top - t, top));
      await shotNow(`${shotName}-top`);
      for (let windows = 1; ; windows++) {
        await sleep(IN_VIEW_READ_MS);
        const end = await item.evaluate((c) => Math.max(...[...c.querySelectorAll('button')].map((b) => b.getBoundingClientRect().bottom)));
        if (end <= bottom) return windows;
        if (windows > 40) throw new Error('the item never ends');
        await by(Math.min(bottom - top - 24, end - bottom + 8));
      }
    }
    // Approve pressed once it stood 1.5 s just above the window's bottom edge:
    // what the request's line says then, and what became of the request.
    async function approveAtBottomEdge(r, item, press) {
      await item.evaluate((c) => {
        window.scrollBy(0, c.querySelector('.btn-approve').getBoundingClientRect().bottom - document.documentElement.clientHeight + 4);
        window.__movedAt = performance.now();
      });
      await sleep(IN_VIEW_READ_MS);
      const at = await standingCentre(await item.evaluateHandle((c) => c.querySelector('.btn-approve')));
      if (!check(at.hit, 'Approve stands in view above the bottom edge')) return null;
      const url = page.url();
      await press(at);
      await sleep(IN_VIEW_READ_MS);
      return { status: await r.status(), paid: await r.paid(), stayed: page.url() === url,
               said: await item.evaluate((c) => c.querySelector('.request-progress').innerText.trim()) };
    }
    // The request read through by scrolling, then Approve pressed once: it is paid.
    async function approveReadThrough(r, item, press, shotName) {
      const windows = await readThrough(item, null, shotName);
      const at = await standingCentre(await item.evaluateHandle((c) => c.querySelector('.btn-approve')));
      await shotNow(`${shotName}-read-through`);
      if (!check(at.hit, 'Approve stands in view once the request was read through')) return;
      await press(at);
      await until('the request decided', async () => (await r.status()) !== 'Pending');
      const out = await r.done;
      check(out.code === 0 && (await r.paid()) === Math.round(Number(r.amount) * 1e9),
        `one press once the request was read through (${windows} windows) approves it: ${await r.paid()} lamports paid, ${out.out}`);
    }
    async function readThroughAtHighZoom() {
      const waiting = [];
      // Two wait before the ones read, so that each read one starts below the window.
      for (const amount of ['0.0331', '0.0332', '0.0333', '0.0334', '0.0335', '0.0336']) waiting.push(await parkPaidByInView(amount));
      for (const [i, { label, view }] of ZOOMED_VIEWS.entries()) {
        const r = waiting[i + 2];
        const press = view.hasTouch ? (p) => page.touchscreen.tap(p.x, p.y) : (p) => page.mouse.click(p.x, p.y);
        step = `reading at high zoom: ${label}, Approve pressed before the request was read through`;
        await page.setViewport(view);
        await visit('/requests', step);
        const card = await cardInView(r.id);
        const shape = await card.evaluate((c) => ({ top: Math.round(c.getBoundingClientRect().top), height: Math.round(c.getBoundingClientRect().height),
                                                    view: document.documentElement.clientHeight, width: document.documentElement.clientWidth,
                                                    scrollWidth: document.documentElement.scrollWidth }));
        if (!check(shape.height > shape.view && shape.top >= shape.view && shape.scrollWidth <= shape.width,
          `the card is taller than the window, starts below it, and nothing pans sideways: ${JSON.stringify(shape)}`)) continue;
        await notePresses(page);
        // Straight to its buttons: its top never came into view.
        const early = await approveAtBottomEdge(r, card, press);
        await shotNow(`reading-zoomed-too-soon-${view.width}x${view.height}`);
        check(early && early.status === 'Pending' && early.paid === 0 && IN_VIEW_SAID.test(early.said) && early.stayed,
          `a press on Approve before the card was read through decides nothing and says why: ${JSON.stringify(early)}`);
        step = `reading at high zoom: ${label}, the request read through by scrolling, then Approve pressed once`;
        await approveReadThrough(r, card, press, `reading-zoomed-${view.width}x${view.height}`);
      }
      for (const w of waiting) if ((await w.status()) === 'Pending') await api(base, 'POST', '/api/requests/deny', { request_id: w.id });
      await Promise.all(waiting.map((w) => w.done));
    }

    // The request's own page at 400% the same: its top and its buttons read,
    // the middle skipped, is not read through.
    async function aRequestPageReadThroughAtHighZoom() {
      step = 'reading at high zoom: /requests/{id} at 400%, its middle never in view';
      const r = await parkPaidByInView('0.0341');
      await page.setViewport(ZOOMED_VIEWS[0].view);
      await visit('/requests/' + encodeURIComponent(r.id), step);
      const item = await page.waitForSelector('#req-info .request-detail', { timeout: WAIT_MS });
      await notePresses(page);
      const shape = await item.evaluate((c) => {
        window.scrollBy(0, c.getBoundingClientRect().top);
        return { height: Math.round(c.getBoundingClientRect().height), view: document.documentElement.clientHeight };
      });
      if (!check(shape.height > 2 * shape.view + 16, `the request is taller than two windows: ${JSON.stringify(shape)}`)) return;
      await sleep(IN_VIEW_READ_MS);
      const early = await approveAtBottomEdge(r, item, (at) => page.mouse.click(at.x, at.y));
      check(early && early.status === 'Pending' && early.paid === 0 && IN_VIEW_SAID.test(early.said) && early.stayed,
        `a click once its top and its buttons were read, its middle never, decides nothing and says why: ${JSON.stringify(early)}`);
      step = 'reading at high zoom: /requests/{id} at 400%, read through by scrolling, then Approve clicked once';
      await approveReadThrough(r, item, (at) => page.mouse.click(at.x, at.y), 'reading-zoomed-request-page');
    }

    // A question taller than the window the same: Delete Wallet of a funded
    // wallet at 400%.
    async function aTallQuestionIsReadThrough() {
      step = 'reading at high zoom: Delete Wallet of a funded wallet at 400%, confirmed before it was read through';
      const w = (await api(base, 'POST', '/api/wallets/create', { name: 'Tall Question', password: null })).data;
      await api(base, 'POST', '/api/wallets/airdrop', { wallet_id: w.id, amount_sol: 1 });
      const there = async () => (await api(base, 'GET', '/api/wallets')).data.some((x) => x.id === w.id);
      await page.setViewport(ZOOMED_VIEWS[0].view);
      await walletPage(w, step);
      await page.evaluate(() => switchTab('wallet', 'settings'));
      await clickText('main button', 'Delete Wallet');
      await page.waitForSelector('#delete-confirm-name', { timeout: WAIT_MS });
      await page.type('#delete-confirm-name', 'Tall Question');
      const dialog = await page.$('#delete-wallet');
      const layer = await page.$('#delete-wallet-layer');
      const confirm = await page.$('#delete-confirm-btn');
      await notePresses(page);
      const shape = await layer.evaluate((l) => {
        const d = l.querySelector('[role="dialog"]').getBoundingClientRect(), b = l.querySelector('#delete-confirm-btn').getBoundingClientRect();
        l.scrollBy(0, b.bottom - l.clientHeight + 4);
        window.__movedAt = performance.now();
        return { dialog: Math.round(d.height), top: Math.round(l.querySelector('[role="dialog"]').getBoundingClientRect().top), view: l.clientHeight };
      });
      if (!check(shape.dialog > shape.view && shape.top < 0, `the dialog is taller than the window, its top above it: ${JSON.stringify(shape)}`)) return;
      await sleep(IN_VIEW_READ_MS);
      let at = await standingCentre(confirm);
      if (!check(at.hit, 'Delete Wallet stands in view above the bottom edge')) return;
      await page.mouse.click(at.x, at.y);
      await sleep(IN_VIEW_READ_MS);
      const said = await page.$eval('#delete-wallet-said', (e) => e.innerText.trim());
      await shotNow('reading-zoomed-question-too-soon');
      check(await there() && /^Nothing deleted: the question was shown under a second, read it first$/.test(said),
        `a click before the question was read through deletes nothing and says why: "${said}"`);
      step = 'reading at high zoom: Delete Wallet of a funded wallet at 400%, read through, then confirmed once';
      const windows = await readThrough(dialog, layer, 'reading-zoomed-question');
      at = await standingCentre(confirm);
      await shotNow('reading-zoomed-question-read-through');
      if (!check(at.hit, 'Delete Wallet stands in view once the question was read through')) return;
      await Promise.all([page.waitForNavigation({ waitUntil: 'domcontentloaded', timeout: WAIT_MS }), page.mouse.click(at.x, at.y)]);
      check(!(await there()), `one click once the question was read through (${windows} windows) deletes the wallet`);
    }

    async function nothingMovesUnderThePointer() {
      for (const { how, close } of [
        { how: 'its agent leaves', close: (c) => c.agent.kill('SIGKILL') },
        { how: 'it is denied in another tab', close: (c) => api(base, 'POST', '/api/requests/deny', { request_id: c.id }) },
      ]) {
        step = `pointer: a click resting on B's title while C closes (${how})`;
        // Nothing decided is kept: Clear All has nothing to offer yet.
        for (const r of (await api(base, 'GET', '/api/requests')).data) {
          if (r.status === 'Pending') await api(base, 'POST', '/api/requests/deny', { request_id: r.id });
        }
        for (const r of (await api(base, 'GET', '/api/requests')).data) await api(base, 'POST', '/api/requests/delete', { request_id: r.id });
        const [a, b, c] = [await parkPaidByInView('0.0201'), await parkPaidByInView('0.0202'), await parkPaidByInView('0.0203')];
        await page.setViewport(IN_VIEW_WIDE);
        await visit('/requests', step);
        // C may stand below the fold: it is A's and B's buttons the click could meet.
        await until('A and B read', async () => {
          for (const x of [a, b]) if ((await cardOf(page, '#requests-list', x.id) || {}).approve !== 'live') return false;
          return true;
        });
        // On B's title, straight below A's Approve.
        const spot = await page.evaluate((idA, idB) => {
          const cards = [...document.querySelectorAll('#requests-list [data-request-id]')];
          const approveA = cards.find((x) => x.dataset.requestId === idA).querySelector('.btn-approve').getBoundingClientRect();
          const title = cards.find((x) => x.dataset.requestId === idB).querySelector('.request-action');
          const t = title.getBoundingClientRect();
          const x = Math.min(Math.max(approveA.left + approveA.width / 2, t.left + 2), t.right - 2), y = t.top + t.height / 2;
          return { x, y, onTitle: title.contains(document.elementFromPoint(x, y)), approveTop: approveA.top };
        }, a.id, b.id);
        if (!check(spot.onTitle, 'the pointer rests on B\'s title')) continue;
        await page.mouse.move(spot.x, spot.y);
        await close(c);
        await until('C closed on the page', async () => (await cardOf(page, '#requests-list', c.id) || {}).approve === 'none');
        await page.waitForSelector('#clear-resolved-btn:not(.hidden)', { timeout: WAIT_MS });
        await sleep(300);
        const movedBy = await page.evaluate((idA) => [...document.querySelectorAll('#requests-list [data-request-id]')]
          .find((x) => x.dataset.requestId === idA).querySelector('.btn-approve').getBoundingClientRect().top, a.id) - spot.approveTop;
        await shotNow(`pointer-c-closed-${how.replace(/[^a-z]+/g, '-')}`);
        await page.mouse.click(spot.x, spot.y);
        await sleep(IN_VIEW_READ_MS);
        const [sa, sb, pa, pb] = [await a.status(), await b.status(), await a.paid(), await b.paid()];
        check(sa === 'Pending' && sb === 'Pending' && pa === 0 && pb === 0,
          `the click where the pointer rested decides neither A nor B (A's Approve moved ${movedBy} px): A ${sa} (${pa} lamports), B ${sb} (${pb} lamports)`);
        for (const x of [a, b]) if ((await x.status()) === 'Pending') await api(base, 'POST', '/api/requests/deny', { request_id: x.id });
        await Promise.all([a.done, b.done, c.done]);
      }
    }

    async function aNoticeGoingMovesNothing() {
      step = 'pointer: the not-connected notice comes and goes';
      for (const r of (await api(base, 'GET', '/api/requests')).data) {
        if (r.status === 'Pending') await api(base, 'POST', '/api/requests/deny', { request_id: r.id });
      }
      const [a, b] = [await parkPaidByInView('0.0204'), await parkPaidByInView('0.0205')];
      await page.setViewport(IN_VIEW_WIDE);
      await visit('/requests', step);
      await until('A and B read', async () => {
        for (const x of [a, b]) if ((await cardOf(page, '#requests-list', x.id) || {}).approve !== 'live') return false;
        return true;
      });
      const approveTops = () => page.evaluate((ids) => ids.map((id) => [...document.querySelectorAll('#requests-list [data-request-id]')]
        .find((x) => x.dataset.requestId === id).querySelector('.btn-approve').getBoundingClientRect().top), [a.id, b.id]);
      const errorsBefore = consoleErrors.length;
      let shown = null, spot = null;
      await restartWeb(1000, async () => {
        await page.waitForSelector('#stream-down-notice', { timeout: WAIT_MS });
        await sleep(300);
        shown = await approveTops();
        // Aimed while the notice is up: on B's title.
        spot = await page.evaluate((idB) => {
          const t = [...document.querySelectorAll('#requests-list [data-request-id]')].find((x) => x.dataset.requestId === idB)
            .querySelector('.request-action').getBoundingClientRect();
          return { x: t.left + 20, y: t.top + t.height / 2 };
        }, b.id);
        await page.mouse.move(spot.x, spot.y);
        await shotNow('pointer-notice-shown');
      });
      await page.waitForFunction(() => !document.querySelector('#stream-down-notice'), { timeout: WAIT_MS });
      await sleep(300);
      const gone = await approveTops();
      check(gone[0] === shown[0] && gone[1] === shown[1],
        `the notice going away moves no card: A's and B's Approve stood at ${shown.map(Math.round)}, then at ${gone.map(Math.round)}`);
      await page.mouse.click(spot.x, spot.y);
      await sleep(IN_VIEW_READ_MS);
      const [sa, sb] = [await a.status(), await b.status()];
      check(sa === 'Pending' && sb === 'Pending' && (await a.paid()) === 0 && (await b.paid()) === 0,
        `the click where the pointer rested decides neither A nor B: A ${sa}, B ${sb}`);
      for (const x of [a, b]) if ((await x.status()) === 'Pending') await api(base, 'POST', '/api/requests/deny', { request_id: x.id });
      await Promise.all([a.done, b.done]);
      // The browser's own failed loads while vorn web was down are no page fault.
      const downErrors = consoleErrors.splice(errorsBefore);
      consoleErrors.push(...downErrors.filter((e) => !/ERR_CONNECTION_REFUSED|ERR_EMPTY_RESPONSE|ERR_CONNECTION_RESET|Failed to fetch|ERR_INCOMPLETE_CHUNKED_ENCODING/.test(e)));
    }

    await section(hiddenTabIsNoReading);
    await section(aSliverIsNoReading);
    await section(aHoldIsReadWithItsWarning);
    await section(readThroughAtHighZoom);
    await section(aRequestPageReadThroughAtHighZoom);
    await section(aTallQuestionIsReadThrough);
    await section(nothingMovesUnderThePointer);
    await section(aNoticeGoingMovesNothing);
    // ==== end of reading in view ====

    step = 'console';
    check(consoleErrors.length === 0, `no console error on any page:\n  ${consoleErrors.join('\n  ')}`);
  } finally {
    await browser.close();
  }
}

let scratch = '';
const relays = [];
const dapps = [];
async function stopAll() {
  for (const d of dapps) await d.core.relayer.transportClose().catch(() => {});
  for (const r of relays) await r.close().catch(() => {});
  const exits = [];
  for (const c of children.slice().reverse()) {
    if (c.exitCode === null && c.signalCode === null) {
      exits.push(new Promise((r) => c.once('exit', r)));
      try { c.stdin.end(); } catch (e) {}
      c.kill('SIGINT');
    }
  }
  await Promise.race([Promise.all(exits), sleep(10000)]);
  for (const c of children) if (c.exitCode === null && c.signalCode === null) c.kill('SIGKILL');
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
}

main().then(async () => {
  await stopAll();
  console.log(failures === 0 ? 'web browser checks: all passed' : `web browser checks: ${failures} failed`);
  process.exit(failures === 0 ? 0 : 1);
}).catch(async (e) => {
  console.log(`FAIL [${step}] ${e.stack || e}`);
  for (const c of children) if (c.output) console.log(`--- ${c.spawnargs.slice(0, 2).join(' ')}\n${c.output.slice(-3000)}`);
  await stopAll();
  process.exit(1);
});

// A real MCP client against the bridge. Usage:
//   node link_mcp_client.js stdio <server executable> <calls.json>
//   node link_mcp_client.js http <url> <calls.json>
//   node link_mcp_client.js restart <url> <calls.json> <directory>
// Prints one JSON object: what initialize said, the tool list with a schema
// check by ajv, and the outcome of every call listed in calls.json.
// "restart": makes the first call, writes <directory>/first-done, waits for
// <directory>/restarted (the bridge was restarted meanwhile), then makes the
// second call on the old session and, when the bridge answers that the session
// is unknown (404), starts a new session as the MCP transport asks and calls again.
'use strict';
const fs = require('fs');
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');
const { StreamableHTTPClientTransport } = require('@modelcontextprotocol/sdk/client/streamableHttp.js');
const { AjvJsonSchemaValidator } = require('@modelcontextprotocol/sdk/validation/ajv');
const Ajv2020 = require('ajv/dist/2020').default;

// Arguments each schema must accept, and a variant it must refuse.
const samples = {
  address_book_add: [{ name: 'Al', address: 'A', network: null }, { name: 'Al' }],
  address_book_list: [{}, { slk: 5 }],
  get_slk_info: [{ token: 't' }, {}],
  request_slk: [
    { name: 'n', wallet_names: ['w'], duration_secs: 60, token_constraints: { M: { total_budget: '1' } } },
    { name: 'n', wallet_names: ['w'], duration_secs: -1 },
  ],
  slk_revoke: [{ token: 't' }, { token: null }],
  wallet_balance: [{ wallet: 'w', slk: null }, { slk: 's' }],
  wallet_connect: [{ uri: 'wc:x' }, {}],
  wallet_details: [{ wallet: 'w' }, { wallet: 1 }],
  wallet_disconnect: [{ session: 's' }, {}],
  wallet_list: [{}, { slk: [] }],
  wallet_receive: [{ wallet: 'w' }, {}],
  wallet_send: [{ wallet: 'w', recipient: 'r', amount: '1.5' }, { wallet: 'w', recipient: 'r', amount: 1.5 }],
  wallet_sessions: [{ anything: 1 }, null],
  wallet_swap: [
    { wallet: 'w', input_mint: 'SOL', output_mint: 'USDC', amount: 'max', slippage_bps: 65535 },
    { wallet: 'w', input_mint: 'SOL', output_mint: 'USDC', amount: '1', slippage_bps: 65536 },
  ],
  wallet_token_list: [{ wallet: 'w' }, {}],
  wallet_token_send: [{ wallet: 'w', mint: 'm', recipient: 'r', amount: '1' }, { wallet: 'w' }],
  wallet_transactions: [
    { wallet: 'w', filter: { limit: 5, after: -1, direction: null } },
    { wallet: 'w', filter: 'recent' },
  ],
};

// Strict ajv, as published: no rewriting of the schemas first.
function validator() {
  const ajv = new Ajv2020({ strict: true, allowUnionTypes: true, allErrors: true });
  const int = (lo, hi) => ({ type: 'number', validate: (n) => Number.isInteger(n) && n >= lo && n <= hi });
  ajv.addFormat('uint16', int(0, 65535));
  ajv.addFormat('uint32', int(0, 4294967295));
  ajv.addFormat('uint64', int(0, Number.MAX_SAFE_INTEGER));
  ajv.addFormat('int64', int(Number.MIN_SAFE_INTEGER, Number.MAX_SAFE_INTEGER));
  return ajv;
}

function connect(mode, target) {
  const transport =
    mode === 'stdio'
      ? new StdioClientTransport({ command: target, args: ['stdio'], env: process.env, stderr: 'ignore' })
      : new StreamableHTTPClientTransport(new URL(target));
  const client = new Client({ name: 'vorn-test-agent', version: '1.0.0' });
  return client.connect(transport).then(() => ({ client, transport }));
}

async function call(client, c) {
  try {
    const r = await client.callTool({ name: c.name, arguments: c.arguments });
    return { ok: true, isError: r.isError, content: r.content };
  } catch (e) {
    return { ok: false, code: e.code, message: e.message };
  }
}

async function restart(target, calls, dir) {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  let { client } = await connect('http', target);
  const out = { first: await call(client, calls[0]) };
  fs.writeFileSync(`${dir}/first-done`, '');
  for (let i = 0; i < 1000 && !fs.existsSync(`${dir}/restarted`); ++i) await sleep(20);
  await sleep(100);
  out.stale = await call(client, calls[1]);
  // A kept-alive connection to the old bridge may fail at once: a client tries again.
  if (!out.stale.ok && out.stale.code === undefined) out.stale = await call(client, calls[1]);
  if (!out.stale.ok && out.stale.code === 404) {
    ({ client } = await connect('http', target));
    out.renewed = await call(client, calls[1]);
  }
  await client.close();
  process.stdout.write(JSON.stringify(out), () => process.exit(0));
}

async function main() {
  const [mode, target, callsFile, dir] = process.argv.slice(2);
  const calls = JSON.parse(fs.readFileSync(callsFile, 'utf8'));
  if (mode === 'restart') return restart(target, calls, dir);
  const { client, transport } = await connect(mode, target);
  const out = {
    server: client.getServerVersion(),
    capabilities: client.getServerCapabilities(),
    instructions: client.getInstructions(),
    protocolVersion: transport.protocolVersion ?? null,
    sessionId: transport.sessionId ?? null,
  };

  const { tools, nextCursor } = await client.listTools();
  out.nextCursor = nextCursor ?? null;
  out.tools = tools.map((t) => t.name);
  out.schemaProblems = [];
  const ajv = validator();
  // The validator the MCP SDK gives clients by default.
  const sdkValidator = new AjvJsonSchemaValidator();
  for (const t of tools) {
    try {
      sdkValidator.getValidator(t.inputSchema);
    } catch (e) {
      out.schemaProblems.push(`${t.name} (SDK validator): ${e.message}`);
    }
    try {
      const validate = ajv.compile(t.inputSchema);
      const [good, bad] = samples[t.name] || [];
      if (!validate(good)) out.schemaProblems.push(`${t.name} refused ${JSON.stringify(good)}: ${ajv.errorsText(validate.errors)}`);
      if (validate(bad)) out.schemaProblems.push(`${t.name} accepted ${JSON.stringify(bad)}`);
    } catch (e) {
      out.schemaProblems.push(`${t.name}: ${e.message}`);
    }
  }
  out.ping = await client.ping();

  out.calls = await Promise.all(calls.map((c) => call(client, c)));
  if (mode === 'http') await transport.terminateSession();
  await client.close();
  process.stdout.write(JSON.stringify(out), () => process.exit(0));
}

main().catch((e) => {
  process.stdout.write(JSON.stringify({ fatal: String(e && e.stack ? e.stack : e) }));
  process.exit(1);
});

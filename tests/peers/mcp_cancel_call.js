// A real MCP client whose call gives up by the SDK's own time-out. Usage:
//   node mcp_cancel_call.js <vorn executable> <timeout ms> <linger ms>
// Runs `vorn link` over stdio (its environment names the agent socket), calls
// wallet_list with the time-out, then stays connected for <linger ms> so that
// an answer sent after the cancellation would still arrive. Prints one JSON
// object: how the call ended and every message the bridge sent afterwards.
'use strict';
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');

async function main() {
  const [exe, timeoutMs, lingerMs] = process.argv.slice(2);
  const transport = new StdioClientTransport({ command: exe, args: ['link'], env: process.env, stderr: 'ignore' });
  const client = new Client({ name: 'vorn-cancel-agent', version: '1.0.0' });
  await client.connect(transport);
  const out = { call: null, later: [] };
  try {
    const r = await client.callTool({ name: 'wallet_list', arguments: {} }, undefined, { timeout: Number(timeoutMs) });
    out.call = { ok: true, content: r.content };
  } catch (e) {
    out.call = { ok: false, code: e.code, message: e.message };
  }
  // Whatever the bridge says from now on.
  const onmessage = transport.onmessage;
  transport.onmessage = (m) => {
    out.later.push(m);
    if (onmessage) onmessage(m);
  };
  await new Promise((resolve) => setTimeout(resolve, Number(lingerMs)));
  await client.close();
  process.stdout.write(JSON.stringify(out), () => process.exit(0));
}

main().catch((e) => {
  process.stdout.write(JSON.stringify({ fatal: String(e && e.stack ? e.stack : e) }));
  process.exit(1);
});

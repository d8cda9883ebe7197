// A real MCP client that gives up on a call by the SDK's own time-out and
// makes the same call again, as an agent retries. Usage:
//   node mcp_retry_call.js <vorn executable> <tool> <arguments as JSON> <first time-out ms> <pause ms>
// Runs `vorn link` over stdio (its environment names the agent socket), calls
// <tool> with the time-out, waits <pause ms>, then calls it once more with a
// long one. Prints one JSON object: how each call ended.
'use strict';
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');

async function call(client, name, args, timeout) {
  try {
    const r = await client.callTool({ name, arguments: args }, undefined, { timeout });
    return { ok: true, isError: !!r.isError, text: r.content.map((c) => c.text || '').join('') };
  } catch (e) {
    return { ok: false, code: e.code, message: e.message };
  }
}

async function main() {
  const [exe, tool, argsJson, firstTimeoutMs, pauseMs] = process.argv.slice(2);
  const args = JSON.parse(argsJson);
  const transport = new StdioClientTransport({ command: exe, args: ['link'], env: process.env, stderr: 'ignore' });
  const client = new Client({ name: 'vorn-retry-agent', version: '1.0.0' });
  await client.connect(transport);
  const first = await call(client, tool, args, Number(firstTimeoutMs));
  await new Promise((resolve) => setTimeout(resolve, Number(pauseMs || 0)));
  const retry = await call(client, tool, args, 60000);
  await client.close();
  process.stdout.write(JSON.stringify({ first, retry }), () => process.exit(0));
}

main().catch((e) => {
  process.stdout.write(JSON.stringify({ fatal: String(e && e.stack ? e.stack : e) }));
  process.exit(1);
});

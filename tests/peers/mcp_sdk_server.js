// The MCP server a user would write with the official SDK: stdio transport,
// one tool. The benchmark measures its spawn + initialize and peak memory
// beside the bridge's. Usage: node mcp_sdk_server.js
'use strict';
const { McpServer } = require('@modelcontextprotocol/sdk/server/mcp.js');
const { StdioServerTransport } = require('@modelcontextprotocol/sdk/server/stdio.js');

const server = new McpServer({ name: 'sdk-peer', version: '1.0.0' });
server.tool('wallet_list', 'List wallets', async () => ({ content: [{ type: 'text', text: '[]' }] }));
server.connect(new StdioServerTransport());

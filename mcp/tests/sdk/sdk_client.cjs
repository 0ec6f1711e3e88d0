// Drives a velk MCP server with the official MCP TypeScript SDK client:
// initialise, list the tools, call them, and print what came back as one
// JSON line for the test to check.
//
//   node sdk_client.cjs <npm cache folder> http <server url>
//   node sdk_client.cjs <npm cache folder> stdio <velk program>
//     (the stdio form passes VELK_PROMPT_URL and VELK_PROMPT_TOKEN on)
//   node sdk_client.cjs <npm cache folder> catalogue <server url>
//     (lists the real tool catalogue and makes one refused call)
'use strict';
const path = require('node:path');
const { createRequire } = require('node:module');

const [cache, mode, target] = process.argv.slice(2);
const sdk = createRequire(path.join(cache, 'package.json'));
const { Client } = sdk('@modelcontextprotocol/sdk/client/index.js');

function transport() {
  if (mode === 'http' || mode === 'catalogue') {
    const { StreamableHTTPClientTransport } = sdk('@modelcontextprotocol/sdk/client/streamableHttp.js');
    return new StreamableHTTPClientTransport(new URL(target));
  }
  const { StdioClientTransport } = sdk('@modelcontextprotocol/sdk/client/stdio.js');
  return new StdioClientTransport({
    command: target,
    args: ['--mcp-bridge'],
    env: {
      PATH: process.env.PATH,
      VELK_PROMPT_URL: process.env.VELK_PROMPT_URL,
      VELK_PROMPT_TOKEN: process.env.VELK_PROMPT_TOKEN,
      ASAN_OPTIONS: process.env.ASAN_OPTIONS || '',
      UBSAN_OPTIONS: process.env.UBSAN_OPTIONS || '',
    },
    stderr: 'inherit',
  });
}

async function main() {
  const client = new Client({ name: 'claude-code', version: '1.0.0', title: 'Claude Code' });
  const t = transport();
  await client.connect(t);
  const out = {
    server: client.getServerVersion(),
    capabilities: client.getServerCapabilities(),
    instructionsLength: Buffer.byteLength(client.getInstructions() || '', 'utf8'),
    protocolVersion: t.protocolVersion ?? null,
  };
  out.tools = (await client.listTools()).tools.map((tool) => tool.name);
  if (mode === 'catalogue') {
    out.refused = await client.callTool({ name: 'set_tempo', arguments: { bpm: 'fast', x: 1 } });
    await client.close();
    process.stdout.write(JSON.stringify(out) + '\n');
    return;
  }
  out.echo = await client.callTool({ name: 'echo', arguments: { text: 'héllo 👀' } });
  out.whoami = await client.callTool({ name: 'whoami', arguments: {} });
  out.fail = await client.callTool({ name: 'fail', arguments: {} });
  try {
    await client.callTool({ name: 'play', arguments: {} });
    out.play = 'answered';
  } catch (e) {
    out.play = { code: e.code, message: e.message };
  }
  const parallel = await Promise.all([1, 2, 3].map((i) =>
    client.callTool({ name: 'echo', arguments: { text: String(i) } })));
  out.parallel = parallel.map((r) => JSON.parse(r.content[0].text).text);
  if (mode === 'http' && t.terminateSession) await t.terminateSession();
  await client.close();
  process.stdout.write(JSON.stringify(out) + '\n');
}

main().catch((e) => {
  process.stderr.write(`sdk client failed: ${e && e.stack ? e.stack : e}\n`);
  process.exit(1);
});

#!/usr/bin/env node
// Runs the fake AI service by hand: node tools/fake-ai/serve.mjs [--port 8787] [--slow-ms 3000] [--quiet]
import { CHAT_SCRIPTS } from './chat.mjs';
import { startFakeAiService } from './service.mjs';

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 && process.argv[at + 1] ? process.argv[at + 1] : fallback;
}

const quiet = process.argv.includes('--quiet');
const service = await startFakeAiService({
  port: Number(option('--port', '8787')),
  slowMs: Number(option('--slow-ms', '3000')),
  log: quiet ? undefined : (line) => console.log(line),
});

console.log(`fake AI service: ${service.baseUrl}`);
console.log('models (chat answer picked by model):');
for (const [id, what] of Object.entries(CHAT_SCRIPTS)) console.log(`  ${id.padEnd(20)} ${what}`);
console.log('keys: any key works; sk-bad… answers 401; sk-list-<scenario> picks a model listing');

const stop = () => service.close().then(() => process.exit(0));
process.on('SIGINT', stop);
process.on('SIGTERM', stop);

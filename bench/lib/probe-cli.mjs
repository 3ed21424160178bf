// Prints a page probe body for the desktop host's --eval-and-quit, for shell scripts:
//   node bench/lib/probe-cli.mjs usable      waits for the first usable screen and reports it
//   node bench/lib/probe-cli.mjs seed-one    seeds one conversation with a few messages
import { generatorScript } from './generator.mjs';
import { seedBody } from './host.mjs';
import { usableScreenProbe, watchUsableScreen } from './usable.mjs';

const which = process.argv[2];
if (which === 'usable') {
  process.stdout.write(usableScreenProbe());
} else if (which === 'seed-one') {
  const shape = { conversations: 1, messagesPerConversation: 5, parkedPerConversation: 1 };
  const records = `${await generatorScript()}\nconst records = generateLibrary(${JSON.stringify(shape)});`;
  process.stdout.write(seedBody(records, watchUsableScreen));
} else {
  console.error('usage: probe-cli.mjs usable|seed-one');
  process.exit(2);
}

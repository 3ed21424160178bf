// The real program started directly (not through WebDriver, whose sessions get ephemeral
// storage), on the data folder of the test environment, with the test build's page probes.
import { execFileSync, spawn } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';

const binary = process.env.KESTO_BIN;

// The probe's JSON result among the program's output lines (the page's console lines too).
function probeResult(output) {
  for (const line of output.split('\n').reverse()) {
    try {
      const value = JSON.parse(line);
      if (value && typeof value === 'object' && 'probe' in value) return value;
    } catch {
      // a console line of the page
    }
  }
  return undefined;
}

// Runs the program with `--eval-and-quit`: BODY runs in the loaded page, the program prints its
// JSON result and closes.
export function probe(body) {
  const out = execFileSync(binary, [`--eval-and-quit=${body}`], { encoding: 'utf8', timeout: 60000 });
  const value = probeResult(out);
  if (!value) throw new Error(`no probe result in: ${out}`);
  return value;
}

function descendants(pid) {
  try {
    const children = execFileSync('pgrep', ['-P', String(pid)], { encoding: 'utf8' })
      .split('\n')
      .filter(Boolean);
    return children.flatMap((child) => [Number(child), ...descendants(child)]);
  } catch {
    return [];
  }
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Starts the program with `--eval`: it keeps running once BODY's result is printed. Resolves
// when that result is there, with the process, its X11 window and the result. `args` are further
// options of the program.
export async function startWithProbe(body, timeoutMs = 60000, { args = [] } = {}) {
  const child = spawn(binary, [`--eval=${body}`, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  let log = '';
  child.stdout.on('data', (chunk) => {
    output += chunk;
  });
  child.stderr.on('data', (chunk) => {
    log += chunk;
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const end = Date.now() + timeoutMs;
  let result = probeResult(output);
  while (!result) {
    if (Date.now() > end || child.exitCode !== null) {
      child.kill('SIGKILL');
      throw new Error(`no probe result; output:\n${output}\n${log}`);
    }
    await sleep(100);
    result = probeResult(output);
  }
  const window = execFileSync(
    'xdotool',
    ['search', '--onlyvisible', '--pid', String(child.pid), '--name', '墨栈'],
    {
      encoding: 'utf8',
    },
  )
    .trim()
    .split('\n')[0];
  return {
    pid: child.pid,
    window,
    result,
    exited,
    // The program's diagnostics and the page's console lines.
    log: () => log,
    // Every process the program started (the web view's own processes among them).
    helpers: () => descendants(child.pid),
  };
}

// Waits until the given processes have all ended (a killed program's web view processes end
// on their own once their parent is gone).
export async function waitGone(pids, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  while (pids.some(alive)) {
    if (Date.now() > end) throw new Error(`still running: ${pids.filter(alive).join(' ')}`);
    await sleep(100);
  }
}

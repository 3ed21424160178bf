import { type ChildProcess, spawn } from 'node:child_process';

/** `vite preview` of a page build folder, started and stopped by the test itself. */
export class PreviewServer {
  private process: ChildProcess | undefined;

  constructor(readonly port: number) {}

  get origin(): string {
    return `http://127.0.0.1:${this.port}/`;
  }

  async start(outDir: string): Promise<void> {
    const args = ['vite', 'preview', '--outDir', outDir, '--host', '127.0.0.1', '--port', `${this.port}`];
    // Its own process group, so stopping it ends npx and vite together.
    const server = spawn('npx', [...args, '--strictPort', '--bypass-lock'], {
      detached: true,
      stdio: 'ignore',
    });
    this.process = server;
    const deadline = Date.now() + 30_000;
    while (Date.now() < deadline) {
      if (server.exitCode !== null) throw new Error(`vite preview ended with status ${server.exitCode}`);
      const answered = await fetch(this.origin).then(
        (response) => response.ok,
        () => false,
      );
      if (answered) return;
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
    throw new Error(`vite preview did not answer on ${this.origin}`);
  }

  async stop(): Promise<void> {
    const server = this.process;
    this.process = undefined;
    if (!server?.pid || server.exitCode !== null) return;
    const ended = new Promise((resolve) => server.once('exit', resolve));
    process.kill(-server.pid, 'SIGTERM');
    await ended;
  }
}

export interface ServiceAnswer {
  status: number;
  // biome-ignore lint/suspicious/noExplicitAny: answers are checked field by field in tests
  body: any;
  headers: Headers;
}

export interface TestAccountUser {
  id: string;
  centralUserId: string;
  phone: string;
  email: string;
  nickname: string;
}

export interface TestService {
  url: string;
  dataFile: string;
  codes: Map<string, string>;
  lines: string[];
  readonly pid: number;
  call(
    method: string,
    path: string,
    options?: { token?: string; body?: unknown; contentType?: string; headers?: Record<string, string> },
  ): Promise<ServiceAnswer>;
  /** The code last logged for the phone, waiting briefly for a log line that trails the answer. */
  codeFor(phone: string): Promise<string | undefined>;
  signIn(phone: string): Promise<{ token: string; user: TestAccountUser }>;
  breakStorage(): Promise<void>;
  requests(): string[];
  kill(signal?: NodeJS.Signals): Promise<{ code: number | null; signal: NodeJS.Signals | null }>;
  restart(): Promise<void>;
  close(): Promise<void>;
}

export const SYNC_BINARY: string;

export function startTestService(options?: {
  /** 0 (the default): any free port. */
  port?: number;
  dataFile?: string;
  origins?: string[];
  args?: string[];
  /** 'lifted' (the default): sign-in budgets out of the way; 'default': the binary's own. */
  budgets?: 'lifted' | 'default';
  binary?: string;
}): Promise<TestService>;

export interface ServiceAnswer {
  status: number;
  // biome-ignore lint/suspicious/noExplicitAny: answers are checked field by field in tests
  body: any;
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
  codes: Map<string, string>;
  lines: string[];
  call(
    method: string,
    path: string,
    options?: { token?: string; body?: unknown; contentType?: string },
  ): Promise<ServiceAnswer>;
  signIn(phone: string): Promise<{ token: string; user: TestAccountUser }>;
  breakStorage(): void;
  requests(): string[];
  close(): Promise<void>;
}

export function startTestService(options?: {
  host?: string;
  /** 0 (the default): any free port. */
  port?: number;
  dataFile?: string | null;
  now?: () => number;
  maxPushBytes?: number;
}): Promise<TestService>;

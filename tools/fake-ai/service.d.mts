export interface FakeAiChatMessage {
  role: string;
  content: unknown;
}

/** A JSON request body; empty for a GET or a body that is not a JSON object. */
export interface FakeAiBody {
  model?: string;
  messages?: FakeAiChatMessage[];
  max_tokens?: number;
  [member: string]: unknown;
}

export interface FakeAiRequest {
  method: string;
  path: string;
  query: Record<string, string>;
  headers: Record<string, string | string[] | undefined>;
  body: FakeAiBody;
}

export interface FakeAiService {
  origin: string;
  baseUrl: string;
  requests: FakeAiRequest[];
  traffic(): FakeAiRequest[];
  setSlowMs(ms: number): void;
  reset(): void;
  close(): Promise<void>;
}

export function startFakeAiService(options?: {
  host?: string;
  port?: number;
  slowMs?: number;
  log?: (line: string) => void;
}): Promise<FakeAiService>;

export const CHAT_SCRIPTS: Record<string, string>;

export const FILTER_CASES: { entry: { id: string; name?: string; raw?: unknown }; kept: boolean }[];

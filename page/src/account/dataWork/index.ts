export { inThreadDataJobs } from './inThread';
export type { DataJobs, ExportedFile, PullOutcome, PushOutcome } from './jobs';
export { createDataWork } from './port';

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { savedAs } from './savedDownload';
import { createBackupStatus, PROGRESS_DELAY_MS, trackJob } from './status';

describe('the progress line of a job', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('appears only once the job has run its delay, with the latest count, and goes when it ends', () => {
    const status = createBackupStatus();
    const job = trackJob(status, 'import');
    job.report(10, 100);
    vi.advanceTimersByTime(PROGRESS_DELAY_MS - 1);
    expect(status.getState().progress).toBeNull();
    job.report(40, 100);
    vi.advanceTimersByTime(1);
    expect(status.getState().progress).toEqual({ kind: 'import', done: 40, total: 100 });
    job.report(70, 100);
    expect(status.getState().progress).toEqual({ kind: 'import', done: 70, total: 100 });
    job.end();
    expect(status.getState().progress).toBeNull();
  });

  it('never shows for a job that ends before the delay', () => {
    const status = createBackupStatus();
    const job = trackJob(status, 'export');
    job.report(5, 5);
    job.end();
    vi.advanceTimersByTime(PROGRESS_DELAY_MS * 2);
    expect(status.getState().progress).toBeNull();
  });

  it('leaves a newer job line alone when an older job reports or ends', () => {
    const status = createBackupStatus();
    const older = trackJob(status, 'export');
    vi.advanceTimersByTime(PROGRESS_DELAY_MS);
    const newer = trackJob(status, 'import');
    vi.advanceTimersByTime(PROGRESS_DELAY_MS);
    newer.report(1, 2);
    older.report(9, 10);
    older.end();
    expect(status.getState().progress).toEqual({ kind: 'import', done: 1, total: 2 });
  });
});

describe('where the host saved an offered file', () => {
  it.each([
    ['kesto-corpus-2027-01-05.json', '/home/u/下载/kesto-corpus-2027-01-05.json', '/home/u/下载'],
    [
      'kesto-corpus-2027-01-05.json',
      '/home/u/Downloads/kesto-corpus-2027-01-05 (2).json',
      '/home/u/Downloads',
    ],
    ['kesto-corpus-2027-01-05.md', '/kesto-corpus-2027-01-05 (10).md', '/'],
    ['kesto-corpus-2027-01-05.json', '/d/kesto-corpus-2027-01-05.md', null],
    ['kesto-corpus-2027-01-05.json', '/d/kesto-corpus-2027-01-05 (0).json', null],
    ['kesto-corpus-2027-01-05.json', '/d/kesto-corpus-2027-01-05 (x).json', null],
    ['kesto-corpus-2027-01-05.json', '/d/other.json', null],
    ['kesto-corpus-2027-01-05.json', 'kesto-corpus-2027-01-05.json', null],
  ])('%s saved as %s → folder %s', (offered, path, folder) => {
    const saved = savedAs(offered, path);
    expect(saved?.folder ?? null).toBe(folder);
    if (saved) expect(path.endsWith(`/${saved.fileName}`)).toBe(true);
  });
});

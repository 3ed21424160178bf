/// <reference lib="webworker" />
// The page's data worker: whole-library jobs run here so the page's thread stays free for typing.
import './quietDexie';
import { expose } from 'comlink';
import { databasesByName } from './inThread';
import { createDataJobs } from './jobs';

const jobs = createDataJobs(databasesByName());

expose({ ...jobs, ready: () => true });

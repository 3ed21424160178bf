// Test and benchmark entry: exposes the workbench and the data store to Playwright without
// any interface. Built by vite.harness.config.ts into build/harness; never part of page/dist.
import { Text } from '@codemirror/state';
import { generateLibrary } from '../../bench/lib/generate';
import * as backup from '../../page/src/account/backup';
import { createDataWork } from '../../page/src/account/dataWork';
import { mergePulledData } from '../../page/src/account/syncMerge';
import { buildSyncPayload } from '../../page/src/account/syncPayload';
import { createApp } from '../../page/src/app';
import * as clipboard from '../../page/src/host/clipboard';
import * as store from '../../page/src/store';
import { renumberDoc } from '../../page/src/ui/editor/renumber';
import { createWorkbenchStore } from '../../page/src/workbench';

// The page's own composition, without the interface.
const { workbench, polish } = createApp();

const harness = {
  workbench,
  createWorkbenchStore,
  store,
  clipboard,
  backup,
  polish,
  generateLibrary,
  editor: { renumberDoc, Text },
  sync: { buildSyncPayload, mergePulledData },
  // The page's data jobs as the app runs them: in the data worker.
  jobs: createDataWork(),
};

declare global {
  interface Window {
    kestoHarness: typeof harness;
  }
}

window.kestoHarness = harness;
const status = document.getElementById('status');
if (status) status.textContent = 'ready';

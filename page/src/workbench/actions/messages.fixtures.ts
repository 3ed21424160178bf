import { vi } from 'vitest';
import type { Conversation } from '../../store';
import { conversationRepo, fixedVersionRepo } from '../../store';
import type { WorkbenchStore } from '../store';
import { freshWorkbench } from '../testSupport';

const originalClipboard = Object.getOwnPropertyDescriptor(navigator, 'clipboard');
const originalExecCommand = document.execCommand;

function setNavigatorClipboard(value: unknown): void {
  Object.defineProperty(navigator, 'clipboard', { value, configurable: true });
}

/** An asynchronous clipboard that keeps what was written; `fail` makes the next writes reject. */
export function fakeClipboard() {
  const written: string[] = [];
  const writeText = vi.fn(async (text: string) => {
    written.push(text);
  });
  setNavigatorClipboard({ writeText });
  return { written, writeText };
}

/** A clipboard write that waits until the test lets it finish. */
export function heldClipboard() {
  let release: () => void = () => undefined;
  const held = new Promise<void>((resolve) => {
    release = resolve;
  });
  const writeText = vi.fn(() => held);
  setNavigatorClipboard({ writeText });
  return { writeText, release };
}

export function failingClipboard(error: unknown) {
  const writeText = vi.fn(() => Promise.reject(error));
  setNavigatorClipboard({ writeText });
  return writeText;
}

/** No host, no asynchronous clipboard, and a copy command that the browser refuses. */
export function refusingCopyCommand() {
  setNavigatorClipboard(undefined);
  const exec = vi.fn(() => false);
  document.execCommand = exec;
  return exec;
}

export function restoreClipboard(): void {
  delete window.kestoHost;
  if (originalClipboard) Object.defineProperty(navigator, 'clipboard', originalClipboard);
  else setNavigatorClipboard(undefined);
  document.execCommand = originalExecCommand;
}

export interface Library {
  wb: WorkbenchStore;
  active: Conversation;
  other: Conversation;
  rulesId: string;
}

/**
 * A loaded workbench with two conversations; the active one selects the fixed content "Rules".
 * Its draft is put into the state as the composer would have it.
 */
export async function loadedLibrary(draft = 'hello'): Promise<Library> {
  const wb = await freshWorkbench();
  const rules = await fixedVersionRepo.create('Rules', 'Rules');
  const active = await conversationRepo.create('active', { selectedFixedVersionId: rules.id });
  const other = await conversationRepo.create('other');
  await wb.init();
  wb.api.setState({ draft, drafts: { ...wb.getState().drafts, [active.id]: draft } });
  return { wb, active, other, rulesId: rules.id };
}

export function toastsOf(wb: WorkbenchStore): [string, string][] {
  return wb.getState().toasts.map((t) => [t.message, t.type]);
}

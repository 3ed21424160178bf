import { create } from 'zustand';

/** Whether the fixed content pool dialog is open; the composer's selector and the side panel open it. */
export const useFixedPoolDialog = create<{ open: boolean; setOpen: (open: boolean) => void }>((set) => ({
  open: false,
  setOpen: (open) => set({ open }),
}));

export function openFixedPoolDialog(): void {
  useFixedPoolDialog.getState().setOpen(true);
}

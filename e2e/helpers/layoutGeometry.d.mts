export interface PaneBox {
  open: boolean;
  width: number;
  floating: boolean;
}

export interface LayoutReport {
  width: number;
  panes: { list: PaneBox | null; middle: number; side: PaneBox | null };
  tabs: { left: boolean; right: boolean };
  controls: string[];
  problems: string[];
}

export const USABLE: { list: number; side: number; middle: number; dropDown: number };
export function measureLayout(usable: typeof USABLE): LayoutReport;

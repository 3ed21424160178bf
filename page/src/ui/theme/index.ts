import './theme.css';

/** The theme's values, for code that needs them outside CSS (same as the custom properties). */
export const THEME_COLORS = {
  bg: '#fff',
  surface: '#f7f7f8',
  surface2: '#efefef',
  border: '#e5e5e6',
  borderStrong: '#d9d9dc',
  text: '#1f2023',
  textSoft: '#6b6f76',
  textFaint: '#9aa0a6',
  accent: '#10a37f',
  accentSoft: '#e7f5f0',
  danger: '#dc2626',
  star: '#f5a623',
} as const;

export const OVERLAY_DIM = 'rgba(20, 20, 22, 0.32)';

/** Stacking order, bottom to top; also available as `--z-pane` … `--z-toast`. */
export const Z_INDEX = {
  pane: 0,
  tab: 10,
  drawer: 100,
  dialog: 1000,
  toast: 2000,
} as const;

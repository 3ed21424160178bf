import { lazy } from 'react';

// Parts the first screen does not show load after it: the side panel, the settings dialog and the
// AI polish window, with their dialogs and sortable lists.
export const SidePanel = lazy(() => import('../side/SidePanel').then((m) => ({ default: m.SidePanel })));
export const SettingsDialog = lazy(() =>
  import('../settings/SettingsDialog').then((m) => ({ default: m.SettingsDialog })),
);
export const PolishLayer = lazy(() =>
  import('../polish/PolishLayer').then((m) => ({ default: m.PolishLayer })),
);

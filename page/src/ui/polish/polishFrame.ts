import type { DialogRect } from '../shared';

export interface Viewport {
  width: number;
  height: number;
}

/** The polish window's place: its rect, the rect it returns to from maximised, and the viewport it was fitted to. */
export interface PolishFrame {
  rect: DialogRect;
  normal: DialogRect;
  maximized: boolean;
  viewport: Viewport;
}

export const FRAME_MARGIN = 16;
export const FRAME_MIN = { width: 640, height: 420 } as const;
export const FRAME_MAX = { width: 1440, height: 960 } as const;
/** Below this viewport width the window has no frame: the dialog's own workspace size applies. */
export const FRAME_MIN_VIEWPORT_WIDTH = 768;
/** Until the page has measured itself. */
export const DEFAULT_VIEWPORT: Viewport = { width: 1200, height: 800 };

function available(viewport: Viewport): Viewport {
  return {
    width: Math.max(0, viewport.width - 2 * FRAME_MARGIN),
    height: Math.max(0, viewport.height - 2 * FRAME_MARGIN),
  };
}

/** Limits a value below and above; when the limits cross, the upper one wins. */
function limit(value: number, low: number, high: number): number {
  return Math.min(Math.max(value, low), high);
}

export function isWideViewport(viewport: Viewport): boolean {
  return viewport.width >= FRAME_MIN_VIEWPORT_WIDTH;
}

/** Keeps a rect within the size limits and at least the margin inside every edge the viewport allows. */
export function clampRect(rect: DialogRect, viewport: Viewport): DialogRect {
  const area = available(viewport);
  const width = limit(
    rect.width,
    Math.min(FRAME_MIN.width, area.width),
    Math.min(FRAME_MAX.width, area.width),
  );
  const height = limit(
    rect.height,
    Math.min(FRAME_MIN.height, area.height),
    Math.min(FRAME_MAX.height, area.height),
  );
  if (area.width === 0 || area.height === 0) {
    return { x: (viewport.width - width) / 2, y: (viewport.height - height) / 2, width, height };
  }
  return {
    x: limit(rect.x, FRAME_MARGIN, viewport.width - FRAME_MARGIN - width),
    y: limit(rect.y, FRAME_MARGIN, viewport.height - FRAME_MARGIN - height),
    width,
    height,
  };
}

/** 92 % by 90 % of the viewport within the limits, centred. */
export function openFrame(viewport: Viewport): PolishFrame {
  const area = available(viewport);
  const width = Math.min((viewport.width * 92) / 100, FRAME_MAX.width, area.width);
  const height = Math.min((viewport.height * 90) / 100, FRAME_MAX.height, area.height);
  const rect = clampRect(
    { x: (viewport.width - width) / 2, y: (viewport.height - height) / 2, width, height },
    viewport,
  );
  return { rect, normal: rect, maximized: false, viewport };
}

/** A move or resize reported by the dialog; a maximised window stays where it is. */
export function moveFrame(frame: PolishFrame, rect: DialogRect): PolishFrame {
  if (frame.maximized) return frame;
  const clamped = clampRect(rect, frame.viewport);
  return { ...frame, rect: clamped, normal: clamped };
}

function maximizedRect(viewport: Viewport): DialogRect {
  const area = available(viewport);
  return { x: FRAME_MARGIN, y: FRAME_MARGIN, width: area.width, height: area.height };
}

export function maximizeFrame(frame: PolishFrame): PolishFrame {
  const normal = frame.maximized ? frame.normal : clampRect(frame.rect, frame.viewport);
  return { ...frame, normal, rect: maximizedRect(frame.viewport), maximized: true };
}

export function restoreFrame(frame: PolishFrame): PolishFrame {
  const normal = clampRect(frame.normal, frame.viewport);
  return { ...frame, rect: normal, normal, maximized: false };
}

/** The viewport changed size: a maximised window covers the new one, any other is kept inside it. */
export function fitFrame(frame: PolishFrame, viewport: Viewport): PolishFrame {
  const normal = clampRect(frame.normal, viewport);
  if (frame.maximized) return { ...frame, viewport, normal, rect: maximizedRect(viewport) };
  const rect = clampRect(frame.rect, viewport);
  return { ...frame, viewport, rect, normal: rect };
}

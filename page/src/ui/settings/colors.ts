export interface Rgb {
  r: number;
  g: number;
  b: number;
}

const HEX = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i;
const RGB = /^rgba?\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*[,)]/i;

/**
 * Reads "#abc", "#aabbcc", "rgb(r, g, b)" or "rgba(r, g, b, a)" (any case, surrounding blanks
 * ignored). Channels above 255 are clamped. Anything else gives null.
 */
export function parseColor(text: string): Rgb | null {
  const value = text.trim();
  const hex = HEX.exec(value);
  if (hex) {
    const digits = hex[1].length === 3 ? [...hex[1]].map((d) => d + d).join('') : hex[1];
    return {
      r: Number.parseInt(digits.slice(0, 2), 16),
      g: Number.parseInt(digits.slice(2, 4), 16),
      b: Number.parseInt(digits.slice(4, 6), 16),
    };
  }
  const rgb = RGB.exec(value);
  if (rgb) {
    const channel = (s: string) => Math.min(255, Number(s));
    return { r: channel(rgb[1]), g: channel(rgb[2]), b: channel(rgb[3]) };
  }
  return null;
}

/** Relative brightness 0..1; an unreadable colour counts as black. */
export function colorBrightness(text: string): number {
  const { r, g, b } = parseColor(text) ?? { r: 0, g: 0, b: 0 };
  return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
}

/** A check mark drawn on a swatch stays readable: dark on light colours, white otherwise. */
export function checkMarkColor(swatch: string): string {
  return colorBrightness(swatch) > 0.6 ? '#1f2023' : '#ffffff';
}

/** The "#rrggbb" form a native colour field needs; unreadable colours show as black. */
export function toHexColor(text: string): string {
  const { r, g, b } = parseColor(text) ?? { r: 0, g: 0, b: 0 };
  return `#${[r, g, b].map((c) => c.toString(16).padStart(2, '0')).join('')}`;
}

/** Colours compare without regard to case or surrounding blanks. */
export function sameColor(a: string, b: string): boolean {
  return a.trim().toLowerCase() === b.trim().toLowerCase();
}

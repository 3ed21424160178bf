import { describe, expect, it } from 'vitest';
import { checkMarkColor, parseColor, toHexColor } from './colors';

const DARK = '#1f2023';
const WHITE = '#ffffff';

describe('check mark on a swatch', () => {
  it.each([
    ['#4a5568', WHITE],
    ['#ffeecc', DARK],
    ['  #FFF ', DARK], // three digits doubled, case and blanks ignored
    ['#abc', DARK], // #aabbcc, brightness ≈ 0.72
    ['#999', WHITE], // #999999, brightness 0.6 is not above 0.6
    ['rgb(300, 300, 300)', DARK], // clamped to 255
    ['RGBA(250,250,250,0.1)', DARK],
    ['rgb(10, 10, 10)', WHITE],
    ['#ffeecd0', WHITE], // seven digits: unreadable, counts as black
    ['white', WHITE],
    ['rgb(1000, 255, 255)', WHITE], // four digits: unreadable
  ])('%s → %s', (colour, mark) => {
    expect(checkMarkColor(colour)).toBe(mark);
  });
});

describe('colour parsing for the native field', () => {
  it('reads the short hex form by doubling digits and writes six-digit hex', () => {
    expect(parseColor('#1a2')).toEqual({ r: 0x11, g: 0xaa, b: 0x22 });
    expect(toHexColor('rgb(255, 0, 16)')).toBe('#ff0010');
    expect(toHexColor('nonsense')).toBe('#000000');
  });
});

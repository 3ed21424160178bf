import { describe, expect, it } from 'vitest';
import { blobToText, responseText, textToBlob } from './bigText';

// Characters of one, two (é), three (中) and four (😀, two UTF-16 units) UTF-8 bytes, so that
// small slices cut through every kind of character.
const TEXTS = ['', 'a', 'aé中😀b😀😀', `${'中😀é'.repeat(40)}z`];

describe('large texts in slices', () => {
  it.each(TEXTS)('%j goes into a blob of slices and comes back whole', async (text) => {
    for (const size of [1, 2, 3, 7]) {
      const blob = textToBlob(text, 'application/json', size);
      expect(blob.type).toBe('application/json');
      expect(await blob.text()).toBe(text);
      expect(await blobToText(blob, size)).toBe(text);
    }
  });

  it('drops a leading byte order mark, as reading a file whole does', async () => {
    const blob = new Blob(['\uFEFF{"schema":"kesto-corpus"}']);
    expect(await blobToText(blob, 2)).toBe(await blob.text());
    expect(await blobToText(blob, 2)).toBe('{"schema":"kesto-corpus"}');
  });

  it('reads a streamed answer whole', async () => {
    const text = TEXTS[3].repeat(500);
    expect(await responseText(new Response(text))).toBe(text);
  });
});

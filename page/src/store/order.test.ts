import { afterEach, describe, expect, it } from 'vitest';
import { setClock } from './clock';
import { fallbackId, newId } from './ids';
import { nextOrder, ORDER_STEP } from './order';

afterEach(() => setClock());

describe('nextOrder', () => {
  it.each([
    [[], 1000],
    [[{ order: 1000 }, { order: 5000 }], 6000],
    [[{ order: 5000 }, { order: 1000 }], 6000],
  ])('%j → %i', (records, expected) => {
    expect(nextOrder(records)).toBe(expected);
  });

  it('steps by 1000', () => {
    expect(ORDER_STEP).toBe(1000);
  });
});

describe('newId', () => {
  it('is a version-4 UUID where the platform has one', () => {
    const a = newId();
    expect(a).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(newId()).not.toBe(a);
  });

  it('falls back to base-36 time, a hyphen and up to eight random characters', () => {
    setClock(() => 1_700_000_000_000);
    const id = fallbackId();
    const [time, random] = id.split('-');
    expect(time).toBe((1_700_000_000_000).toString(36));
    expect(random).toMatch(/^[0-9a-z]{1,8}$/);
  });
});

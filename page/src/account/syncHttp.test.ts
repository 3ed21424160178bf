import { describe, expect, it } from 'vitest';
import { readSyncEnvelope } from './syncHttp';

describe('readSyncEnvelope', () => {
  it.each([
    [200, '{"success":true,"data":{"stale":false}}', { stale: false }],
    [200, '{"success":true,"data":null}', null],
  ])('answers the data of a successful answer (%i %s)', (status, text, data) => {
    expect(readSyncEnvelope(status, text)).toEqual(data);
  });

  it.each([
    [
      400,
      '{"success":false,"error":"invalid_record","message":"同步数据中有无效记录（messages / m1）：嵌套超过 64 层"}',
      '同步数据中有无效记录（messages / m1）：嵌套超过 64 层',
    ],
    [503, '{"success":false,"error":"service_unavailable"}', 'service_unavailable'],
    [400, '{"success":false,"error":"invalid_json","message":"  "}', 'invalid_json'],
    [502, '<html>bad gateway</html>', '同步失败（502）'],
    [200, '{"success":false}', '同步失败（200）'],
  ])('fails with the explanation, else the code, else the status (%i %s)', (status, text, message) => {
    expect(() => readSyncEnvelope(status, text)).toThrow(new Error(message));
  });
});

import { useRef, useState } from 'react';
import { useActions, useWorkbench } from '../../app';
import type { Settings } from '../../store';

/**
 * One settings field for a control: the value to show and a writer. While a write is on its
 * way the control shows the value just chosen (a slider or colour field would otherwise jump
 * back between moves); once the last write has settled it shows the stored value again, so a
 * failed write leaves the control on what is really stored. Failures show no message.
 */
export function useSetting<K extends keyof Settings>(key: K): [Settings[K], (value: Settings[K]) => void] {
  const workbench = useActions();
  const stored = useWorkbench((s) => s.settings[key]);
  const [pending, setPending] = useState<{ value: Settings[K] } | null>(null);
  const lastWrite = useRef(0);

  const write = (value: Settings[K]) => {
    const seq = ++lastWrite.current;
    setPending({ value });
    workbench
      .updateSettings({ [key]: value } as Partial<Settings>)
      .catch(() => undefined)
      .finally(() => {
        if (lastWrite.current === seq) setPending(null);
      });
  };

  return [pending ? pending.value : stored, write];
}

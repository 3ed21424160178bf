import { useId, useMemo, useState } from 'react';
import { type FillRequest, renderTemplate, useApp, useTemplates } from '../../app';
import { Button, Modal } from '../shared';
import './templates.css';

/** The fill-in form of a marked item, open while the feature waits for its values. */
export function TemplateFillLayer() {
  const request = useTemplates((s) => s.request);
  if (!request) return null;
  return <TemplateFillDialog key={request.key} request={request} />;
}

function TemplateFillDialog({ request }: { request: FillRequest }) {
  const { templates } = useApp();
  const [values, setValues] = useState<Record<string, string>>(() =>
    Object.fromEntries(request.fields.map((f) => [f.name, f.initial])),
  );
  const baseId = useId();
  const preview = useMemo(
    () => renderTemplate(request.pieces, { ...values, ...request.builtins }),
    [request, values],
  );
  const accept = () => templates.accept(values);
  const last = request.fields.length - 1;

  return (
    <Modal
      open
      title={request.heading}
      width={720}
      onClose={() => templates.cancel()}
      className="tpl-fill"
      footer={
        <>
          <Button variant="subtle" size="sm" onClick={() => templates.cancel()}>
            取消
          </Button>
          <Button variant="primary" size="sm" onClick={accept}>
            {request.acceptLabel}
          </Button>
        </>
      }
    >
      <div className="tpl-fill-body">
        <div className="tpl-fill-fields">
          {request.fields.map((field, index) => {
            const id = `${baseId}-${index}`;
            const common = {
              id,
              className: field.multiline ? 'tpl-fill-input tpl-fill-input--multi' : 'tpl-fill-input',
              value: values[field.name] ?? '',
              'data-autofocus': index === 0 ? '' : undefined,
              spellCheck: false,
            };
            const set = (text: string) => setValues((v) => ({ ...v, [field.name]: text }));
            return (
              <div key={field.name} className="tpl-fill-field">
                <label htmlFor={id} className="tpl-fill-label">
                  {field.name}
                </label>
                {field.multiline ? (
                  <textarea
                    {...common}
                    rows={4}
                    onChange={(e) => set(e.target.value)}
                    onKeyDown={(e) => {
                      if (e.key !== 'Enter' || !(e.ctrlKey || e.metaKey) || e.nativeEvent.isComposing) return;
                      e.preventDefault();
                      accept();
                    }}
                  />
                ) : (
                  <input
                    {...common}
                    onChange={(e) => set(e.target.value)}
                    onKeyDown={(e) => {
                      // Enter ending an input-method composition picks a candidate; it must not accept.
                      if (e.key !== 'Enter' || e.nativeEvent.isComposing) return;
                      e.preventDefault();
                      if (index === last || e.ctrlKey || e.metaKey) accept();
                      else document.getElementById(`${baseId}-${index + 1}`)?.focus();
                    }}
                  />
                )}
              </div>
            );
          })}
        </div>
        <section className="tpl-fill-preview" aria-label="预览">
          <div className="tpl-fill-label">预览</div>
          <pre className="tpl-fill-preview-text" data-testid="template-preview">
            {preview}
          </pre>
        </section>
      </div>
    </Modal>
  );
}

// Scripted answers of the fake chat-completions endpoint. The model name picks the script, so the
// same service serves every case, both to tests and to someone trying the workbench by hand.

const OPENING = '**需求描述：**';

/** Models the fake service knows, with what each one answers. */
export const CHAT_SCRIPTS = {
  'fake-ok': 'a valid answer object',
  'fake-reversed': 'a valid answer whose members stand in the order markdown, type',
  'fake-third-member': 'an answer object with a third member',
  'fake-retry': 'a third member on the first attempt, a valid answer once the reminder is sent',
  'fake-code-fence': 'a valid object wrapped in a Markdown code fence',
  'fake-markers': 'markdown that repeats the request’s boundary markers',
  'fake-parts': 'content as an array of parts instead of a string',
  'fake-not-json': 'a 200 answer whose body is not JSON',
  'fake-401': 'HTTP 401',
  'fake-403': 'HTTP 403',
  'fake-404': 'HTTP 404',
  'fake-429': 'HTTP 429',
  'fake-503': 'HTTP 503',
  'fake-slow': 'a valid answer after the slow delay',
  'fake-slow-body': 'headers at once, the body after the slow delay',
};

const STATUS_MODELS = { 'fake-401': 401, 'fake-403': 403, 'fake-404': 404, 'fake-429': 429, 'fake-503': 503 };

/** The untrusted text between the markers of the request, and the markers themselves. */
function wrappedText(messages) {
  const user = messages.find((m) => m?.role === 'user' && typeof m.content === 'string');
  const content = user?.content ?? '';
  const match = /(\[\[\[TEXT:([A-Za-z0-9-]+)\]\]\])\n([\s\S]*)\n(\[\[\[\/TEXT:\2\]\]\])/.exec(content);
  if (!match) return { text: content, open: '', close: '' };
  return { text: match[3], open: match[1], close: match[4] };
}

function completion(content) {
  return {
    id: 'chatcmpl-fake',
    object: 'chat.completion',
    choices: [{ index: 0, message: { role: 'assistant', content }, finish_reason: 'stop' }],
  };
}

function documentAnswer(markdown, order = 'type-first') {
  return order === 'type-first'
    ? JSON.stringify({ type: 'document', markdown })
    : JSON.stringify({ markdown, type: 'document' });
}

/**
 * What the service answers to one chat request: { status, json } or { status, text }, with
 * `delay` (before anything) or `bodyDelay` (after the headers) in milliseconds.
 */
export function chatAnswer(request, { slowMs }) {
  const model = typeof request?.model === 'string' ? request.model : '';
  const messages = Array.isArray(request?.messages) ? request.messages : [];
  if (STATUS_MODELS[model]) {
    return { status: STATUS_MODELS[model], json: { error: { message: `fake ${STATUS_MODELS[model]}` } } };
  }
  if (model === 'fake-not-json') return { status: 200, text: 'not json' };
  if (request?.max_tokens === 1) return { status: 200, json: completion('p') };

  const { text, open, close } = wrappedText(messages);
  const markdown = `${OPENING}\n\n${text.trim()}`;
  switch (model) {
    case 'fake-reversed':
      return { status: 200, json: completion(documentAnswer(markdown, 'markdown-first')) };
    case 'fake-third-member':
      return { status: 200, json: completion(JSON.stringify({ type: 'document', markdown, note: 'extra' })) };
    case 'fake-retry': {
      const reminded = messages.length >= 3;
      const content = reminded
        ? documentAnswer(markdown)
        : JSON.stringify({ type: 'document', markdown, note: 'extra' });
      return { status: 200, json: completion(content) };
    }
    case 'fake-code-fence':
      return { status: 200, json: completion(`\`\`\`json\n${documentAnswer(markdown)}\n\`\`\``) };
    case 'fake-markers':
      return { status: 200, json: completion(documentAnswer(`${markdown}\n\n${open}\n${text}\n${close}`)) };
    case 'fake-parts': {
      const answer = completion(null);
      answer.choices[0].message.content = [{ type: 'text', text: documentAnswer(markdown) }];
      return { status: 200, json: answer };
    }
    case 'fake-slow':
      return { status: 200, json: completion(documentAnswer(markdown)), delay: slowMs };
    case 'fake-slow-body':
      return { status: 200, json: completion(documentAnswer(markdown)), bodyDelay: slowMs };
    default:
      return { status: 200, json: completion(documentAnswer(markdown)) };
  }
}

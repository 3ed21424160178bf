import type { Plugin } from 'vite';

/**
 * Names a lazily imported chunk in the entry document as a module to preload, so the browser
 * fetches and compiles it while the entry script is still being read, instead of starting only
 * once the entry asks for it.
 */
export function preloadChunk(name: string): Plugin {
  return {
    name: 'kesto-preload-chunk',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, ctx) {
        const chunk = Object.values(ctx.bundle ?? {}).find(
          (output) => output.type === 'chunk' && output.isDynamicEntry && output.name === name,
        );
        if (!chunk) throw new Error(`[build] no lazily loaded chunk named ${name} to preload`);
        return [
          {
            tag: 'link',
            attrs: { rel: 'modulepreload', crossorigin: true, href: `./${chunk.fileName}` },
            injectTo: 'head',
          },
        ];
      },
    },
  };
}

import { useEffect, useMemo, useRef, useState } from 'react';
import { useActions, useWorkbench } from '../../app';
import { HighlightedText } from '../shared';
import { cutSnippet, findHits, loadSearchCorpus, type SearchCorpus, type SearchHit } from './search';

/**
 * Results drawn at first and added each time the end of the list scrolls into view: more than a
 * tall window shows. Each keystroke draws them anew, so every one more costs every keystroke.
 */
export const RESULTS_PAGE = 20;

const KIND_LABEL: Record<SearchHit['kind'], string> = {
  conversation: '对话',
  message: '消息',
  parked: '挂起',
};

/**
 * Counts the reads the listed count asks for: one more each time the number of listed
 * conversations changes, but not when the whole list takes the place of the head a start showed
 * first (null), which adds conversations and no record.
 */
function useCorpusReads(listedCount: number | null): number {
  const [reads, setReads] = useState({ listedCount, seq: 0 });
  if (reads.listedCount !== listedCount) {
    setReads({ listedCount, seq: reads.listedCount === null ? reads.seq : reads.seq + 1 });
  }
  return reads.seq;
}

/**
 * The messages and parked drafts to search: read when the search starts (this view mounts) and
 * again whenever the number of listed conversations changes; null until the first read ends.
 */
function useSearchCorpus(listedCount: number | null): SearchCorpus | null {
  const workbench = useActions();
  const [corpus, setCorpus] = useState<SearchCorpus | null>(null);
  const reads = useCorpusReads(listedCount);
  // biome-ignore lint/correctness/useExhaustiveDependencies: each count of reads asks for a fresh read
  useEffect(() => {
    let live = true;
    void loadSearchCorpus(() => workbench.readSearchRecords()).then((next) => {
      if (live) setCorpus(next);
    });
    return () => {
      live = false;
    };
  }, [reads, workbench]);
  return corpus;
}

export interface SearchResultsProps {
  query: string;
  /** The number of listed conversations; null while the list is only the head a start read first. */
  listedCount: number | null;
  onAfterSelect?: () => void;
}

export function SearchResults({ query, listedCount, onAfterSelect }: SearchResultsProps) {
  const workbench = useActions();
  const conversations = useWorkbench((s) => s.conversations);
  const corpus = useSearchCorpus(listedCount);
  const [limit, setLimit] = useState({ query, count: RESULTS_PAGE });
  // A new query starts again from the first page.
  const shown = limit.query === query ? limit.count : RESULTS_PAGE;
  if (limit.query !== query) setLimit({ query, count: RESULTS_PAGE });
  const { hits, more } = useMemo(
    () => (corpus ? findHits(query, conversations, corpus, shown) : { hits: [], more: false }),
    [query, conversations, corpus, shown],
  );

  if (hits.length === 0) {
    return corpus ? <p className="list-empty">无匹配结果</p> : null;
  }
  return (
    <ul className="search-results">
      {hits.map((hit) => (
        <li key={`${hit.kind}:${hit.messageId ?? hit.parkedId ?? hit.conversationId}`}>
          <button
            type="button"
            className="search-hit"
            onClick={() => {
              void workbench.jumpToSearchHit(hit);
              onAfterSelect?.();
            }}
          >
            <span className="search-hit-head">
              <span className={`search-hit-tag search-hit-tag--${hit.kind}`}>{KIND_LABEL[hit.kind]}</span>
              <span className="search-hit-title">{hit.conversationTitle}</span>
            </span>
            <HighlightedText
              className="search-hit-snippet"
              text={cutSnippet(hit.snippet, query)}
              query={query}
            />
          </button>
        </li>
      ))}
      {more && (
        <MoreSentinel key={shown} onVisible={() => setLimit({ query, count: shown + RESULTS_PAGE })} />
      )}
    </ul>
  );
}

/** Asks for the next page of results once it scrolls into view. */
function MoreSentinel({ onVisible }: { onVisible: () => void }) {
  const ref = useRef<HTMLLIElement>(null);
  const latest = useRef(onVisible);
  latest.current = onVisible;
  useEffect(() => {
    const node = ref.current;
    if (!node || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting)) latest.current();
    });
    observer.observe(node);
    return () => observer.disconnect();
  }, []);
  return <li ref={ref} className="search-more" aria-hidden="true" />;
}

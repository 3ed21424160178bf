import { useEffect, useRef } from 'react';

/** A ref that is true while the component is on the page; late results check it before showing. */
export function useMounted() {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}

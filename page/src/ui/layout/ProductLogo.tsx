import { APP_VERSION, PRODUCT_NAME } from '../../version';

export const PRODUCT_TITLE = `${PRODUCT_NAME} v${APP_VERSION}`;

export function ProductLogo({ compact = false }: { compact?: boolean }) {
  const size = compact ? 28 : 36;
  return (
    <span
      className={compact ? 'logo logo-compact' : 'logo'}
      role="img"
      title={PRODUCT_TITLE}
      aria-label={PRODUCT_TITLE}
    >
      <svg width={size} height={size} aria-hidden="true">
        <use href="./icons.svg#logo" />
      </svg>
      <span className="logo-name">墨栈</span>
    </span>
  );
}

const two = (n: number) => String(n).padStart(2, '0');

/**
 * When the last sync ended, as the sync row shows it: the time of day for today, with the date
 * before it for an earlier day (local time).
 */
export function lastSyncText(at: number, now: number): string {
  const when = new Date(at);
  const today = new Date(now);
  const clock = `${two(when.getHours())}:${two(when.getMinutes())}`;
  const sameDay =
    when.getFullYear() === today.getFullYear() &&
    when.getMonth() === today.getMonth() &&
    when.getDate() === today.getDate();
  if (sameDay) return `上次同步 ${clock}`;
  const date = `${when.getMonth() + 1}月${when.getDate()}日`;
  return when.getFullYear() === today.getFullYear()
    ? `上次同步 ${date} ${clock}`
    : `上次同步 ${when.getFullYear()}年${date} ${clock}`;
}

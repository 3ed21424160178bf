import type { Conversation } from '../../store';
import { byAboveLineThenOrder } from '../../store';

/** The id the focus line takes in the drag sequence; never a record id (those are UUIDs). */
export const FOCUS_LINE_ID = '#focus-line';
/** The drop areas shown in place of an empty zone. */
export const EMPTY_ABOVE_ID = '#empty-above';
export const EMPTY_BELOW_ID = '#empty-below';

export interface Zones {
  above: Conversation[];
  below: Conversation[];
}

/** The conversations the list shows: not archived, above the line first, each zone by order. */
export function listedConversations(conversations: readonly Conversation[]): Conversation[] {
  return conversations.filter((c) => !c.archived).sort(byAboveLineThenOrder);
}

export function splitZones(conversations: readonly Conversation[]): Zones {
  const listed = listedConversations(conversations);
  return { above: listed.filter((c) => c.aboveLine), below: listed.filter((c) => !c.aboveLine) };
}

export interface ZoneIds {
  above: string[];
  below: string[];
}

/**
 * The zones after dropping `activeId` on `overId`, or null when the drop changes nothing.
 * Rows and the focus line form one sequence: the dragged row takes the target's place there
 * and the sequence is split again at the line.
 */
export function zonesAfterDrop(zones: ZoneIds, activeId: string, overId: string | null): ZoneIds | null {
  if (overId === null || overId === activeId || activeId === FOCUS_LINE_ID) return null;
  const without = (ids: string[]) => ids.filter((id) => id !== activeId);
  if (overId === EMPTY_ABOVE_ID) return { above: [activeId], below: without(zones.below) };
  if (overId === EMPTY_BELOW_ID) return { above: without(zones.above), below: [activeId] };

  const sequence = [...zones.above, FOCUS_LINE_ID, ...zones.below];
  const from = sequence.indexOf(activeId);
  const to = sequence.indexOf(overId);
  if (from < 0 || to < 0) return null;
  sequence.splice(from, 1);
  sequence.splice(to, 0, activeId);
  const line = sequence.indexOf(FOCUS_LINE_ID);
  return { above: sequence.slice(0, line), below: sequence.slice(line + 1) };
}

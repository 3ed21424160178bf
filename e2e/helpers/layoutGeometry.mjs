// The workbench's geometry as the user meets it, measured in the page: the three panes and the
// composer's action row. Shared by the browser tests and the desktop tests, so both engines are
// held to the same rules. `measureLayout` runs inside the page (it is sent there as source), so
// it may use nothing from this module.

/** Narrowest usable widths, in px, of the panes that are open and of the fixed content drop-down. */
export const USABLE = { list: 200, side: 240, middle: 520, dropDown: 80 };

/**
 * Runs in the page. Answers the panes' widths, the action row's controls and every broken rule
 * (an empty `problems` list is a layout the user can work with).
 */
export function measureLayout(usable) {
  const problems = [];
  const box = (el) => {
    const r = el.getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height };
  };
  const pane = (selector) => {
    const el = document.querySelector(selector);
    if (!el) return null;
    return {
      open: !el.hasAttribute('inert'),
      width: box(el).width,
      floating: el.matches('.side-pane-floating'),
    };
  };
  const panes = {
    list: pane('.side-pane-left'),
    middle: box(document.querySelector('.middle-column')).width,
    side: pane('.side-pane-right'),
  };
  for (const name of ['list', 'side']) {
    const p = panes[name];
    if (p?.open && p.width < usable[name] - 0.5) problems.push(`${name} pane ${p.width} px wide`);
  }
  if (panes.middle < usable.middle - 0.5) problems.push(`middle pane ${panes.middle} px wide`);
  const tabs = {
    left: document.querySelector('.expand-tab-left') !== null,
    right: document.querySelector('.expand-tab-right') !== null,
  };
  if (panes.list && !panes.list.open && !tabs.left) problems.push('list pane closed without its tab');
  if (panes.side && !panes.side.open && !tabs.right) problems.push('side pane closed without its tab');

  const row = document.querySelector('.composer-actions');
  // The drop-down of the fixed content selector may give up width (its name is then clipped,
  // as any drop-down's is); its caption and every button must show whole.
  const cutIn = (el) => {
    const text = el.matches('.fixed-selector') ? el.querySelector('span') : el;
    return text.scrollWidth > text.clientWidth + 2 ? `${text.scrollWidth} > ${text.clientWidth}` : null;
  };
  const controls = row
    ? [...row.querySelectorAll(':scope > .composer-actions-left > *, :scope > button')].map((el) => ({
        name: el.getAttribute('aria-label') ?? (el.querySelector('span') ?? el).textContent.trim(),
        ...box(el),
        cut: cutIn(el),
      }))
    : [];
  const dropDown = row?.querySelector('.fixed-selector select');
  if (dropDown && box(dropDown).width < usable.dropDown - 0.5)
    problems.push(`the fixed content drop-down is ${box(dropDown).width} px wide`);
  if (row) {
    const r = box(row);
    const middle = controls[0] ? controls[0].top + controls[0].height / 2 : 0;
    controls.forEach((c, i) => {
      if (Math.abs(c.top + c.height / 2 - middle) > 1) problems.push(`${c.name} is not on the row's line`);
      // One line of controls; the desktop engine draws its native drop-down 37 px high.
      if (c.height > 40) problems.push(`${c.name} is ${c.height} px high`);
      if (c.cut) problems.push(`${c.name} has its text cut (${c.cut} px)`);
      if (c.left < r.left - 0.5 || c.right > r.right + 0.5) problems.push(`${c.name} sticks out of the row`);
      const next = controls[i + 1];
      if (next && next.left < c.right - 0.5) problems.push(`${c.name} overlaps ${next.name}`);
    });
    if (controls.at(-1)?.name !== '发送') problems.push('发送 is not the last control of the row');
  }
  for (const selector of ['.list-header', '.side-header']) {
    const el = document.querySelector(selector);
    if (el && !el.closest('[inert]') && el.scrollWidth > el.clientWidth + 2)
      problems.push(`${selector} overflows`);
  }
  return { width: window.innerWidth, panes, tabs, controls: controls.map((c) => c.name), problems };
}

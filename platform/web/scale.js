// SPDX-License-Identifier: MIT
// scale.js -- the heights control: the terrain's vertical exaggeration, 0.5 to 5 times its true height, redrawn at once.
//
// A range input, so the keyboard (arrows, Page Up and Down, Home, End) and
// a finger work it as they work any slider.  The value is kept for the tab
// and given to the program again after each restart.
'use strict';

export const LOWEST = 0.5, HIGHEST = 5;
const KEPT_KEY = 'orvanel-exaggeration';  // session storage

// x within the control's range, or 1 when it is not a number
export function clamped(x) {
  const v = Number(x);
  return Number.isFinite(v) ? Math.min(HIGHEST, Math.max(LOWEST, v)) : 1;
}

// the value kept for the tab, or 1
export function keptValue() {
  try {
    return clamped(sessionStorage.getItem(KEPT_KEY) || 1);
  } catch (error) {
    return 1;
  }
}

// keep the value for the tab's next start
function keepValue(x) {
  try {
    sessionStorage.setItem(KEPT_KEY, String(x));
  } catch (error) {
    // not kept: the next start draws at true scale
  }
}

// the control's value in words: "1.0 ×"
export function words(x) {
  return clamped(x).toFixed(1) + ' ×';
}

// Work the control: each change goes to apply(x, true) (the program
// redraws) and is shown beside it.  Returns start(), which gives the
// program the kept value once it draws, as apply(x, false).
export function watchScale(input, output, apply) {
  const show = () => {
    output.value = words(input.value);
    input.setAttribute('aria-valuetext', output.value);
  };
  input.value = keptValue();
  show();
  input.addEventListener('input', () => {
    show();
    keepValue(clamped(input.value));
    apply(clamped(input.value), true);
  });
  return () => apply(clamped(input.value), false);
}

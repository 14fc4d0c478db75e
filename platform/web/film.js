// SPDX-License-Identifier: MIT
// film.js -- the Record button: the canvas filmed as the program draws it (WebM, with no library) and offered as a download.
//
// The browser films the canvas itself (captureStream) and encodes it
// (MediaRecorder); the program draws as it always does.  A second press
// stops the film, whose link says its size.
'use strict';

export const FPS = 30;           // frames a second asked of the canvas's stream
export const FILE_NAME = 'orvanel.webm';
const TYPES = ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm'];

// the first WebM type this browser records, or '' for none
export function recordableType() {
  if (typeof MediaRecorder !== 'function' || !MediaRecorder.isTypeSupported) return '';
  return TYPES.find((type) => MediaRecorder.isTypeSupported(type)) || '';
}

// a size in the page's words: "3.6 MB", "812 kB"
function size(bytes) {
  if (bytes < 1000 * 1000) return Math.max(1, Math.round(bytes / 1000)) + ' kB';
  return (bytes / 1e6).toFixed(bytes < 1e7 ? 1 : 0) + ' MB';
}

// the film's link in place (a link of an earlier film is let go)
function offer(box, blob, seconds) {
  const old = box.querySelector('a');
  if (old) URL.revokeObjectURL(old.href);
  box.textContent = '';
  const link = document.createElement('a');
  link.id = 'film-link';
  link.href = URL.createObjectURL(blob);
  link.download = FILE_NAME;
  link.textContent = 'Download the film (' + FILE_NAME + ', ' + size(blob.size) + ', ' + seconds.toFixed(1) + ' s)';
  box.append(link, ' (WebM; most browsers and video players play it.)');
}

// Film canvas while button is pressed: a press starts, the next stops and
// puts the film's link into box.  The button says what it will do.
export function watchRecord(button, canvas, box) {
  const type = recordableType();
  if (!type || typeof canvas.captureStream !== 'function') {
    button.disabled = true;
    box.textContent = 'This browser cannot film the canvas (it has no WebM MediaRecorder): Record needs a current browser.';
    return;
  }
  let recorder = null, started = 0;
  button.addEventListener('click', () => {
    if (recorder) {
      recorder.stop();
      return;
    }
    const chunks = [];
    recorder = new MediaRecorder(canvas.captureStream(FPS), {mimeType: type});
    recorder.ondataavailable = (event) => { if (event.data.size) chunks.push(event.data); };
    recorder.onstop = () => {
      recorder.stream.getTracks().forEach((track) => track.stop());
      recorder = null;
      button.textContent = 'Record';
      button.setAttribute('aria-pressed', 'false');
      offer(box, new Blob(chunks, {type: 'video/webm'}), (performance.now() - started) / 1000);
    };
    started = performance.now();
    recorder.start(1000);  // a chunk a second: a long film is not held in one piece
    button.textContent = 'Stop recording';
    button.setAttribute('aria-pressed', 'true');
    box.textContent = 'Recording the view… press Stop recording to end the film.';
  });
}

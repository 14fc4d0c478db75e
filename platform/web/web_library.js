// SPDX-License-Identifier: MIT
// web_library.js -- the shims' few needs from the page: the pointer's position as GLUT keeps it, the title.
mergeInto(LibraryManager.library, {
  // canvas pixels; GLUT has already updated them for the event being handled
  web_pointer_x__deps: ['$Browser'],
  web_pointer_x: function() { return Browser.mouseX; },
  web_pointer_y__deps: ['$Browser'],
  web_pointer_y: function() { return Browser.mouseY; },
  // the window's title as the page's title and heading
  web_set_title: function(title) {
    var text = UTF8ToString(title);
    document.title = text;
    var heading = document.getElementById('title');
    if (heading) heading.textContent = text;
  },
});

// SPDX-License-Identifier: MIT
// web_library.js -- the shims' few needs from the page (the pointer as GLUT keeps it, the title), and the program's input shared with the page.
//
// Emscripten's GLUT listens to the whole window: every key and every press
// anywhere on the page went to the program, so Tab never moved the focus,
// Enter on a button did nothing, selecting text turned the camera and the
// wheel could not scroll.
// $webInput wraps GLUT's listeners before glutInit installs them: keys go
// to the program only while no page control has the focus (and Tab always
// moves the focus), a press goes to it only on the canvas, and a touch on
// the canvas is a left-button drag from a listener of the canvas's own
// (GLUT's is a passive one on the window, which cannot stop the page from
// scrolling).  The page's own buttons reach the program through
// Module.programInput, with the very callbacks and arguments that a mouse
// button or a key would give.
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

  // nothing calls this: the build names it among the functions to include, which brings in $webInput
  web_page_input__deps: ['$webInput'],
  web_page_input: function() {},

  $webInput__deps: ['$GLUT', '$Browser'],
  $webInput__postset: 'webInput.install();',
  $webInput: {
    TAB: 9,
    GLUT_DOWN: 0,
    GLUT_UP: 1,
    touch: null,  // the identifier of the finger that drags on the canvas

    // is a control of the page (not the canvas, not the page itself) focused?
    pageHasFocus: function() {
      var focused = document.activeElement;
      return !!focused && focused !== document.body && focused !== document.documentElement &&
             focused !== Module['canvas'];
    },

    // should this key event reach the program?
    forProgram: function(event) {
      return event.keyCode !== webInput.TAB && !webInput.pageHasFocus();
    },

    // GLUT's own handlers, kept by install for touches
    press: null,
    release: null,

    // what GLUT's mouse handlers read of an event, for a left-button event of this type at the touch's
    // position (the touch's fractional page position: a mouse event's would be whole CSS pixels)
    mouseFromTouch: function(type, touch) {
      var event = {type: type, button: 0, target: Module['canvas'], pageX: touch.pageX, pageY: touch.pageY,
                   shiftKey: false, ctrlKey: false, altKey: false, preventDefault: function() {}};
      if (type === 'mousedown') webInput.press(event);
      else if (type === 'mouseup') webInput.release(event);
      else GLUT.onMousemove(event);
    },

    // the first finger on the canvas drags as the left button does; others are ignored
    onTouch: function(event) {
      event.preventDefault();  // no scrolling, zooming or mouse events of the browser's own
      for (var i = 0; i < event.changedTouches.length; i++) {
        var touch = event.changedTouches[i];
        if (event.type === 'touchstart' && webInput.touch === null) {
          webInput.touch = touch.identifier;
          Module['canvas'].focus({preventScroll: true});
          webInput.mouseFromTouch('mousedown', touch);
        } else if (touch.identifier === webInput.touch) {
          if (event.type === 'touchmove') {
            webInput.mouseFromTouch('mousemove', touch);
          } else if (event.type === 'touchend' || event.type === 'touchcancel') {
            webInput.touch = null;
            webInput.mouseFromTouch('mouseup', touch);
          }
        }
      }
    },

    // GLUT's listeners behind the page's rules, installed before glutInit adds them
    install: function() {
      var keyDown = GLUT.onKeydown, keyUp = GLUT.onKeyup;
      var press = webInput.press = GLUT.onMouseButtonDown, release = webInput.release = GLUT.onMouseButtonUp;
      GLUT.onKeydown = function(event) { if (webInput.forProgram(event)) keyDown(event); };
      GLUT.onKeyup = function(event) { if (webInput.forProgram(event)) keyUp(event); };
      GLUT.onMouseButtonDown = function(event) {
        if (event.target !== Module['canvas']) return;
        // GLUT's handler keeps the browser from moving the focus: the canvas takes it, so keys go to the program
        Module['canvas'].focus({preventScroll: true});
        press(event);
      };
      // only a release whose press went to the program
      GLUT.onMouseButtonUp = function(event) { if (GLUT.buttons & (1 << event.button)) release(event); };
      GLUT.touchHandler = function() {};
      // the program does nothing with the wheel (its buttons 3 and 4 only move a drag's origin to where the
      // pointer already is), and GLUT's window-wide handler would keep the page from scrolling
      GLUT.onMouseWheel = function() {};
      var canvas = Module['canvas'];
      ['touchstart', 'touchmove', 'touchend', 'touchcancel'].forEach(function(type) {
        canvas.addEventListener(type, webInput.onTouch, {passive: false});
      });
      Module['programInput'] = {
        // the program's mouse callback, as a press (down) or release of this button at the pointer would call it
        button: function(button, down) {
          if (GLUT.mouseFunc)
            {{{ makeDynCall('viiii', 'GLUT.mouseFunc') }}}(button, down ? webInput.GLUT_DOWN : webInput.GLUT_UP,
                                                           Browser.mouseX, Browser.mouseY);
        },
        // the program's keyboard callback, as the key that types this character would call it
        key: function(character) {
          if (GLUT.keyboardFunc)
            {{{ makeDynCall('viii', 'GLUT.keyboardFunc') }}}(character.charCodeAt(0), Browser.mouseX, Browser.mouseY);
        },
      };
    },
  },
});

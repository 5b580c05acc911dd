// The browser's side of the SDL backend (sdl_display_server.cpp), and what SDL's own
// JavaScript calls without naming it for the linker (its audio resumes on the first gesture).
mergeInto(LibraryManager.library, {
  korvane_touch_points__deps: ['$autoResumeAudioContext', '$dynCall'],
  korvane_touch_points: function() {
    return navigator.maxTouchPoints | 0;
  },

  // The page's clipboard takes the text in the background, where the browser allows it.
  korvane_clipboard_write: function(text) {
    if (navigator.clipboard && navigator.clipboard.writeText)
      navigator.clipboard.writeText(UTF8ToString(text)).catch(function() {});
  },
});

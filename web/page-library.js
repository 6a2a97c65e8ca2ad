// Functions of emscripten's runtime the page answers instead (linked with --js-library, after
// the runtime's own, so these win).
mergeInto(LibraryManager.library, {
  // SDL sizes the canvas's backing store by this: the page caps it (page.js, pixelRatio).
  emscripten_get_device_pixel_ratio: function() {
    var p = Module['pinsmith'];
    if (p && p.pixelRatio) return p.pixelRatio();
    return (typeof devicePixelRatio == 'number' && devicePixelRatio) || 1.0;
  },

  // SDL sizes the canvas twice as it opens the window: to 1x1, to see whether a stylesheet sizes
  // it (this page's never does), then to the window's size in device pixels. Each resize of a
  // canvas with a WebGL context reallocates its drawing buffer (some 25 ms for the two), and the
  // page makes the context ahead, at the window's size (page.js): so the probe is answered
  // without touching the canvas, and a size the canvas already has is not set again.
  emscripten_set_canvas_element_size__deps: ['$findCanvasEventTarget'],
  emscripten_set_canvas_element_size: function(target, width, height) {
    var canvas = findCanvasEventTarget(target);
    if (!canvas) return -4;
    var probe = canvas === Module['canvas'] && width == 1 && height == 1;
    canvas.pinsmithProbing = probe;
    if (probe) return 0;
    if (canvas.width != width) canvas.width = width;
    if (canvas.height != height) canvas.height = height;
    return 0;
  },

  // SDL reads the canvas's size on the page when it opens the window and on every pointer
  // event. Asked of the layout, that lays the page out inside the game's start; the canvas's
  // size is what SDL itself set (its inline size, or its pixels where it set none), as the
  // page's stylesheet never sizes it.
  emscripten_get_element_css_size__deps: ['$findEventTarget', '$getBoundingClientRect'],
  emscripten_get_element_css_size: function(target, width, height) {
    target = target ? findEventTarget(target) : Module['canvas'];
    if (!target) return -4;
    var w, h;
    if (target === Module['canvas'] && target.pinsmithProbing) {
      w = h = 1;  // what SDL's probe would read of a canvas no stylesheet sizes
    } else if (target === Module['canvas']) {
      var sw = parseFloat(target.style.width), sh = parseFloat(target.style.height);
      w = sw > 0 ? sw : target.width;
      h = sh > 0 ? sh : target.height;
    } else {
      var rect = getBoundingClientRect(target);
      w = rect.width;
      h = rect.height;
    }
    {{{ makeSetValue('width', '0', 'w', 'double') }}};
    {{{ makeSetValue('height', '0', 'h', 'double') }}};
    return 0;
  },
});

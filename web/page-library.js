// Functions of emscripten's runtime the page answers instead (linked with --js-library, after
// the runtime's own, so these win).
mergeInto(LibraryManager.library, {
  // SDL sizes the canvas's backing store by this: the page caps it (page.js, pixelRatio).
  emscripten_get_device_pixel_ratio: function() {
    var p = Module['pinsmith'];
    if (p && p.pixelRatio) return p.pixelRatio();
    return (typeof devicePixelRatio == 'number' && devicePixelRatio) || 1.0;
  },
});

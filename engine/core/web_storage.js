// The user data directory in IndexedDB (see web_storage.h): mounted and read back before
// main() runs, copied back on request.
mergeInto(LibraryManager.library, {
  $KorvaneStorage__postset: `
    Module['preRun'] = [].concat(Module['preRun'] || [], [function() {
      var dir = KorvaneStorage.dir;
      FS.mkdirTree(dir);
      FS.mount(IDBFS, {}, dir);
      addRunDependency('korvane-storage');
      FS.syncfs(true, function(error) {
        // A browser that keeps nothing (private mode) still runs: the files last a visit.
        if (error) err('korvane: persistent storage unavailable: ' + error);
        KorvaneStorage.ready = !error;
        removeRunDependency('korvane-storage');
      });
    }]);
  `,
  $KorvaneStorage: {
    dir: '/home/web_user/.local/share/korvane',
    ready: false,
    busy: false,
    again: false,
    // Finished copies, for the page's tests.
    copies: 0,
    persist: function() {
      if (!KorvaneStorage.ready) return;
      if (KorvaneStorage.busy) {
        KorvaneStorage.again = true;
        return;
      }
      KorvaneStorage.busy = true;
      FS.syncfs(false, function(error) {
        KorvaneStorage.busy = false;
        if (error) {
          err('korvane: saving to persistent storage failed: ' + error);
        } else {
          KorvaneStorage.copies++;
          Module['korvaneStorageCopies'] = KorvaneStorage.copies;
        }
        if (KorvaneStorage.again) {
          KorvaneStorage.again = false;
          KorvaneStorage.persist();
        }
      });
    },
  },

  korvane_storage_persist__deps: ['$KorvaneStorage', '$FS', '$IDBFS'],
  korvane_storage_persist: function() {
    KorvaneStorage.persist();
  },
});

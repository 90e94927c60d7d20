// Runs before the game's main. The data folder (/data) is kept in the browser's IndexedDB: it is read in
// before main starts, and written back whenever the game says files in it changed (see
// engine/platform/Storage.h). Writes go to the in-memory copy at once; a write-back copies what changed.
Module['preRun'] = [].concat(Module['preRun'] || [], function () {
    Module['IDBFS'] = IDBFS;
  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('cannonhold-data');
  FS.syncfs(true, function (err) {
    // An unreadable store starts the game with an empty folder; the game says so and keeps writing.
    if (err) {
      Module['cannonholdStorageError'] = String(err && (err.message || err.name || err.errno) || err);
      err = null;
    }
    removeRunDependency('cannonhold-data');
  });
});

// One write-back at a time; the game queues the next (see Storage.cpp). `done(error)` gets null or a text.
Module['cannonholdWriteBack'] = function (done) {
  try {
    FS.syncfs(false, function (err) {
      done(err ? String(err.message || err.name || err.errno || err) : null);
    });
  } catch (e) {
    done(String(e));
  }
};

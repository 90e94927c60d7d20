#pragma once
// Write-back of the data folder where the platform keeps it away from the files the game writes.
// On the desktop every write is durable when it returns (fsync): nothing to do. In a browser the data folder
// is an in-memory copy of IndexedDB; each write the game makes asks for a write-back at once (a periodic
// one would lose what a reload interrupts), one at a time, the next one queued behind it.
#include <functional>
#include <string>

namespace engine::platform {

// Files in the data folder changed. `done` (optional) runs with an empty text once a write-back that
// started after this call has finished, or with the storage's error; on the desktop it runs at once.
void dataFolderChanged(std::function<void(const std::string& error)> done = {});

// Told every failed write-back (after it is logged), e.g. to show the player a notice. One handler.
void setStorageFailureHandler(std::function<void(const std::string& error)> handler);

// A problem met reading the stored folder at start-up, empty when none. The folder then starts empty and
// is never written back in this session (every dataFolderChanged fails), so the stored data is kept.
std::string storageLoadProblem();

} // namespace engine::platform

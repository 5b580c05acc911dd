#pragma once
// The browser build's persistent files: the user data directory is kept in the page's
// IndexedDB (emscripten's IDBFS). The page reads it back before main() starts
// (web_storage.js); a file written there outlives the page once persist_user_data() has
// copied the directory back, which ConfigFile::save asks for after its rename, so the stored
// copy holds the old file or the new one, never a torn one (IndexedDB writes it in one
// transaction).
//
// Browser build only. Main thread only.

#include <string>

namespace eng {

// "/home/web_user/.local/share/korvane": the page's home, as on the desktop.
std::string web_user_data_dir();

// Copies the user data directory into IndexedDB, in the background. Asked again while a
// copy runs, it copies once more when that one is done.
void persist_user_data();

}  // namespace eng

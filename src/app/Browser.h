#pragma once
// The browser build's start: the page's loop runs the game a frame at a time (see Browser.cpp).
#include "app/Options.h"

namespace app {

// Starts the run and hands the loop to the browser; returns only when the run could not start.
int runInBrowser(Options options);

} // namespace app

#pragma once
// The engine program's entry: mode selection, descriptor checks, crash
// handler, message thread, channels, the session and its message loop.

namespace velk::engine {

struct TestSupport;

// Runs the whole engine process; returns 0 after an orderly end, 2 for a
// usage or descriptor error, or the scanner's status in scan mode.
int run(int argc, char** argv, const TestSupport& support);

// Whether VELK_HIDDEN is exactly "1"; read once per process.
bool hidden();

// Finishes the desktop application start-up on the main thread.
void finishLaunching(bool accessory);

// Whether the engine process is the active application.
bool activeApp();

// Hands activation back to the parent process (the app).
void activateParent();

}  // namespace velk::engine

// The engine's place on the desktop. Linux desktops have no per-process
// activation policy, Dock icon or application menu bar, so the engine has
// nothing to hide there; activation goes through the window manager's
// active-window request (EWMH) on X11.

// JUCE first: Xlib defines macros (None, Bool, Status) that JUCE's
// headers must not see.
#include <juce_core/juce_core.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
// clang-format on
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "velk/engine/shell/run.hpp"

namespace velk::engine {
namespace {

// Reads one property of a window as 32-bit items (returned as longs by Xlib).
std::vector<unsigned long> cardinals(Display* display, Window window, Atom property, Atom type) {
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType,
                         &actualFormat, &count, &after, &data) == Success &&
      data != nullptr) {
    if (actualFormat == 32) {
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      out.assign(items, items + count);
    }
    XFree(data);
  }
  return out;
}

}  // namespace

bool hidden() {
  static const bool value = [] {
    const char* text = std::getenv("VELK_HIDDEN");
    return text != nullptr && std::strcmp(text, "1") == 0;
  }();
  return value;
}

void finishLaunching(bool accessory) {
  // Settle the hidden state before any window can exist. A Linux process
  // shows nothing on the desktop until it opens a window, so the accessory
  // state changes nothing further here.
  (void)(accessory || hidden());
}

bool activeApp() { return juce::Process::isForegroundProcess(); }

void activateParent() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  const Window root = DefaultRootWindow(display);
  const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", True);
  const Atom windowPid = XInternAtom(display, "_NET_WM_PID", True);
  const Atom activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
  if (clientList != None && windowPid != None && activeWindow != None) {
    const auto parent = static_cast<unsigned long>(getppid());
    for (unsigned long window : cardinals(display, root, clientList, XA_WINDOW)) {
      const auto pid = cardinals(display, window, windowPid, XA_CARDINAL);
      if (pid.empty() || pid[0] != parent) continue;
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = activeWindow;
      event.xclient.format = 32;
      event.xclient.data.l[0] = 1;  // a request from an application
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
      break;
    }
  }
  XFlush(display);
  XCloseDisplay(display);
}

}  // namespace velk::engine

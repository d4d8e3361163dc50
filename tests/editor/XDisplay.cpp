// What the window tests need from the X display beyond JUCE.
//
// A plug-in's window lives in its host's X connection, and hosts install an X error handler
// there (JUCE installs one itself only in standalone applications). Without one, Xlib's default
// handler ends the process on the first protocol error, such as a window-manager property set
// on a bare Xvfb display that has no window manager. The tests stand in for the host.
//
// The pointer is moved through a connection of the tests' own, as another client (a user's
// mouse) would move it. Warping through JUCE's connection would make JUCE's next round trip
// read the resulting motion events into Xlib's queue, where its event loop, which waits on the
// socket, would not see them.

#include "XDisplay.h"

#include <X11/Xlib.h>

namespace quellion::test
{
namespace
{
int ignoreXError (Display*, XErrorEvent*) { return 0; }

Display* pointerConnection()
{
    static Display* const display = XOpenDisplay (nullptr);
    return display;
}
} // namespace

void installHostXErrorHandler()
{
    XSetErrorHandler (ignoreXError);
}

bool warpPointer (int x, int y)
{
    auto* display = pointerConnection();
    if (display == nullptr)
        return false;

    XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, x, y);
    XSync (display, False);
    return true;
}
} // namespace quellion::test

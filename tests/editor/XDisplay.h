#pragma once

// The window tests' own use of the X display (XDisplay.cpp), declared apart from the editor test
// support so that XDisplay.cpp can see it without JUCE, whose names Xlib's macros would clash with.

namespace quellion::test
{
/** Installs an X error handler the way a host does. */
void installHostXErrorHandler();

/** Moves the display's pointer from a connection of the tests' own. */
bool warpPointer (int x, int y);
} // namespace quellion::test

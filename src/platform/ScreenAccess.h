#pragma once

class CaptureProvider;

// Whether this process may read what its displays show. An X server lets
// every client it trusts read the screen, but refuses one it does not (a
// client connected with an untrusted key, as over a remote shell), and a
// display may lie outside the screen the server keeps.
namespace ScreenAccess {

// True when the pixel at the centre of every display reads through the provider as a
// capture reads the screen; false without a display. Main thread: it reads
// the displays as Qt lays them out.
bool displaysReadable(const CaptureProvider& provider);

} // namespace ScreenAccess

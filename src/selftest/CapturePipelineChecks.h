#pragma once

class QImage;

namespace SelfTests {

// The road from a capture to a delivered image: editor fit, default
// shortcuts, window framing, nested crops, frozen exports, bounded history,
// the image budget, the operation gate, window targeting, clipboard writes,
// quick saves and preferences, on a private pasteboard, folder and settings
// suite that are removed on every exit. Adds 40 checks; throws the first
// failure.
void checkCapturePipeline(const QImage& image);

} // namespace SelfTests

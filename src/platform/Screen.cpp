/*
 * Holds the size in two separate atomics; a reader may see one field updated before the other.
 */
#include "platform/Screen.h"

#include <atomic>

namespace {
std::atomic<int> screenWidth{1920};
std::atomic<int> screenHeight{1080};
}  // namespace

ScreenSize GetScreenSize() {
    return {screenWidth.load(), screenHeight.load()};
}

void SetScreenSize(ScreenSize size) {
    screenWidth.store(size.width);
    screenHeight.store(size.height);
}

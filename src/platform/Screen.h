// The primary screen's size in pixels. The desktop program sets it from the
// real screen at start-up; tests set whatever size they need.
#pragma once

struct ScreenSize {
    int width = 1920;
    int height = 1080;
};

ScreenSize GetScreenSize();
void SetScreenSize(ScreenSize size);

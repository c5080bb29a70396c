#pragma once
// Movies ffmpeg makes for the movie window's tests, with ffmpeg's own
// decoding of their frames to compare the window's pictures with.

#include <string>

#include "DisplayControl.h"

namespace lumbra_test {

// Writes `path`: `frames` frames of ffmpeg's counting test picture at 10 a
// second, `width` x `height`, Cinepak in a QuickTime movie, with the sound
// of the ffmpeg source `sound` as IMA4 when it is given. `frames32` gets
// ffmpeg's decoding of every frame as rgb24 rows. False, with the command
// that failed in `error`, when ffmpeg could not do it.
bool make_test_movie(const std::string& path, int frames, int width, int height, const std::string& sound,
    std::string* frames32, std::string* error);

// rgb24 rows of a part of a screenshot, in the window's content
// coordinates (black where the shot does not reach).
std::string rgb_of(const yeb::display::Screenshot& shot, const yeb::display::WindowInfo& window, int left, int top, int width,
    int height);

} // namespace lumbra_test

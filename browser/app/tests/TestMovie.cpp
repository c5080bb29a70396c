/*
 * Runs ffmpeg twice, once to write a movie and once to decode it back, and cuts matching pixels
 * out of a screenshot. Both results are tightly packed rgb24 rows, so parts of equal size can be
 * compared byte by byte.
 */
#include "TestMovie.h"

#include <testing/TestRoot.h>

namespace lumbra_test {

bool make_test_movie(const std::string& path, int frames, int width, int height, const std::string& sound,
    std::string* frames32, std::string* error)
{
    std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=" + std::to_string(width) + "x"
        + std::to_string(height) + ":rate=10";
    // A lavfi source may never end, so -t stops the sound with the pictures: 25 frames at 10 a
    // second give 2.5 seconds.
    if (!sound.empty())
        command += " -f lavfi -i '" + sound + "' -c:a adpcm_ima_qt -t " + std::to_string(frames / 10.0);
    command += " -frames:v " + std::to_string(frames) + " -c:v cinepak -f mov '" + path + "' 2>&1";
    int status = -1;
    std::string said = verdan_test::run_command(command, &status);
    if (status != 0) {
        *error = command + ": " + said;
        return false;
    }
    // The raw file stays beside the movie; frames32 is set only after both commands succeed.
    const std::string raw = path + ".rgb";
    command = "ffmpeg -nostdin -v error -y -threads 1 -i '" + path
        + "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 '" + raw + "' 2>&1";
    said = verdan_test::run_command(command, &status);
    if (status != 0) {
        *error = command + ": " + said;
        return false;
    }
    *frames32 = verdan_test::read_file(raw);
    return true;
}

std::string rgb_of(const yeb::display::Screenshot& shot, const yeb::display::WindowInfo& window, int left, int top, int width,
    int height)
{
    std::string out(size_t(width) * height * 3, '\0');
    // With the window at 100, left at 5 and the shot starting at 40, ox is 65.
    int ox = int(window.frame.left) + left - int(shot.frame.left), oy = int(window.frame.top) + top - int(shot.frame.top);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            int sx = x + ox, sy = y + oy;
            if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height)
                continue;
            const uint8* p = &shot.pixels[size_t((sy * shot.width + sx) * 4)];
            char* o = &out[size_t((y * width + x) * 3)];
            // The shot holds four bytes a pixel, blue first; the fourth is dropped.
            o[0] = char(p[2]), o[1] = char(p[1]), o[2] = char(p[0]);
        }
    return out;
}

} // namespace lumbra_test

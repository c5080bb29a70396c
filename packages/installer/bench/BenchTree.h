#pragma once
// The tree the installer's benchmarks pack and install: 100 folders of 100
// files of about 20 KB each (10,000 files, 200 MB), half text, half noise,
// the same on every run.

#include <fstream>
#include <random>
#include <string>

#include <cstdlib>

namespace installer_bench {

inline void MakeTree(const std::string& root)
{
    std::mt19937 random(1);
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); i++)
        block[i] = (i / 8192) % 2 == 0 ? "the package tree \n"[random() % 18] : (char)random();
    for (int d = 0; d < 100; d++) {
        std::string folder = root + "/usr/share/d" + std::to_string(d);
        if (system(("mkdir -p " + folder).c_str()) != 0)
            return;
        for (int f = 0; f < 100; f++) {
            size_t size = 1000 + random() % 40000;   // about 20 KB each
            size_t at = random() % (block.size() - size);
            std::ofstream(folder + "/f" + std::to_string(f) + ".dat", std::ios::binary)
                << block.substr(at, size);
        }
    }
}

}   // namespace installer_bench

// The far team of the MIDI port tests: raw bytes on one end of the
// loopback cable.
//   midi_port_peer send END HEX...      writes the bytes to the end
//   midi_port_peer exclusive END LENGTH...
//                                       system exclusive messages, then a note
//   midi_port_peer receive END COUNT FILE
//                                       reads COUNT bytes from the end and
//                                       writes them as hex to FILE; writes
//                                       "ready" to FILE.ready once it listens

#include "ground/FileCalls.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    std::string command = argv[1];
    std::string path = std::string("/dev/midi/loopback/") + argv[2];
    if (command == "send") {
        std::vector<unsigned char> bytes;
        for (int i = 3; i < argc; i++)
            bytes.push_back((unsigned char)strtoul(argv[i], nullptr, 16));
        int fd = sys_open(path.c_str(), O_WRONLY);
        if (fd < 0)
            return 3;
        if (sys_write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            return 4;
        sys_close(fd);
        return 0;
    }
    if (command == "exclusive") {
        // System exclusive messages of the given lengths (bytes 0, 1, ...
        // 127, 0, ...), then a Note On.
        std::vector<unsigned char> bytes;
        for (int i = 3; i < argc; i++) {
            long length = strtol(argv[i], nullptr, 10);
            bytes.push_back(0xF0);
            for (long n = 0; n < length; n++)
                bytes.push_back((unsigned char)(n & 0x7F));
            bytes.push_back(0xF7);
        }
        bytes.insert(bytes.end(), {0x90, 0x3C, 0x40});
        int fd = sys_open(path.c_str(), O_WRONLY);
        if (fd < 0)
            return 3;
        if (sys_write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            return 4;
        sys_close(fd);
        return 0;
    }
    if (command == "receive" && argc == 5) {
        long count = strtol(argv[3], nullptr, 10);
        std::string file = argv[4];
        int fd = sys_open(path.c_str(), O_RDONLY);
        if (fd < 0)
            return 3;
        FILE* ready = fopen((file + ".ready").c_str(), "w");
        if (ready == nullptr)
            return 5;
        fputs("ready\n", ready);
        fclose(ready);
        std::string hex;
        for (long got = 0; got < count;) {
            unsigned char byte;
            ssize_t result = sys_read(fd, &byte, 1);
            if (result < 0)
                return 4;
            if (result == 0)
                continue;
            char text[4];
            snprintf(text, sizeof(text), "%s%02X", got > 0 ? " " : "", byte);
            hex += text;
            got++;
        }
        std::string temporary = file + ".tmp";
        FILE* out = fopen(temporary.c_str(), "w");
        if (out == nullptr)
            return 5;
        fprintf(out, "%s\n", hex.c_str());
        fclose(out);
        rename(temporary.c_str(), file.c_str());
        return 0;
    }
    return 2;
}

// attr_probe: writes one attribute to several files from a team of its own,
// in step with other teams, for the test of nodes given their identity by
// several teams at once.
//
//   attr_probe READY START NAME FILE...
//
// Opens every FILE (system paths) as a node; then for each, the n-th from 0:
// creates the host file READYn, waits until the host FIFO STARTn is opened
// for writing, and writes the string attribute NAME (its value NAME too).

#include "Node.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: attr_probe READY START NAME FILE...\n");
        return 2;
    }
    const std::string ready = argv[1];
    const std::string start = argv[2];
    const char* name = argv[3];
    std::vector<std::unique_ptr<YNode>> nodes;
    for (int i = 4; i < argc; i++) {
        nodes.push_back(std::make_unique<YNode>(argv[i]));
        if (nodes.back()->InitCheck() != Y_OK) {
            fprintf(stderr, "attr_probe: cannot open %s\n", argv[i]);
            return 1;
        }
    }
    int failed = 0;
    for (size_t i = 0; i < nodes.size(); i++) {
        int mark = open((ready + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (mark < 0)
            return 1;
        close(mark);
        int go = open((start + std::to_string(i)).c_str(), O_RDONLY | O_CLOEXEC);
        if (go < 0)
            return 1;
        close(go);
        status_t status = nodes[i]->WriteAttrString(name, name);
        if (status != Y_OK) {
            fprintf(stderr, "attr_probe: %s: %s\n", argv[4 + i], strerror(status));
            failed++;
        }
    }
    return failed == 0 ? 0 : 1;
}

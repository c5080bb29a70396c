// The network settings file's reader, model and rewriter on any bytes.

#include "sockit/NetSettings.h"

#include <testing/BenchRoot.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

// Turns each input into the settings file, then looks up keys, walks a section, loads and saves a
// model and rewrites single keys. The reads come first because the save and the later sets change
// the file. Results are ignored, so an input counts as bad only when it crashes, hangs or trips a
// sanitizer.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A root of this run's own, removed once the run has ended.
    char root[] = "/tmp/verdan-fuzz-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so root has to be a writable array.
    if (mkdtemp(root)) {
        setenv("VERDAN_ROOT", root, 1);
        verdan_test::remove_root_after_exit(root);
    }
    setenv("VERDAN_KERNEL_SERVICE", VERDAN_BINARY_DIR "/bin/verdan_kernel", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* path = _netconfig_path();
    // Mode "w" empties the file, so nothing the previous input left behind reaches this one.
    FILE* f = fopen(path, "w");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    char buffer[64];
    _netconfig_find("GLOBAL", "HOSTNAME", buffer, sizeof buffer);
    _netconfig_find("interface0", nullptr, buffer, sizeof buffer);
    if (_netconfig_handle* h = _netconfig_open("GLOBAL")) {
        char *k, *v;
        while (_netconfig_getnext(h, &k, &v)) {
        }
        _netconfig_close(h);
    }
    net_settings* m = _net_settings_open(nullptr);
    for (int i = 0; i < _net_settings_section_count(m); i++)
        find_net_setting(m, _net_settings_section_name(m, i), "KEY", buffer, sizeof buffer);
    set_net_setting(m, "GLOBAL", "KEY", "value with \"quotes\" # and hash");
    _net_settings_save(m);
    _net_settings_close(m);
    // These sets work on the file as the model has just saved it, no longer on the raw input.
    _netconfig_set("GLOBAL", "OTHER", " lead");
    _netconfig_set("GLOBAL", "HOSTNAME", nullptr);
    return 0;
}

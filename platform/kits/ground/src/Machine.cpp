// The machine description file.

#include "ground/Machine.h"
#include "ground/SaveFile.h"
#include "ground/SystemRoot.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

// Keeps the simulated machine as text, one device a line, and turns it into devices with key and
// value settings and back. Loading reads the file through Parse; if it cannot be opened, a default
// machine is written to a temporary file and linked into place, so that teams starting together
// end up with one id. Changes made through Put, Erase, Set and Remove stay in memory until
// save_machine_description is called. Settings are a plain list searched from the front, so the
// first of two equal keys is the one read.
bool MachineDevice::Has(const std::string& key) const
{
    for (const auto& setting : settings)
        if (setting.first == key)
            return true;
    return false;
}

std::string MachineDevice::Get(const std::string& key, const std::string& otherwise) const
{
    for (const auto& setting : settings)
        if (setting.first == key)
            return setting.second;
    return otherwise;
}

// The whole text must be a number. Base 0 lets the prefix choose: "0x3F8" gives 1016 and "010"
// gives 8, while "12k", an empty or missing setting and a value out of range give the fallback.
int64 MachineDevice::GetNumber(const std::string& key, int64 otherwise) const
{
    std::string text = Get(key);
    if (text.empty())
        return otherwise;
    // strtoll leaves errno alone on success, so an old error would otherwise pass for an overflow.
    errno = 0;
    char* end = nullptr;
    long long value = strtoll(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0')
        return otherwise;
    return value;
}

void MachineDevice::Set(const std::string& key, const std::string& value)
{
    for (auto& setting : settings) {
        if (setting.first == key) {
            setting.second = value;
            return;
        }
    }
    settings.emplace_back(key, value);
}

// Takes out every setting with the key, as Parse accepts a key given twice. erase returns the next
// position, so the iterator is advanced only when nothing was removed.
void MachineDevice::Remove(const std::string& key)
{
    for (auto it = settings.begin(); it != settings.end();) {
        if (it->first == key)
            it = settings.erase(it);
        else
            ++it;
    }
}

namespace {

// Splits a line into words; a word may hold a quoted part. false when a
// quote is left open.
bool split_words(const std::string& line, std::vector<std::string>* words)
{
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            i++;
        if (i >= line.size())
            break;
        std::string word;
        bool quoted = false;
        // Quotes turn blanks from separators into text and may open in the middle of a word: id="a
        // b"c is the one word id=a bc. A backslash escapes just inside quotes.
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            char c = line[i++];
            if (c == '"') {
                quoted = !quoted;
            } else if (c == '\\' && quoted && i < line.size()) {
                word += line[i++];
            } else {
                word += c;
            }
        }
        if (quoted)
            return false;
        words->push_back(word);
    }
    return true;
}

// Writes text of one line so that split_words reads the same text back. An empty name would vanish
// without its quotes, and a"b becomes "a\"b".
std::string quote_if_needed(const std::string& value)
{
    bool plain = !value.empty();
    for (char c : value)
        if (c == ' ' || c == '\t' || c == '"' || c == '\\' || c == '#' || c == '=')
            plain = false;
    if (plain)
        return value;
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

}   // namespace

// The old devices are dropped first, so a bad line leaves the devices of the lines before it.
// badLine counts from 1, blank lines and comments included, and is not touched on success.
status_t MachineDescription::Parse(const std::string& text, int* badLine)
{
    devices.clear();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        number++;
        size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#')
            continue;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> words;
        if (!split_words(line, &words) || words.size() < 2) {
            if (badLine != nullptr)
                *badLine = number;
            return Y_BAD_DATA;
        }
        MachineDevice device;
        device.kind = words[0];
        device.name = words[1];
        for (size_t w = 2; w < words.size(); w++) {
            // The first '=' divides the word: "a=b=c" is key a with value b=c, and "a=" has an
            // empty value. A word with no key is refused.
            size_t equals = words[w].find('=');
            if (equals == std::string::npos || equals == 0) {
                if (badLine != nullptr)
                    *badLine = number;
                return Y_BAD_DATA;
            }
            device.settings.emplace_back(words[w].substr(0, equals), words[w].substr(equals + 1));
        }
        devices.push_back(std::move(device));
    }
    return Y_OK;
}

// Names and values are quoted where needed, but the kind and the keys go out as they are, so they
// must hold no blanks or quotes.
std::string MachineDescription::Format() const
{
    std::string out = "# The simulated machine: one device a line (kind, name, key=value settings).\n";
    for (const MachineDevice& device : devices) {
        out += device.kind + " " + quote_if_needed(device.name);
        for (const auto& setting : device.settings)
            out += " " + setting.first + "=" + quote_if_needed(setting.second);
        out += "\n";
    }
    return out;
}

// The pointers lead into devices, so a later Put, Erase or Parse can leave them dangling.
std::vector<const MachineDevice*> MachineDescription::OfKind(const std::string& kind) const
{
    std::vector<const MachineDevice*> found;
    for (const MachineDevice& device : devices)
        if (device.kind == kind)
            found.push_back(&device);
    return found;
}

const MachineDevice* MachineDescription::Find(const std::string& kind, const std::string& name) const
{
    for (const MachineDevice& device : devices)
        if (device.kind == kind && device.name == name)
            return &device;
    return nullptr;
}

MachineDevice* MachineDescription::Find(const std::string& kind, const std::string& name)
{
    for (MachineDevice& device : devices)
        if (device.kind == kind && device.name == name)
            return &device;
    return nullptr;
}

// Kind and name together identify a device. An existing one is replaced whole, old settings
// included, and keeps its place in the file.
void MachineDescription::Put(const MachineDevice& device)
{
    if (MachineDevice* existing = Find(device.kind, device.name)) {
        *existing = device;
        return;
    }
    devices.push_back(device);
}

bool MachineDescription::Erase(const std::string& kind, const std::string& name)
{
    for (auto it = devices.begin(); it != devices.end(); ++it) {
        if (it->kind == kind && it->name == name) {
            devices.erase(it);
            return true;
        }
    }
    return false;
}

std::string machine_description_path()
{
    return map_system_path(std::string("/etc/machine"));
}

// Each call draws a new random id, so two calls describe different machines.
MachineDescription default_machine_description()
{
    MachineDescription description;
    std::random_device random;
    char id[32];
    // Two numbers of ten characters, a comma and the terminator take 22 of the 32 bytes.
    snprintf(id, sizeof(id), "0x%08X,0x%08X", unsigned(random()), unsigned(random()));
    MachineDevice machine{"machine", "verdan", {{"id", id}, {"platform", "2"}, {"memory", "131072"}}};
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure, which becomes one processor; a host with 16 is described as
    // having 8.
    if (cpus < 1)
        cpus = 1;
    if (cpus > 8)
        cpus = 8;
    MachineDevice processors{"processors", "cpus",
        {{"count", std::to_string(cpus)}, {"clock", "200000000"}, {"bus", "66000000"}}};
    description.devices = {
        machine,
        processors,
        {"port", "serial1", {{"io", "0x3F8"}, {"irq", "4"}}},
        {"port", "serial2", {{"io", "0x2F8"}, {"irq", "3"}}},
        {"disk", "/dev/disk/floppy", {{"kind", "floppy"}, {"removable", "1"}}},
    };
    return description;
}

namespace {

// Writes the text into a new temporary file beside the description.
status_t write_temporary(const std::string& text, std::string* temporary)
{
    std::string path = machine_description_path();
    status_t made = make_folders(path.substr(0, path.rfind('/')));
    if (made != Y_OK)
        return made;
    *temporary = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(gettid());
    // The process and thread ids in the name keep callers from sharing a file, and O_TRUNC empties
    // one left over from an earlier run.
    int fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return status_from_errno(errno);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written <= 0) {
            // Taken first, since close and unlink may change errno.
            status_t status = status_from_errno(errno);
            close(fd);
            unlink(temporary->c_str());
            return status;
        }
        done += size_t(written);
    }
    close(fd);
    return Y_OK;
}

}   // namespace

status_t save_machine_description(const MachineDescription& description)
{
    std::string path = machine_description_path();
    status_t made = make_folders(path.substr(0, path.rfind('/')));
    if (made != Y_OK)
        return made;
    return save_file_whole(path, description.Format());
}

status_t load_machine_description(MachineDescription* description)
{
    if (description == nullptr)
        return Y_BAD_VALUE;
    std::string path = machine_description_path();
    std::ifstream in(path);
    if (!in) {
        // First boot: the default machine, linked into place whole so that
        // every team sees the same one (its id above all); a team that
        // loses the race reads the winner's file.
        MachineDescription defaults = default_machine_description();
        std::string temporary;
        status_t status = write_temporary(defaults.Format(), &temporary);
        if (status != Y_OK)
            return status;
        // link fails with EEXIST when the name is taken, where rename would replace the winner's
        // file. The error is kept before unlink can change it; unlink drops just the temporary
        // name, and the linked file stays.
        bool linked = link(temporary.c_str(), path.c_str()) == 0;
        int error = errno;
        unlink(temporary.c_str());
        if (linked) {
            *description = defaults;
            return Y_OK;
        }
        // Any other error means there is no winner's file to fall back on.
        if (error != EEXIST)
            return status_from_errno(error);
        in.open(path);
        if (!in)
            return status_from_errno(errno);
    }
    std::stringstream text;
    text << in.rdbuf();
    return description->Parse(text.str());
}

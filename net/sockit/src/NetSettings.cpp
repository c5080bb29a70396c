// The network settings file: format, section reader, rewriter and model.

#include "sockit/NetSettings.h"

#include "ground/FindDirectory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// A read position in the file, made by _netconfig_open. The key and value that _netconfig_getnext
// hands out point into `line`, so they last only until the next read or the close.
struct _netconfig_handle {
    FILE* file;
    char line[1020];
};

// An entry with hasValue false is passed over by find_net_setting and left out by the save;
// set_net_setting can give it a value again.
struct net_entry {
    std::string key;
    std::string value;
    bool hasValue;
};

struct net_section {
    std::string name;
    std::vector<net_entry> entries;
};

// One change made to a model: a key set, or (no key) a section made.
struct net_edit {
    std::string section;
    std::string key;
    std::string value;
    // False means the edit only makes the section; key and value are then empty strings.
    bool hasKey;
};

// A whole settings file in memory. `path` is where a save goes and `loadedFrom` where the sections
// came from: only while both agree does a save merge `edits` into the file as it stands.
struct net_settings {
    // A count for the caller, who may overwrite it; what a merging save carries over is decided by
    // `edits`.
    int32 changes = 0;
    std::vector<net_section> sections;
    std::string path;
    // The file the sections were read from, and the changes made since.
    std::string loadedFrom;
    std::vector<net_edit> edits;
};

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Cuts the comment: from the end towards the start, every '#' and newline
// ends the line until a double quote is met.
void strip_comment(char* line)
{
    // Going backwards keeps a '#' inside quotes: in `A = "x#y" # note` the second '#' cuts the
    // line, then the closing quote stops the loop before the first one is reached.
    for (size_t i = strlen(line); i-- > 0;) {
        if (line[i] == '"')
            break;
        if (line[i] == '#' || line[i] == '\n' || line[i] == '\r')
            line[i] = '\0';
    }
}

// The first word (after blanks) up to a blank, '=' or the end.
std::string first_word(const char* line, const char** after = nullptr)
{
    while (is_blank(*line))
        line++;
    const char* start = line;
    while (*line && !is_blank(*line) && *line != '=')
        line++;
    if (after)
        *after = line;
    return std::string(start, (size_t)(line - start));
}

// A section header's name, or false.
bool header_name(const char* line, std::string* name)
{
    // The colon must touch the word: "GLOBAL:" gives "GLOBAL", while "GLOBAL :" is no header.
    std::string word = first_word(line);
    if (word.size() < 1 || word.back() != ':')
        return false;
    *name = word.substr(0, word.size() - 1);
    return true;
}

// The '=' test comes in so that an entry whose value holds a colon, such as "ADDR = a:b", does not
// end its section.
bool ends_section(const char* line) { return !strchr(line, '=') && strchr(line, ':'); }

// Parses an entry in place: key and value point into the line.
bool parse_entry(char* line, char** key, char** value)
{
    if (!strchr(line, '='))
        return false;
    while (is_blank(*line))
        line++;
    char* k = line;
    while (*line && !is_blank(*line) && *line != '=')
        line++;
    char* keyEnd = line;
    while (is_blank(*line))
        line++;
    // Checked before the key is terminated, because in "A=1" keyEnd is the '=' itself and writing
    // the zero first would wipe it out.
    if (*line != '=')
        return false;
    *keyEnd = '\0';
    line++;
    while (is_blank(*line))
        line++;
    char* v = line;
    // Blanks after the value go before the quotes are looked at, so a closing quote is the last
    // character and blanks inside the quotes survive.
    size_t n = strlen(v);
    while (n > 0 && is_blank(v[n - 1]))
        v[--n] = '\0';
    // Unescapes in place, which works because `out` never overtakes `in`. Only a quote at the very
    // end closes the value: `"a\"b"` becomes a"b.
    if (*v == '"') {
        char* out = v;
        char* in = v + 1;
        while (*in) {
            if (*in == '\\') {
                in++;
                if (!*in)
                    break;
                *out++ = *in++;
                continue;
            }
            if (*in == '"' && in[1] == '\0')
                break;
            *out++ = *in++;
        }
        *out = '\0';
    }
    *key = k;
    *value = v;
    return true;
}

// The value as the file writes it: quoted when it starts or ends with a
// blank or holds '#' or a double quote.
std::string quoted(const std::string& value)
{
    // Returned early because front() and back() need at least one character.
    if (value.empty())
        return value;
    // A backslash alone asks for no quotes: parse_entry unescapes only values that begin with a
    // quote, so a\b is read back unchanged.
    bool quote = is_blank(value.front()) || is_blank(value.back()) || value.find_first_of("#\"") != std::string::npos;
    if (!quote)
        return value;
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Names and values that would break the file's lines are refused.
bool acceptable(const char* text)
{
    // Null passes because it stands for "no value", which rewrite takes as removing the key.
    if (!text)
        return true;
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 text, are not negative and mistaken
    // for control characters. A tab is refused as well.
    for (const unsigned char* p = (const unsigned char*)text; *p; p++)
        if (*p < 0x20 || *p == 0x7F)
            return false;
    return true;
}

// Besides control characters, this refuses the characters the reader splits or cuts lines at, so a
// name written out is read back as the same name.
bool acceptable_name(const char* text)
{
    if (!text || !*text || !acceptable(text))
        return false;
    for (const char* p = text; *p; p++)
        if (is_blank(*p) || *p == '=' || *p == ':' || *p == '#' || *p == '"')
            return false;
    return true;
}

// Owns the text _netconfig_path returns; the next call replaces it, so callers that keep the path
// copy it.
std::string gPath;

// An advisory lock on ".network.lock" beside the file, held by writers from
// reading the file to the rename. Hidden, so that it never reads as one of
// the "network.<name>" backups kept in the same folder.
struct FileLock {
    int fd = -1;
    explicit FileLock(const std::string& target)
    {
        // For "/a/network" the lock is "/a/.network.lock"; a target without a slash gets its lock
        // in the current folder.
        size_t slash = target.rfind('/');
        std::string lockPath = slash == std::string::npos
            ? "." + target + ".lock"
            : target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".lock";
        // The lock has a file of its own because the rename replaces the settings file, and a lock
        // on the old one would not hold off a writer opening the new one. O_CLOEXEC keeps started
        // programs from inheriting the descriptor, and the lock with it.
        fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FileLock()
    {
        // Closing the descriptor releases the lock; the lock file itself stays in place.
        if (fd >= 0)
            close(fd);
    }
};

FILE* open_private(const std::string& path)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    // The mode given to open counts only when the file is created, so a leftover temporary file
    // gets its mode here.
    fchmod(fd, 0600);
    FILE* f = fdopen(fd, "w");
    // Until fdopen succeeds the descriptor is still ours to close; afterwards fclose does it.
    if (!f)
        close(fd);
    return f;
}

bool read_line(FILE* f, char* buffer, int size) { return fgets(buffer, size, f) != nullptr; }

// The sections and entries of a file; false when it cannot be read.
bool read_sections(const std::string& path, std::vector<net_section>* sections)
{
    FILE* f = fopen(path.c_str(), "r");
    if (!f)
        return false;
    char line[1024];
    // Points into the vector, which may move its elements when it grows. A section is added only
    // while this is null, and it is then set anew, so it is never left stale.
    net_section* current = nullptr;
    while (read_line(f, line, sizeof line)) {
        strip_comment(line);
        std::string name;
        // No `continue` here: the line that ends one section is usually the header of the next and
        // must still reach header_name.
        if (current && ends_section(line))
            current = nullptr;
        if (!current) {
            if (header_name(line, &name)) {
                sections->push_back(net_section {name, {}});
                current = &sections->back();
            }
            continue;
        }
        char *k, *v;
        // Lines that are no entry, such as comments, are dropped, so a model does not hold them
        // and its save does not write them.
        if (parse_entry(line, &k, &v))
            current->entries.push_back(net_entry {k, v, true});
    }
    fclose(f);
    return true;
}

// Carries one change of a model over to sections read afresh.
void apply_edit(std::vector<net_section>* sections, const net_edit& edit)
{
    net_section* section = nullptr;
    for (net_section& s : *sections)
        if (s.name == edit.section) {
            section = &s;
            break;
        }
    // The section may be gone from the file since the model was read; the edit then brings it
    // back.
    if (!section) {
        sections->push_back(net_section {edit.section, {}});
        section = &sections->back();
    }
    if (!edit.hasKey)
        return;
    for (net_entry& e : section->entries)
        if (e.key == edit.key) {
            e.value = edit.value;
            e.hasValue = true;
            return;
        }
    section->entries.push_back(net_entry {edit.key, edit.value, true});
}

// Keeps a model's change, the latest one per key.
void note_edit(net_settings* m, const char* section, const char* key, const char* value)
{
    // The edit is replaced where it stands: setting a key to 1 and then to 2 leaves one edit with
    // 2.
    for (net_edit& e : m->edits)
        if (key && e.hasKey && e.section == section && e.key == key) {
            e.value = value;
            return;
        }
    m->edits.push_back(net_edit {section, key ? key : "", value ? value : "", key != nullptr});
}

}   // namespace

const char* _netconfig_path()
{
    std::string folder;
    if (find_directory(Y_COMMON_SETTINGS_DIRECTORY, &folder, true) != Y_OK)
        folder = ".";
    gPath = folder + "/network";
    return gPath.c_str();
}

extern "C" {

_netconfig_handle* _netconfig_open(const char* section)
{
    if (!section)
        return nullptr;
    FILE* f = fopen(_netconfig_path(), "r");
    if (!f)
        return nullptr;
    _netconfig_handle* h = new _netconfig_handle;
    h->file = f;
    // On success the file is left just after the header of the first section with that name, where
    // _netconfig_getnext goes on. The caller must close the handle.
    while (read_line(f, h->line, 1020)) {
        strip_comment(h->line);
        std::string name;
        if (header_name(h->line, &name) && name == section)
            return h;
    }
    fclose(f);
    delete h;
    return nullptr;
}

int _netconfig_getnext(_netconfig_handle* h, char** key, char** value)
{
    if (!h)
        return 0;
    while (read_line(h->file, h->line, 1020)) {
        strip_comment(h->line);
        // The next header has been consumed by now, so a call after this 0 would read entries of
        // the following section.
        if (ends_section(h->line))
            return 0;
        if (parse_entry(h->line, key, value))
            return 1;
    }
    return 0;
}

void _netconfig_close(_netconfig_handle* h)
{
    if (!h)
        return;
    fclose(h->file);
    delete h;
}

char* _netconfig_find(const char* section, const char* key, char* buffer, int size)
{
    _netconfig_handle* h = _netconfig_open(section);
    if (!h)
        return nullptr;
    char* result = nullptr;
    if (!key) {
        // Without a key this only asks whether the section exists, and answers with its name.
        if ((int)strlen(section) < size) {
            strcpy(buffer, section);
            result = buffer;
        }
    } else {
        char *k, *v;
        while (_netconfig_getnext(h, &k, &v)) {
            if (strcmp(k, key) != 0)
                continue;
            // Room for the final zero is needed: a value of 4 characters wants a size of 5. The
            // first entry with the key decides, and one that does not fit gives null.
            if ((int)strlen(v) < size) {
                strcpy(buffer, v);
                result = buffer;
            }
            break;
        }
    }
    _netconfig_close(h);
    return result;
}

// Rewrites the file; `create` also makes a missing section for a key.
static int rewrite(const char* section, const char* key, const char* value, bool create)
{
    if (!acceptable_name(section) || (key && !acceptable_name(key)) || !acceptable(value))
        return -1;
    std::string path = _netconfig_path();
    std::string temp = path + ".tmp";
    FileLock lock(path);
    // A missing file is treated as an empty one.
    FILE* in = fopen(path.c_str(), "r");
    FILE* out = open_private(temp);
    if (!out) {
        if (in)
            fclose(in);
        return -1;
    }
    // Without a value the text is empty, so writing it in place of the old entry removes the key.
    std::string entry = key && value ? "\t" + std::string(key) + " = " + quoted(value) + "\n" : "";
    char line[1024], work[1024];
    bool found = false, handled = false, changed = true;
    while (in && read_line(in, line, sizeof line)) {
        if (!found) {
            fputs(line, out);
            // Parsing cuts up its line, so it gets a copy; the untouched `line` is what is
            // written, which keeps comments and layout.
            strcpy(work, line);
            strip_comment(work);
            std::string name;
            if (header_name(work, &name) && name == section)
                found = true;
            continue;
        }
        if (handled || !key) {
            fputs(line, out);
            continue;
        }
        strcpy(work, line);
        strip_comment(work);
        char *k, *v;
        if (parse_entry(work, &k, &v) && strcmp(k, key) == 0) {
            fputs(entry.c_str(), out);
            handled = true;
            continue;
        }
        // The section ended without the key, so the new entry goes in just before the next header.
        if (ends_section(work)) {
            fputs(entry.c_str(), out);
            fputs(line, out);
            handled = true;
            continue;
        }
        fputs(line, out);
    }
    if (in)
        fclose(in);
    if (!found) {
        if (key && !create) {
            fclose(out);
            unlink(temp.c_str());
            sync();
            return -1;
        }
        fprintf(out, "%s:\n", section);
        if (key)
            fputs(entry.c_str(), out);
        handled = true;
    } else if (!key) {
        // The section already exists and no key was given: the temporary file is thrown away and
        // the call succeeds.
        changed = false;
    }
    // The section ran to the end of the file, so no later header caused the entry to be written.
    if (found && key && !handled)
        fputs(entry.c_str(), out);
    // The data must be on disk before the rename, or a crash could leave the settings name on an
    // incomplete file.
    bool ok = fflush(out) == 0 && fsync(fileno(out)) == 0;
    // fclose stands first so that it runs even when the flush failed.
    ok = fclose(out) == 0 && ok;
    if (!changed || !ok) {
        unlink(temp.c_str());
        sync();
        return ok ? 0 : -1;
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return -1;
    }
    sync();
    return 0;
}

int _netconfig_set(const char* section, const char* key, const char* value)
{
    // A key in a section that does not exist fails with -1 and leaves the file as it was; a null
    // value removes the key.
    return rewrite(section, key, value, false);
}

net_settings* _net_settings_open(const char* path)
{
    net_settings* m = new net_settings;
    m->path = path ? path : _netconfig_path();
    m->loadedFrom = m->path;
    // The result is ignored: a file that cannot be read gives an empty model, not null.
    read_sections(m->path, &m->sections);
    return m;
}

char* find_net_setting(net_settings* m, const char* section, const char* key, char* buffer, int size)
{
    // Without a model the file is read directly; with one, changes not yet saved are seen too.
    if (!m)
        return _netconfig_find(section, key, buffer, size);
    if (!section)
        return nullptr;
    for (const net_section& s : m->sections) {
        if (s.name != section)
            continue;
        const std::string* text = &s.name;
        if (key) {
            text = nullptr;
            for (const net_entry& e : s.entries)
                if (e.hasValue && e.key == key) {
                    text = &e.value;
                    break;
                }
            if (!text)
                return nullptr;
        }
        if ((int)text->size() >= size)
            return nullptr;
        memcpy(buffer, text->c_str(), text->size() + 1);
        return buffer;
    }
    return nullptr;
}

int set_net_setting(net_settings* m, const char* section, const char* key, const char* value)
{
    // Without a model the file is written at once, and a missing section is made along with the
    // key.
    if (!m)
        return rewrite(section, key, value, true);
    if (!acceptable_name(section) || (key && !acceptable_name(key)) || !acceptable(value))
        return -1;
    for (net_section& s : m->sections) {
        if (s.name != section)
            continue;
        if (!key)
            return 0;
        // Unlike the direct rewrite, a model does not remove keys.
        if (!value)
            return -1;
        for (net_entry& e : s.entries) {
            if (e.key != key)
                continue;
            // Setting the same value again neither counts as a change nor leaves an edit.
            if (e.hasValue && e.value == value)
                return 0;
            e.value = value;
            e.hasValue = true;
            m->changes++;
            note_edit(m, section, key, value);
            return 0;
        }
        s.entries.push_back(net_entry {key, value, true});
        m->changes++;
        note_edit(m, section, key, value);
        // 1 tells that the key is new; a replaced or unchanged value gives 0.
        return 1;
    }
    // In a model the section has to be made first, by a call without a key.
    if (key)
        return -1;
    m->sections.push_back(net_section {section, {}});
    m->changes++;
    note_edit(m, section, nullptr, nullptr);
    return 0;
}

int _net_settings_save_as(net_settings* m, const char* path)
{
    if (!m || !path)
        return 0;
    std::string target = path;
    size_t slash = target.find_last_of('/');
    // A slash at position 0 means the file lies in the root folder, which needs no making.
    if (slash != std::string::npos && slash > 0) {
        size_t end = slash;
        while (end > 0 && target[end - 1] == '/')
            end--;
        std::string folder = target.substr(0, end);
        struct stat st;
        if (!folder.empty()) {
            if (stat(folder.c_str(), &st) != 0) {
                // Only the last folder of the path is made; its parent must exist.
                if (mkdir(folder.c_str(), 0777) != 0)
                    return 0;
            } else if (!S_ISDIR(st.st_mode)) {
                return 0;
            }
        }
    }
    // Everything is checked before a file is opened, so a refused model leaves the target
    // untouched.
    for (const net_section& s : m->sections) {
        if (!acceptable_name(s.name.c_str()))
            return 0;
        for (const net_entry& e : s.entries)
            if (!acceptable_name(e.key.c_str()) || !acceptable(e.value.c_str()))
                return 0;
    }
    // Taken only after the folder exists, since the lock file lies in it.
    FileLock lock(target);
    // Saved back to the file it was read from, a model writes its own
    // changes over the file as it is now: what other programs saved there
    // meanwhile (the mail settings, a lease) stays. Anything else (a backup,
    // a restored backup made the current file) is written as it stands.
    std::vector<net_section> merged;
    // read_sections stands last so that `merged` is filled only when both paths match. If the file
    // cannot be read, the model is written as it stands.
    bool merging = target == m->path && target == m->loadedFrom && read_sections(target, &merged);
    if (merging)
        for (const net_edit& edit : m->edits)
            apply_edit(&merged, edit);
    const std::vector<net_section>& sections = merging ? merged : m->sections;
    std::string temp = target + ".tmp";
    FILE* out = open_private(temp);
    if (!out)
        return 0;
    bool ok = true;
    for (const net_section& s : sections) {
        if (fprintf(out, "%s:\n", s.name.c_str()) < 0)
            ok = false;
        for (const net_entry& e : s.entries)
            if (e.hasValue && fprintf(out, "\t%s = %s\n", e.key.c_str(), quoted(e.value).c_str()) < 0)
                ok = false;
    }
    // `ok` stands last so that the flush and sync run even after a failed write.
    ok = fflush(out) == 0 && fsync(fileno(out)) == 0 && ok;
    ok = fclose(out) == 0 && ok;
    if (!ok || rename(temp.c_str(), target.c_str()) != 0) {
        unlink(temp.c_str());
        sync();
        return 0;
    }
    sync();
    // Saving a copy elsewhere leaves the count and the edits alone, as the model's own file still
    // lacks them.
    if (target == m->path) {
        m->changes = 0;
        // The model takes over what was written, including what other programs had changed.
        if (merging)
            m->sections = std::move(merged);
        m->edits.clear();
        m->loadedFrom = target;
    }
    return 1;
}

int _net_settings_save(net_settings* m)
{
    if (!m)
        return 0;
    return _net_settings_save_as(m, m->path.c_str());
}

void _net_settings_makedefault(net_settings* m)
{
    // loadedFrom stays as it was, so a model opened from a backup replaces the current file whole
    // at the next save instead of being merged.
    if (m)
        m->path = _netconfig_path();
}

void _net_settings_close(net_settings* m)
{
    delete m;
}

int _net_settings_changes(const net_settings* m)
{
    return m ? m->changes : 0;
}

void _net_settings_set_changes(net_settings* m, int changes)
{
    if (m)
        m->changes = changes;
}

int _net_settings_section_count(const net_settings* m)
{
    return m ? (int)m->sections.size() : 0;
}

const char* _net_settings_section_name(const net_settings* m, int index)
{
    if (!m || index < 0 || index >= (int)m->sections.size())
        return nullptr;
    // The text belongs to the model: it must not be freed, nor used after sections are added, a
    // save, or the close.
    return m->sections[(size_t)index].name.c_str();
}

}   // extern "C"

// The FAT reader against images that mkfs.fat makes and mtools fills: every
// name, size, content and date it reads is what the files put there hold
// and what mdir lists; broken images give I/O errors, never a crash or a
// hang.

#include "FatReader.h"

#include <testing/TestRoot.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>

using namespace verdan_test;

namespace {

// mtools reads and writes names in the locale's encoding: UTF-8 whatever the
// caller's environment says.
const char* kMtools = "LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=0 ";

void shell(const std::string& command)
{
    CommandRun run = run_shell(command);
    ASSERT_EQ(run.status, 0) << command << ":\n" << run.output;
}

std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

time_t local_time(const char* text)
{
    struct tm t {};
    EXPECT_NE(strptime(text, "%Y-%m-%d %H:%M:%S", &t), nullptr) << text;
    t.tm_isdst = -1;
    return mktime(&t);
}

// A file's contents and modified time (local, as touch -d reads it).
void write_file(const std::string& path, const std::string& content, const char* date)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
    timespec times[2] = {{local_time(date), 0}, {local_time(date), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::string pseudo_random(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string text(size, '\0');
    for (char& c : text)
        c = char(generator());
    return text;
}

// An image file as the reader's source.
struct Image {
    std::string path;
    std::string bytes;

    explicit Image(const std::string& file) : path(file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        bytes = all.str();
    }
    VolumeReader Reader() const
    {
        return [this](uint64 offset, void* buffer, size_t size) {
            if (offset > bytes.size() || size > bytes.size() - offset)
                return false;
            memcpy(buffer, bytes.data() + offset, size);
            return true;
        };
    }
};

// The whole tree: each path with its entry.
void walk(fat::Volume& volume, const fat::Entry& folder, const std::string& path,
    std::map<std::string, fat::Entry>* found)
{
    std::vector<fat::Entry> entries;
    ASSERT_EQ(volume.ReadFolder(folder, &entries), 0) << path;
    for (const fat::Entry& entry : entries) {
        std::string inside = path + "/" + entry.name;
        (*found)[inside] = entry;
        if (entry.IsFolder())
            walk(volume, entry, inside, found);
    }
}

std::string content_of(fat::Volume& volume, const fat::Entry& file)
{
    std::string content(file.size, '\0');
    // Read in pieces that do not fall on cluster bounds.
    size_t done = 0;
    while (done < content.size()) {
        size_t piece = std::min<size_t>(3000, content.size() - done);
        long n = volume.Read(file, done, content.data() + done, piece);
        EXPECT_EQ(n, long(piece)) << file.name << " at " << done;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return content;
}

// The files put on every volume: system path below the content folder,
// content, date (touch's).
struct Put {
    std::string path;
    std::string content;
    const char* date;
};

std::vector<Put> files_to_put()
{
    std::vector<Put> puts = {
        {"small.txt", "a small file\n", "2026-03-15 10:20:30"},
        {"UPPER.TXT", "upper case 8.3\n", "2026-03-15 10:20:31"},   // odd second: FAT keeps 30
        {"Mixed Case.Text", "mixed\n", "2024-01-31 23:59:58"},
        {"A rather long file name with spaces.markdown", "long\n", "2024-02-29 12:00:00"},
        {"caf\xC3\xA9 \xC3\xBCnic\xC3\xB6" "de.txt", "accented\n", "2023-12-31 23:59:59"},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", "japanese\n", "1999-12-31 00:00:00"},
        {"\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC \xD0\x9A\xD0\xB8\xD1\x80.txt", "greek and cyrillic\n",
            "2000-02-29 06:07:08"},
        {"empty", "", "2025-06-01 00:00:00"},
        {"one-cluster.bin", pseudo_random(512, 1), "2025-07-04 04:05:06"},
        {"many-clusters.bin", pseudo_random(300 * 1024 + 17, 2), "2025-08-09 10:11:12"},
        {"folder/inside.txt", "inside a folder\n", "2025-01-01 01:01:02"},
        {"folder/deeper/Deepest Folder/leaf.dat", pseudo_random(9000, 3), "2021-11-30 22:33:44"},
        {"another folder/x", "x", "1980-01-01 00:00:00"},
    };
    // A folder of many clusters, long names across their bounds.
    for (int i = 0; i < 300; i++)
        puts.push_back({"crowded/file number " + std::to_string(i) + " with a long name.txt", std::to_string(i),
            "2018-04-05 06:07:08"});
    return puts;
}

class FatReader : public ::testing::TestWithParam<int> {};

}   // namespace

// Volumes of each FAT width made from a folder by mcopy -s -m, then
// fragmented by deleting and writing again: the reader lists what mdir
// lists, and every file's size, content and modified time (in two-second
// steps, as local time) are the file's that was put there.
TEST_P(FatReader, ReadsWhatMtoolsWrote)
{
    const int bits = GetParam();
    const std::string name = "fat" + std::to_string(bits);
    const std::string content = scratch_path(name + "-content");
    std::filesystem::remove_all(content);
    std::vector<Put> puts = files_to_put();
    for (const Put& put : puts)
        write_file(content + "/" + put.path, put.content, put.date);
    for (const char* folder : {"folder", "folder/deeper", "folder/deeper/Deepest Folder", "another folder"})
        shell("touch -d '2022-05-06 07:08:10' " + quoted(content + "/" + folder));

    const std::string image = scratch_path(name + ".img");
    std::filesystem::remove(image);
    const char* size = bits == 32 ? "66000" : bits == 16 ? "20000" : "2000";
    shell("mkfs.fat -F " + std::to_string(bits) + " -n VOLNAME -C " + image + " " + size + " >/dev/null");
    shell(std::string(kMtools) + "mcopy -s -m -i " + image + " " + content + "/* ::");
    // A hole, then a file bigger than it: the file lies in two pieces.
    const std::string gap = scratch_path(name + "-gap");
    write_file(gap, pseudo_random(8192, 4), "2020-10-10 10:10:10");
    shell(std::string(kMtools) + "mcopy -m -i " + image + " " + gap + " ::gap1 && " + kMtools + "mcopy -m -i " + image
        + " " + gap + " ::gap2 && " + kMtools + "mdel -i " + image + " ::gap1");
    if (bits == 32) {
        // FAT32 keeps where to look for free clusters next (past gap2):
        // "unknown" makes mcopy look from the start, as a FAT16 volume does.
        std::fstream bytes(image, std::ios::in | std::ios::out | std::ios::binary);
        uint8 boot[512];
        bytes.read(reinterpret_cast<char*>(boot), sizeof boot);
        bytes.seekp(std::streamoff((boot[48] | boot[49] << 8) * (boot[11] | boot[12] << 8) + 492));
        bytes.write("\xFF\xFF\xFF\xFF", 4);
        ASSERT_TRUE(bytes.good());
    }
    Put fragmented {"fragmented.bin", pseudo_random(40000, 5), "2019-09-09 09:09:08"};
    write_file(content + "/" + fragmented.path, fragmented.content, fragmented.date);
    shell(std::string(kMtools) + "mcopy -m -i " + image + " " + quoted(content + "/" + fragmented.path) + " ::");
    puts.push_back(fragmented);
    puts.push_back({"gap2", read_file(gap), "2020-10-10 10:10:10"});

    Image source(image);
    fat::Volume volume;
    ASSERT_TRUE(volume.Open(source.Reader()));
    EXPECT_EQ(volume.Bits(), bits);
    std::map<std::string, fat::Entry> found;
    walk(volume, volume.Root(), "", &found);

    // The listing is mdir's (recursive, bare): no label, nothing deleted.
    CommandRun listing = run_shell(std::string(kMtools) + "mdir -/ -b -a -i " + image + " ::/");
    ASSERT_EQ(listing.status, 0) << listing.output;
    std::set<std::string> theirs;
    for (const std::string& line : lines_of(listing.output)) {
        std::string path = line.substr(2);   // after "::"
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        if (!path.empty() && path != "/")
            theirs.insert(path);
    }
    std::set<std::string> ours;
    for (const auto& [path, entry] : found)
        ours.insert(path);
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(found.count("/gap1"), 0u);
    EXPECT_EQ(found.count("/VOLNAME"), 0u);

    for (const Put& put : puts) {
        SCOPED_TRACE(put.path);
        auto at = found.find("/" + put.path);
        ASSERT_NE(at, found.end());
        const fat::Entry& entry = at->second;
        EXPECT_FALSE(entry.IsFolder());
        EXPECT_EQ(entry.size, put.content.size());
        EXPECT_TRUE(content_of(volume, entry) == put.content);
        // mtype reads the same bytes (the crowded folder's few are enough).
        if (put.path.compare(0, 8, "crowded/") != 0 || put.path.find(" 29") != std::string::npos) {
            CommandRun typed = run_shell(std::string(kMtools) + "mtype -i " + image + " " + quoted("::/" + put.path));
            EXPECT_TRUE(typed.output == put.content);
        }
        struct stat st;
        volume.Stat(entry, &st);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, off_t(put.content.size()));
        time_t expected = local_time(put.date) / 2 * 2;
        EXPECT_EQ(st.st_mtim.tv_sec, expected);
        EXPECT_EQ(st.st_mtim.tv_nsec, 0);
        // mcopy keeps the day as the accessed date.
        struct tm day {};
        localtime_r(&expected, &day);
        day.tm_hour = day.tm_min = day.tm_sec = 0;
        day.tm_isdst = -1;
        EXPECT_EQ(st.st_atim.tv_sec, mktime(&day));
        fat::Entry again;
        ASSERT_EQ(volume.Find("/" + put.path, &again), 0);
        EXPECT_EQ(again.firstCluster, entry.firstCluster);
    }
    // The fragmented file begins in the hole before gap2 and, bigger than
    // it, goes on after gap2: it is in pieces.
    EXPECT_LT(found["/fragmented.bin"].firstCluster, found["/gap2"].firstCluster);
    EXPECT_GT(fragmented.content.size(), read_file(gap).size());
    for (const char* folder : {"/folder", "/folder/deeper", "/folder/deeper/Deepest Folder", "/another folder"}) {
        SCOPED_TRACE(folder);
        ASSERT_EQ(found.count(folder), 1u);
        struct stat st;
        volume.Stat(found[folder], &st);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mtim.tv_sec, local_time("2022-05-06 07:08:10"));
    }
    fat::Entry entry;
    EXPECT_EQ(volume.Find("/missing", &entry), -ENOENT);
    EXPECT_EQ(volume.Find("/small.txt/below", &entry), -ENOTDIR);
    // Names are found whatever their case, the listed name kept.
    ASSERT_EQ(volume.Find("/SMALL.TXT", &entry), 0);
    EXPECT_EQ(entry.name, "small.txt");
    ASSERT_EQ(volume.Find("/FOLDER/Deeper/deepest folder/LEAF.DAT", &entry), 0);
    EXPECT_EQ(entry.name, "leaf.dat");
    EXPECT_EQ(entry.firstCluster, found["/folder/deeper/Deepest Folder/leaf.dat"].firstCluster);
    ASSERT_EQ(volume.Find("/", &entry), 0);
    EXPECT_TRUE(entry.root);
    ASSERT_EQ(volume.Find("/folder/deeper/", &entry), 0);
    EXPECT_EQ(entry.name, "deeper");

    // Free space as mdir counts it.
    long free = volume.FreeClusters();
    CommandRun info = run_shell(std::string(kMtools) + "mdir -i " + image + " :: | grep 'bytes free'");
    std::string digits;
    for (char c : info.output)
        if (c >= '0' && c <= '9')
            digits += c;
    ASSERT_FALSE(digits.empty()) << info.output;
    EXPECT_EQ(uint64(free) * volume.ClusterSize(), std::stoull(digits));
}

INSTANTIATE_TEST_SUITE_P(Widths, FatReader, ::testing::Values(12, 16, 32));

// The read-only bit takes the write bit away; hidden and system files show
// as any other; folders are the owner's.
TEST(FatReaderModes, BitsAsModes)
{
    const std::string image = scratch_path("modes.img");
    std::filesystem::remove(image);
    shell("mkfs.fat -n MODES -C " + image + " 2000 >/dev/null");
    const std::string file = scratch_path("modes-file");
    write_file(file, "x", "2026-01-01 00:00:00");
    struct Case {
        const char* name;
        const char* attributes;
        mode_t mode;
    } cases[] = {
        {"PLAIN", "", S_IFREG | 0600},
        {"LOCKED", "+r", S_IFREG | 0400},
        {"HIDDEN", "+h", S_IFREG | 0600},
        {"SYSTEM", "+s", S_IFREG | 0600},
        {"ALL", "+r +h +s", S_IFREG | 0400},
    };
    for (const Case& c : cases) {
        shell(std::string(kMtools) + "mcopy -i " + image + " " + file + " ::" + c.name);
        if (*c.attributes != '\0')
            shell(std::string(kMtools) + "mattrib -i " + image + " " + c.attributes + " ::" + c.name);
    }
    shell(std::string(kMtools) + "mmd -i " + image + " ::FOLDER");
    Image source(image);
    fat::Volume volume;
    ASSERT_TRUE(volume.Open(source.Reader()));
    for (const Case& c : cases) {
        fat::Entry entry;
        ASSERT_EQ(volume.Find(std::string("/") + c.name, &entry), 0) << c.name;
        struct stat st;
        volume.Stat(entry, &st);
        EXPECT_EQ(st.st_mode, c.mode) << c.name;
        EXPECT_EQ(st.st_uid, getuid());
    }
    fat::Entry folder;
    ASSERT_EQ(volume.Find("/FOLDER", &folder), 0);
    struct stat st;
    volume.Stat(folder, &st);
    EXPECT_EQ(st.st_mode, mode_t(S_IFDIR | 0700));
    volume.Stat(volume.Root(), &st);
    EXPECT_EQ(st.st_mode, mode_t(S_IFDIR | 0700));
}

// FAT dates and times are local: the same fields are other instants in
// other zones, summer time included; a date of 0 or no month is no date.
TEST(FatReaderDates, LocalTimeInTwoSecondSteps)
{
    auto fields = [](int year, int month, int day, int hour, int minute, int second, uint16* date, uint16* time) {
        *date = uint16((year - 1980) << 9 | month << 5 | day);
        *time = uint16(hour << 11 | minute << 5 | second / 2);
    };
    std::string saved = getenv("TZ") != nullptr ? getenv("TZ") : "";
    struct Case {
        const char* zone;
        int year, month, day, hour, minute, second;
        time_t utc;
    } cases[] = {
        {"UTC0", 2026, 3, 15, 10, 20, 30, 1773570030},
        {"UTC0", 2026, 3, 15, 10, 20, 31, 1773570030},   // odd seconds are not kept
        {"UTC0", 2024, 2, 29, 12, 0, 0, 1709208000},
        {"UTC0", 2023, 12, 31, 23, 59, 58, 1704067198},
        {"UTC0", 2024, 1, 31, 0, 0, 0, 1706659200},
        {"UTC0", 1980, 1, 1, 0, 0, 0, 315532800},
        {"UTC0", 2107, 12, 31, 23, 59, 58, 4354819198},
        {"Europe/Berlin", 2026, 3, 15, 10, 20, 30, 1773570030 - 3600},
        {"Europe/Berlin", 2026, 7, 1, 12, 0, 0, 1782907200 - 7200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.year) + "-" + std::to_string(c.month));
        setenv("TZ", c.zone, 1);
        tzset();
        uint16 date, time;
        fields(c.year, c.month, c.day, c.hour, c.minute, c.second, &date, &time);
        time_t when = 0;
        ASSERT_TRUE(fat::fat_time(date, time, &when));
        EXPECT_EQ(when, c.utc);
    }
    setenv("TZ", "UTC0", 1);
    tzset();
    time_t when = 0;
    EXPECT_FALSE(fat::fat_time(0, 0, &when));
    EXPECT_FALSE(fat::fat_time(uint16(46 << 9 | 0 << 5 | 1), 0, &when));    // month 0
    EXPECT_FALSE(fat::fat_time(uint16(46 << 9 | 13 << 5 | 1), 0, &when));   // month 13
    EXPECT_FALSE(fat::fat_time(uint16(46 << 9 | 1 << 5 | 0), 0, &when));    // day 0
    if (saved.empty())
        unsetenv("TZ");
    else
        setenv("TZ", saved.c_str(), 1);
    tzset();
}

namespace {

uint16 le16(const std::string& b, size_t at)
{
    return uint16(uint8(b[at]) | uint8(b[at + 1]) << 8);
}

uint32 le32(const std::string& b, size_t at)
{
    return le16(b, at) | uint32(le16(b, at + 2)) << 16;
}

void put32(std::string* b, size_t at, uint32 value)
{
    for (int i = 0; i < 4; i++)
        (*b)[at + i] = char(value >> (8 * i));
}

void put16(std::string* b, size_t at, uint16 value)
{
    (*b)[at] = char(value);
    (*b)[at + 1] = char(value >> 8);
}

}   // namespace

// Each time as the entry keeps it: the creation time to the hundredth of a
// second as the change time, the accessed day at its midnight; times not
// kept (0) or impossible are the modified time.
TEST(FatReaderDates, CreatedAndAccessedWhereKept)
{
    const std::string path = scratch_path("times.img");
    std::filesystem::remove(path);
    shell("mkfs.fat -n TIMES -C " + path + " 2000 >/dev/null");
    const std::string file = scratch_path("TIMED.TXT");
    write_file(file, "t", "2026-03-15 10:20:30");
    shell(std::string(kMtools) + "mcopy -m -i " + path + " " + file + " ::");
    const time_t modified = 1773570030;
    struct Case {
        const char* what;
        uint16 createdDate, createdTime;
        uint8 hundredths;
        uint16 accessedDate;
        timespec changed;
        time_t accessed;
    } cases[] = {
        {"all kept", uint16(44 << 9 | 2 << 5 | 29), uint16(13 << 11 | 14 << 5 | 15), 157,
            uint16(45 << 9 | 12 << 5 | 31), {1709212470 + 1, 570000000}, 1767139200},
        {"none kept", 0, 0, 0, 0, {modified, 0}, modified},
        {"no month", uint16(44 << 9 | 0 << 5 | 1), 0, 0, uint16(44 << 9 | 0 << 5 | 1), {modified, 0}, modified},
        {"hundredths past two seconds", uint16(44 << 9 | 2 << 5 | 29), 0, 200, 0, {modified, 0}, modified},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image image(path);
        size_t entry = image.bytes.find("TIMED   TXT");
        ASSERT_NE(entry, std::string::npos);
        image.bytes[entry + 13] = char(c.hundredths);
        put16(&image.bytes, entry + 14, c.createdTime);
        put16(&image.bytes, entry + 16, c.createdDate);
        put16(&image.bytes, entry + 18, c.accessedDate);
        fat::Volume volume;
        ASSERT_TRUE(volume.Open(image.Reader()));
        fat::Entry timed;
        ASSERT_EQ(volume.Find("/TIMED.TXT", &timed), 0);
        struct stat st;
        volume.Stat(timed, &st);
        EXPECT_EQ(st.st_mtim.tv_sec, modified);
        EXPECT_EQ(st.st_ctim.tv_sec, c.changed.tv_sec);
        EXPECT_EQ(st.st_ctim.tv_nsec, c.changed.tv_nsec);
        EXPECT_EQ(st.st_atim.tv_sec, c.accessed);
    }
}

namespace {

// A FAT32 volume with one file of many clusters and one folder, to break.
struct Broken {
    Image image;
    size_t fat = 0;            // the first FAT's offset
    size_t data = 0;
    uint32 clusterSize = 0;
    uint32 fileCluster = 0;
    uint32 folderCluster = 0;
    size_t fileEntry = 0;      // the file's short entry in the image

    explicit Broken(const std::string& path) : image(path)
    {
        const std::string& b = image.bytes;
        uint32 sector = le16(b, 11);
        clusterSize = sector * uint8(b[13]);
        fat = size_t(le16(b, 14)) * sector;
        data = fat + size_t(uint8(b[16])) * le32(b, 36) * sector;
        fileEntry = b.find("BIG     BIN");
        size_t folderEntry = b.find("SUB        ");
        EXPECT_NE(fileEntry, std::string::npos);
        EXPECT_NE(folderEntry, std::string::npos);
        fileCluster = le16(b, fileEntry + 26) | uint32(le16(b, fileEntry + 20)) << 16;
        folderCluster = le16(b, folderEntry + 26) | uint32(le16(b, folderEntry + 20)) << 16;
    }
    void SetNext(uint32 cluster, uint32 next) { put32(&image.bytes, fat + size_t(cluster) * 4, next); }
};

}   // namespace

// Broken chains, sizes and roots: an I/O error for what they break, the rest
// of the volume still read.
TEST(FatReaderBroken, BrokenImagesGiveErrors)
{
    const std::string path = scratch_path("broken.img");
    std::filesystem::remove(path);
    shell("mkfs.fat -F 32 -s 1 -n BROKEN -C " + path + " 40000 >/dev/null");
    const std::string big = scratch_path("BIG.BIN");
    write_file(big, pseudo_random(5000, 6), "2026-01-01 00:00:00");
    const std::string note = scratch_path("NOTE.TXT");
    write_file(note, "still here\n", "2026-01-01 00:00:00");
    // The file last, so that its clusters are the last ones used.
    shell(std::string(kMtools) + "mcopy -i " + path + " " + note + " :: && " + kMtools + "mmd -i " + path
        + " ::SUB && " + kMtools + "mcopy -i " + path + " " + note + " ::SUB/ && " + kMtools + "mcopy -i " + path
        + " " + big + " ::");

    struct Case {
        const char* what;
        std::function<void(Broken*)> breakIt;
        int fileError;     // reading BIG.BIN
        int folderError;   // reading SUB
        int rootError;
    } cases[] = {
        {"whole", [](Broken*) {}, 0, 0, 0},
        {"a file's chain loops", [](Broken* b) { b->SetNext(b->fileCluster + 3, b->fileCluster + 1); },
            -EIO, 0, 0},
        {"a file's chain loops on itself", [](Broken* b) { b->SetNext(b->fileCluster, b->fileCluster); },
            -EIO, 0, 0},
        {"a file's chain leaves the volume", [](Broken* b) { b->SetNext(b->fileCluster + 1, 0x0FFFFFF0); },
            -EIO, 0, 0},
        {"a file's chain meets a free cluster", [](Broken* b) { b->SetNext(b->fileCluster + 1, 0); }, -EIO, 0, 0},
        {"a file's chain meets a bad cluster", [](Broken* b) { b->SetNext(b->fileCluster + 1, 0x0FFFFFF7); },
            -EIO, 0, 0},
        {"a file's size exceeds its chain", [](Broken* b) { put32(&b->image.bytes, b->fileEntry + 28, 100000); },
            -EIO, 0, 0},
        {"a file's first cluster is outside", [](Broken* b) {
            put16(&b->image.bytes, b->fileEntry + 20, 0x0FFF);
        }, -EIO, 0, 0},
        {"a file of bytes at cluster 0", [](Broken* b) {
            put16(&b->image.bytes, b->fileEntry + 20, 0);
            put16(&b->image.bytes, b->fileEntry + 26, 0);
        }, -EIO, 0, 0},
        {"a folder's chain loops", [](Broken* b) { b->SetNext(b->folderCluster, b->folderCluster); }, 0, -EIO, 0},
        {"the root's cluster is 0", [](Broken* b) { put32(&b->image.bytes, 44, 0); }, 0, 0, -EIO},
        {"the root's cluster is past the end", [](Broken* b) { put32(&b->image.bytes, 44, 0x0FFFFFF0); }, 0, 0,
            -EIO},
        {"the image ends in the file", [](Broken* b) {
            b->image.bytes.resize(b->data + size_t(b->fileCluster - 2 + 3) * b->clusterSize);
        }, -EIO, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Broken broken(path);
        c.breakIt(&broken);
        fat::Volume volume;
        ASSERT_TRUE(volume.Open(broken.image.Reader()));
        std::vector<fat::Entry> entries;
        int rootError = volume.ReadFolder(volume.Root(), &entries);
        EXPECT_EQ(rootError, c.rootError);
        if (rootError != 0)
            continue;
        fat::Entry file;
        ASSERT_EQ(volume.Find("/BIG.BIN", &file), 0);
        std::string content(file.size, '\0');
        long got = volume.Read(file, 0, content.data(), content.size());
        EXPECT_EQ(got, c.fileError == 0 ? long(content.size()) : long(c.fileError));
        if (c.fileError == 0) {
            EXPECT_TRUE(content == read_file(big));
        }
        fat::Entry folder;
        ASSERT_EQ(volume.Find("/SUB", &folder), 0);
        EXPECT_EQ(volume.ReadFolder(folder, &entries), c.folderError);
        if (c.folderError == 0) {
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].name, "NOTE.TXT");
        }
        fat::Entry other;
        ASSERT_EQ(volume.Find("/NOTE.TXT", &other), 0);
        char text[32] = {};
        EXPECT_EQ(volume.Read(other, 0, text, sizeof text), 11);
        EXPECT_STREQ(text, "still here\n");
        EXPECT_GE(volume.FreeClusters(), 0);
    }

    // No FAT volume at all, or one whose numbers cannot be.
    struct Refused {
        const char* what;
        std::function<void(std::string*)> breakIt;
    } refused[] = {
        {"no signature", [](std::string* b) { (*b)[510] = 0; }},
        {"sector size 0", [](std::string* b) { put16(b, 11, 0); }},
        {"sector size 700", [](std::string* b) { put16(b, 11, 700); }},
        {"3 sectors per cluster", [](std::string* b) { (*b)[13] = 3; }},
        {"no reserved sectors", [](std::string* b) { put16(b, 14, 0); }},
        {"no FAT", [](std::string* b) { (*b)[16] = 0; }},
        {"no sectors", [](std::string* b) { put16(b, 19, 0); put32(b, 32, 0); }},
        {"FATs past the end", [](std::string* b) { put32(b, 36, 0x7FFFFFFF); }},
        {"the active FAT is not there", [](std::string* b) { put16(b, 40, 0x80 | 5); }},
        {"a truncated boot sector", [](std::string* b) { b->resize(300); }},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        Image image(path);
        r.breakIt(&image.bytes);
        fat::Volume volume;
        EXPECT_FALSE(volume.Open(image.Reader()));
    }
}

// Long names and short ones as the entries keep them: a long name whose
// checksum is not its short entry's, or whose parts are out of order, is
// not used; the short name then stands, in the case its flags give.
TEST(FatReaderNames, LongNamesOnlyWhenWhole)
{
    const std::string path = scratch_path("names.img");
    std::filesystem::remove(path);
    shell("mkfs.fat -n NAMES -C " + path + " 2000 >/dev/null");
    const std::string file = scratch_path("names-file");
    write_file(file, "n", "2026-01-01 00:00:00");
    shell(std::string(kMtools) + "mcopy -i " + path + " " + file + " '::A long name that takes three.entries'");
    Image image(path);
    const size_t shortEntry = image.bytes.find("ALONGN~1ENT");
    ASSERT_NE(shortEntry, std::string::npos);
    {
        fat::Volume volume;
        ASSERT_TRUE(volume.Open(image.Reader()));
        std::vector<fat::Entry> entries;
        ASSERT_EQ(volume.ReadFolder(volume.Root(), &entries), 0);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, "A long name that takes three.entries");
    }
    struct Case {
        const char* what;
        std::function<void(std::string*)> breakIt;
        const char* name;
    } cases[] = {
        {"a wrong checksum", [&](std::string* b) { (*b)[shortEntry - 32 + 13] ^= 1; }, "ALONGN~1.ENT"},
        {"a part deleted", [&](std::string* b) { (*b)[shortEntry - 64] = char(0xE5); }, "ALONGN~1.ENT"},
        {"the short entry renamed", [&](std::string* b) { (*b)[shortEntry + 7] = '2'; }, "ALONGN~2.ENT"},
        {"a character beyond the basic plane", [&](std::string* b) {
            put16(b, shortEntry - 32 + 1, 0xD83D);
            put16(b, shortEntry - 32 + 3, 0xDE00);
        }, "\xF0\x9F\x98\x80long name that takes three.entries"},
        {"a lone surrogate", [&](std::string* b) { put16(b, shortEntry - 32 + 1, 0xDC00); },
            "\xEF\xBF\xBD long name that takes three.entries"},
        {"a slash in it", [&](std::string* b) { put16(b, shortEntry - 32 + 3, '/'); }, "ALONGN~1.ENT"},
        {"a lower-case base", [&](std::string* b) {
            (*b)[shortEntry - 32 + 13] ^= 1;
            (*b)[shortEntry + 12] = 0x08;
        }, "alongn~1.ENT"},
        {"a lower-case extension", [&](std::string* b) {
            (*b)[shortEntry - 32 + 13] ^= 1;
            (*b)[shortEntry + 12] = 0x10;
        }, "ALONGN~1.ent"},
        {"an OEM letter", [&](std::string* b) {
            (*b)[shortEntry - 32 + 13] ^= 1;
            (*b)[shortEntry + 1] = char(0x81);
        }, "A\xC3\xBCONGN~1.ENT"},
        {"an E5 first letter kept as 05", [&](std::string* b) {
            (*b)[shortEntry - 32 + 13] ^= 1;
            (*b)[shortEntry] = 0x05;
        }, "\xCF\x83LONGN~1.ENT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image broken(path);
        c.breakIt(&broken.bytes);
        fat::Volume volume;
        ASSERT_TRUE(volume.Open(broken.Reader()));
        std::vector<fat::Entry> entries;
        ASSERT_EQ(volume.ReadFolder(volume.Root(), &entries), 0);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, c.name);
    }
}

// FAT names are not told apart by case: a file opens by its long name or its
// 8.3 alias in any case, while listings keep each name as stored; where a
// broken folder holds two names that differ only in case, each opens as
// itself by its own spelling.
TEST(FatReaderNames, LookupsIgnoreCase)
{
    const std::string path = scratch_path("case.img");
    std::filesystem::remove(path);
    shell("mkfs.fat -n CASE -C " + path + " 2000 >/dev/null");
    const std::string content = scratch_path("case-content");
    std::filesystem::remove_all(content);
    const std::vector<std::string> files = {
        "Readme.txt",
        "A rather long file name.markdown",
        "caf\xC3\xA9 cr\xC3\xA8me.txt",
        "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC.txt",
        "\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0.txt",
        "Sub Folder/Inner File.txt",
        "ABC",
        "ABD",
    };
    for (const std::string& file : files)
        write_file(content + "/" + file, file, "2026-01-01 00:00:00");
    shell(std::string(kMtools) + "mcopy -s -i " + path + " " + content + "/* ::");
    // A broken folder: ABD made a second "abc" (its 8.3 name the same as
    // ABC's, in lower case by its flags).
    Image image(path);
    size_t abd = image.bytes.find("ABD        ");
    ASSERT_NE(abd, std::string::npos);
    image.bytes[abd + 2] = 'C';
    image.bytes[abd + 12] = 0x08;
    fat::Volume volume;
    ASSERT_TRUE(volume.Open(image.Reader()));

    std::vector<fat::Entry> root;
    ASSERT_EQ(volume.ReadFolder(volume.Root(), &root), 0);
    std::set<std::string> listed;
    std::map<std::string, std::string> aliases;
    for (const fat::Entry& entry : root) {
        listed.insert(entry.name);
        aliases[entry.name] = entry.alias;
    }
    EXPECT_EQ(listed, (std::set<std::string> {files[0], files[1], files[2], files[3], files[4], "Sub Folder",
                          "ABC", "abc"}));
    // mdir names the same aliases.
    CommandRun mdir = run_shell(std::string(kMtools) + "mdir -i " + path + " ::/");
    for (const char* alias : {"README", "ARATHE~1", "SUBFOL~1"})
        EXPECT_NE(mdir.output.find(alias), std::string::npos) << alias << "\n" << mdir.output;
    EXPECT_EQ(aliases["Readme.txt"], "README.TXT");
    EXPECT_EQ(aliases["A rather long file name.markdown"], "ARATHE~1.MAR");
    EXPECT_EQ(aliases["Sub Folder"], "SUBFOL~1");

    struct Case {
        std::string asked;
        int error;
        std::string name;      // the name listed of what is found
        std::string content;   // of a file found; empty for a folder
    } cases[] = {
        {"/Readme.txt", 0, "Readme.txt", "Readme.txt"},
        {"/README.TXT", 0, "Readme.txt", "Readme.txt"},
        {"/readme.txt", 0, "Readme.txt", "Readme.txt"},
        {"/rEADME.tXT", 0, "Readme.txt", "Readme.txt"},
        {"/a RATHER long FILE name.MARKDOWN", 0, files[1], files[1]},
        {"/ARATHE~1.MAR", 0, files[1], files[1]},
        {"/arathe~1.mar", 0, files[1], files[1]},
        {"/CAF\xC3\x89 CR\xC3\x88ME.TXT", 0, files[2], files[2]},
        {"/\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC.TXT", 0, files[3], files[3]},
        {"/\xCE\x95\xCE\x9B\xCE\x9B\xCE\x97\xCE\x9D\xCE\x99\xCE\x9A\xCE\x86.txt", 0, files[3], files[3]},
        {"/\xD0\xBA\xD0\x98\xD0\xA0\xD0\x98\xD0\x9B\xD0\x9B\xD0\x98\xD0\xA6\xD0\x90.TXT", 0, files[4], files[4]},
        {"/sub folder", 0, "Sub Folder", ""},
        {"/SUBFOL~1", 0, "Sub Folder", ""},
        {"/SUB FOLDER/inner file.TXT", 0, "Inner File.txt", files[5]},
        {"/subfol~1/INNERF~1.TXT", 0, "Inner File.txt", files[5]},
        // Each of two names that differ only in case opens as itself.
        {"/ABC", 0, "ABC", "ABC"},
        {"/abc", 0, "abc", "ABD"},
        {"/Abc", 0, "ABC", "ABC"},
        // No other name matches.
        {"/Readme.tx", -ENOENT, "", ""},
        {"/Readme.txt.", -ENOENT, "", ""},
        {"/README", -ENOENT, "", ""},
        {"/ARATHE~2.MAR", -ENOENT, "", ""},
        {"/CAFE CREME.TXT", -ENOENT, "", ""},
        {"/README.TXT/inside", -ENOTDIR, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        fat::Entry entry;
        ASSERT_EQ(volume.Find(c.asked, &entry), c.error);
        if (c.error != 0)
            continue;
        EXPECT_EQ(entry.name, c.name);
        if (c.content.empty()) {
            EXPECT_TRUE(entry.IsFolder());
            continue;
        }
        EXPECT_TRUE(content_of(volume, entry) == c.content);
    }
}

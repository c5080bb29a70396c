// translatectl: the translation kit from the command line.
//
//   translatectl identify FILE [MIME]
//       prints TYPE GROUP QUALITY CAPABILITY NAME MIME, tab-separated, the
//       codes as four characters
//   translatectl translate FILE TYPE OUT
//       converts FILE into TYPE ("bits", "BMP " or "TEXT") and writes OUT
//
// Only the kit is used: the translators are those of the system root's
// "Translators" folders. A refusal prints the status's name and exits 1.

#include "TranslationDefs.h"
#include "TranslatorRoster.h"
#include "YMallocIO.h"

#include "File.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Code(uint32 code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char(code >> shift);
        text += c >= 32 && c < 127 ? c : '.';
    }
    return text;
}

const char* StatusName(status_t status)
{
    switch (status) {
        case Y_NO_TRANSLATOR: return "Y_NO_TRANSLATOR";
        case Y_ILLEGAL_DATA: return "Y_ILLEGAL_DATA";
        case Y_NO_MEMORY: return "Y_NO_MEMORY";
        case Y_BAD_VALUE: return "Y_BAD_VALUE";
        case Y_ENTRY_NOT_FOUND: return "Y_ENTRY_NOT_FOUND";
        case Y_PERMISSION_DENIED: return "Y_PERMISSION_DENIED";
        case Y_ERROR: return "Y_ERROR";
        default: return status_string(status);
    }
}

int Refused(status_t status)
{
    printf("%s\n", StatusName(status));
    return 1;
}

// The usage text: on standard output when asked for (--help), else on
// standard error for a command line that is wrong.
int Usage(FILE* out = stderr)
{
    fprintf(out, "usage: translatectl identify FILE [MIME]\n"
                    "       translatectl translate FILE TYPE OUT   (TYPE: bits, \"BMP \" or TEXT)\n");
    return out == stdout ? 0 : 2;
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--help") == 0)
        return Usage(stdout);
    if (argc < 3)
        return Usage();
    std::string command = argv[1];
    YFile file(argv[2], Y_READ_ONLY);
    if (command == "identify" && (argc == 3 || argc == 4)) {
        if (file.InitCheck() != Y_OK)
            return Refused(file.InitCheck());
        translator_info info;
        status_t status = YTranslatorRoster::Default()->Identify(&file, nullptr, &info, 0,
            argc == 4 ? argv[3] : nullptr);
        if (status != Y_OK)
            return Refused(status);
        printf("%s\t%s\t%g\t%g\t%s\t%s\n", Code(info.type).c_str(), Code(info.group).c_str(), double(info.quality),
            double(info.capability), info.name, info.MIME);
        return 0;
    }
    if (command == "translate" && argc == 5) {
        if (strlen(argv[3]) != 4)
            return Usage();
        uint32 type = uint32(uint8(argv[3][0])) << 24 | uint32(uint8(argv[3][1])) << 16
            | uint32(uint8(argv[3][2])) << 8 | uint8(argv[3][3]);
        if (file.InitCheck() != Y_OK)
            return Refused(file.InitCheck());
        // Into memory first: a refused translation leaves no file behind.
        YMallocIO output;
        status_t status = YTranslatorRoster::Default()->Translate(&file, nullptr, nullptr, &output, type);
        if (status != Y_OK)
            return Refused(status);
        YFile out(argv[4], Y_WRITE_ONLY | Y_CREATE_FILE | Y_ERASE_FILE);
        if (out.InitCheck() != Y_OK)
            return Refused(out.InitCheck());
        off_t size = 0;
        output.GetSize(&size);
        if (out.WriteAt(0, output.Buffer(), size_t(size)) != ssize_t(size))
            return Refused(Y_ERROR);
        return 0;
    }
    return Usage();
}

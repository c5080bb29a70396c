// A small program that shows the message window on its own, for the tests
// that drive it across processes: it posts the records of a file, one a
// line, tab-separated ("E" or "W", path, line, offset, length, text for
// tool messages, an empty path for text-only ones; "I" or "D", path, line,
// title, text for information records; "\n" in a text is a line feed), and
// writes every open request ('OpFi') it gets to a log file.
//
//   messagewindow_host RECORDS LOG

#include "IDEApp.h"
#include "MessageRecords.h"
#include "VMessageWindow.h"
#include "VSettingsStore.h"

#include "Entry.h"
#include "Path.h"
#include "YApplication.h"
#include "YMessage.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    return fields;
}

std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            i++;
        } else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 't') {
            out += '\t';
            i++;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool PostRecord(const std::vector<std::string>& f)
{
    if (f.size() == 6 && (f[0] == "E" || f[0] == "W")) {
        ErrorRec record;
        const std::string text = Unescape(f[5]);
        tool_protocol::BuildErrorRec(&record, text.c_str(), text.size(), f[0] == "W", nullptr);
        record.hasLocation = f[1].empty() ? 0 : 1;
        record.pathLength = uint8(std::min<size_t>(f[1].size(), sizeof record.path));
        std::memcpy(record.path, f[1].data(), record.pathLength);
        record.line = std::stoi(f[2]);
        record.tokenOffset = std::stoi(f[3]);
        record.tokenLength = int16(std::stoi(f[4]));
        VMessageWindow::PostErrorMessage(record, false);
        return true;
    }
    if (f.size() == 5 && (f[0] == "I" || f[0] == "D")) {
        InfoStruct info{};
        info.line = std::stoi(f[2]);
        std::strncpy(info.title, f[3].c_str(), sizeof info.title - 1);
        std::strncpy(info.text, Unescape(f[4]).c_str(), sizeof info.text - 1);
        info.textOnly = f[1].empty() && f[0] == "I" ? 1 : 0;
        YMessage message(f[0] == "I" ? 'AddI' : 'AddD');
        message.AddData("InfoStruct", kInfoStructType, &info, sizeof info, true);
        entry_ref ref;
        if (!f[1].empty() && get_ref_for_path(f[1].c_str(), &ref) == Y_OK)
            message.AddRef("refs", &ref);
        VMessageWindow::Shared()->PostMessage(&message);
        return true;
    }
    return false;
}

class HostApp : public YApplication {
public:
    HostApp(std::string records, std::string log)
        : YApplication("application/x-vnd.test-messagewindow"), fRecords(std::move(records)), fLog(std::move(log))
    {
    }

    void ReadyToRun() override
    {
        // The IDE's menus and window list, as in Tavik.
        IDEApp::InstallWindowHooks();
        VSettingsStore::Open("Tavik_Prefs");
        new VMessageWindow();
        std::ifstream in(fRecords);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && !PostRecord(Split(line)))
                std::fprintf(stderr, "messagewindow_host: a bad record: %s\n", line.c_str());
        }
        VMessageWindow::ShowMessages();
    }

    void MessageReceived(YMessage* message) override
    {
        if (message->what != 'OpFi') {
            YApplication::MessageReceived(message);
            return;
        }
        entry_ref ref;
        std::string place;
        if (message->FindRef("refs", &ref) == Y_OK) {
            YPath path(&ref);
            place = path.Path() != nullptr ? path.Path() : "";
        }
        const void* data;
        ssize_t size;
        int32 line;
        if (message->FindData("Token", kTokenType, &data, &size) == Y_OK && size == ssize_t(sizeof(TokenRec))) {
            TokenRec token;
            std::memcpy(&token, data, sizeof token);
            place += " token " + std::to_string(token.line) + " " + std::to_string(token.offset) + " "
                + std::to_string(token.length);
        } else if (message->FindInt32("LineNumber", &line) == Y_OK) {
            place += " line " + std::to_string(line);
        }
        std::ofstream(fLog, std::ios::app) << place << "\n";
    }

    bool QuitRequested() override
    {
        VMessageWindow::SetQuitting(true);
        return YApplication::QuitRequested();
    }

private:
    std::string fRecords;
    std::string fLog;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: messagewindow_host RECORDS LOG\n");
        return 1;
    }
    HostApp app(argv[1], argv[2]);
    app.Run();
    return 0;
}

#include "Chat.h"

#include "sockit/NetSettings.h"

#include "Alert.h"

#include "ground/FindDirectory.h"
#include "ground/Kernel.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr bigtime_t kCharacterPause = 50000;

// The value of the line named `name` in a description file of the system
// etc folder ("modems.ppp", "servers.ppp"); false when there is none.
bool description(const char* file, const std::string& name, std::string* value)
{
    std::string folder;
    if (name.empty() || find_directory(Y_SYSTEM_ETC_DIRECTORY, &folder, false) != Y_OK)
        return false;
    FILE* f = fopen((folder + "/" + file).c_str(), "r");
    if (!f)
        return false;
    char line[257];
    bool found = false;
    while (!found && fgets(line, sizeof line, f)) {
        if (line[0] == '#')
            continue;
        size_t n = strlen(line);
        while (n && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line[--n] = '\0';
        if (strncmp(line, name.c_str(), name.size()) != 0 || (line[name.size()] != ' ' && line[name.size()] != '\t'))
            continue;
        const char* v = line + name.size();
        while (*v == ' ' || *v == '\t')
            v++;
        *value = v;
        found = true;
    }
    fclose(f);
    return found;
}

std::string setting(const char* section, const char* key, int size)
{
    std::vector<char> buffer((size_t)size + 1, '\0');
    if (!section || !_netconfig_find(section, key, buffer.data(), (int)buffer.size()))
        return "";
    return buffer.data();
}

// A user name or password as a send word's text: a blank or a backslash in
// it stays that character instead of ending the word or starting an escape.
std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == ' ')
            out += "\\s";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

}   // namespace

Chat::Chat() = default;

Chat::~Chat()
{
    Close();
    fConnectGate.Delete();
}

status_t Chat::Init(const char* section, const char* devicePath, int32 speed)
{
    std::string modem;
    if (description("modems.ppp", setting(section, "MODEM_TYPE", 80), &modem)) {
        modem += " OK";
        fModemInit.clear();
        for (char c : modem) {
            fModemInit += c;
            if (c == '\\')
                fModemInit += '\\';
        }
    } else {
        fModemInit.clear();
    }
    std::string script;
    if (!description("servers.ppp", setting(section, "SERVER_TYPE", 80), &script))
        script = "\\T";
    std::string user = setting(section, "SERVER_USERNAME", 256);
    std::string password = setting(section, "SERVER_PASSWORD", 256);
    fServerScript.clear();
    fServerSecretStart = fServerSecretEnd = 0;
    bool userDone = user.empty(), passwordDone = password.empty();
    for (size_t i = 0; i < script.size(); i++) {
        if (script[i] != '\\' || i + 1 == script.size()) {
            fServerScript += script[i];
            continue;
        }
        char next = script[i + 1];
        if (next == 'u' && !userDone) {
            fServerScript += escaped(user);
            userDone = true;
        } else if (next == 'w' && !passwordDone) {
            fServerSecretStart = fServerScript.size();
            fServerScript += escaped(password);
            fServerSecretEnd = fServerScript.size();
            passwordDone = true;
        } else {
            fServerScript += script[i];
            fServerScript += next;
        }
        i++;
    }
    std::string dial = setting(section, "DIAL_COMMAND", 1024);
    fDialCommand = dial.empty() ? "ATDT" : dial;
    std::string chatDebug = setting(section, "CHAT_DEBUG", 32);
    fChatDebug = !chatDebug.empty() && chatDebug[0] != '0';
    fDevicePath = devicePath ? devicePath : "";
    fSpeed = speed;
    fLine.reset();
    fState = kIdle;
    fConnectGate.Delete();
    fConnectGate = _YSem(0, "connect-sem");
    return 0;
}

bool Chat::DialScript(const char* phoneNumber, std::string* script) const
{
    char buffer[kDialBufferSize];
    int n;
    if (!fModemInit.empty())
        n = snprintf(buffer, sizeof buffer, "AT OK %s %s%s CONNECT", fModemInit.c_str(), fDialCommand.c_str(),
            phoneNumber ? phoneNumber : "");
    else
        n = snprintf(buffer, sizeof buffer, "AT OK %s%s CONNECT", fDialCommand.c_str(), phoneNumber ? phoneNumber : "");
    if (n < 0 || (size_t)n >= sizeof buffer)
        return false;
    *script = buffer;
    return true;
}

void Chat::SetDebug(int32 level)
{
    if (level == fDebug)
        return;
    fDebug = level;
    if (fLine)
        fLine->SetDebug(level);
}

void Chat::SendChar(char c, bool secret)
{
    if (!fLine)
        return;
    fLine->WriteSecret(&c, 1, 0, secret ? 1 : 0);
    snooze(kCharacterPause);
}

void Chat::SendByte(char character)
{
    SendChar(character, false);
}

void Chat::TerminalDone(int32 result)
{
    if (fTerminalRequests > 0) {
        fTerminalDone++;
        fTerminalResult = result;
    }
    fTerminalShown = 0;
}

PPPWindowLink Chat::Window()
{
    std::lock_guard<std::mutex> g(fWindowLock);
    return fWindow;
}

void Chat::ReleaseWindow()
{
    std::lock_guard<std::mutex> g(fWindowLock);
    if (fWindow.IsValid())
        fWindow.ReleaseTerminal();
    fWindow = PPPWindowLink();
}

void Chat::ShowTerminal()
{
    if (fTerminalShown)
        return;
    Window().ShowTerminal();
    fTerminalShown = 1;
}

bool Chat::StartTerminal()
{
    PPPWindowLink window = Window();
    if (!window.IsValid())
        return false;
    ShowTerminal();
    window.AddStartButton(this);
    return true;
}

void Chat::HangUpSequence()
{
    if (!fLine)
        return;
    snooze(1100000);
    fLine->Write("+++", 3);
    snooze(1100000);
    fLine->Write("\rATH\r", 5);
    fLine->PulseDTR();
}

// The send word at fScriptPos, then the expect word after it is loaded.
Chat::SendResult Chat::SendWord()
{
    bool carriageReturn = true;
    SendResult result = kSent;
    size_t& at = fScriptPos;
    while (at < fScript.size() && fScript[at] != ' ') {
        size_t here = at;
        bool secret = here >= fSecretStart && here < fSecretEnd;
        char c = fScript[at++];
        if (c != '\\') {
            SendChar(c, secret);
            continue;
        }
        if (at == fScript.size()) {
            SendChar('\\', secret);
            break;
        }
        char e = fScript[at++];
        switch (e) {
        case 's': SendChar(' ', secret); break;
        case 'n': SendChar('\n', secret); break;
        case 'r': SendChar('\r', secret); break;
        case '\\': SendChar('\\', secret); break;
        case '#': SendChar('#', secret); break;
        case 'd': snooze(1000000); break;
        case 'e': carriageReturn = false; break;
        case 'N': break;
        case 'T':
            fTerminalRequests++;
            result = kTerminal;
            break;
        case 'S': return kStop;
        default: SendChar('\\', secret); break;
        }
    }
    if (at < fScript.size())
        at++;   // the blank after the word
    if (carriageReturn && result != kTerminal)
        SendChar('\r', false);
    LoadExpect();
    return result;
}

void Chat::LoadExpect()
{
    fExpect.clear();
    fMatched = 0;
    fHaveExpect = fScriptPos < fScript.size();
    if (!fHaveExpect)
        return;
    size_t& at = fScriptPos;
    while (at < fScript.size() && fScript[at] != ' ') {
        char c = fScript[at++];
        if (c != '\\' || at == fScript.size()) {
            fExpect.push_back((uint8)c);
            continue;
        }
        char e = fScript[at++];
        switch (e) {
        case '\\': fExpect.push_back('\\'); break;
        case 's': fExpect.push_back(' '); break;
        case 'r': fExpect.push_back('\r'); break;
        case 'n': fExpect.push_back('\n'); break;
        default: fExpect.push_back(-1); break;
        }
    }
    if (at < fScript.size())
        at++;
}

bool Chat::NextWordExists() const
{
    return fScriptPos < fScript.size();
}

status_t Chat::RunDialogue(const char* phoneNumber)
{
    std::string dial;
    DialScript(phoneNumber, &dial);
    fTerminalRequests = 0;
    if (fLine)
        HangUpSequence();
    else
        fLine = std::make_unique<TTY>();
    status_t r = fLine->Open(fDevicePath.c_str(), fSpeed);
    if (r != 0) {
        // Told, not waited for: the dialing thread goes on to report the failure.
        (new YAlert("", "Can't open serial port.", "OK"))->Go(nullptr);
        return r;
    }
    if (fDebug)
        fLine->SetDebug(fDebug);
    if (fChatDebug && Window().IsValid())
        ShowTerminal();
    fTerminalDone = 0;
    fTerminalResult = 0;
    fState = kModem;
    // Whatever the modem said before is of no interest.
    fLine->SetReadTimeoutMicroseconds(fSecond);
    char byte;
    for (int drained = 0; drained < 65536 && fLine->Read(&byte, 1) > 0; drained++) {
    }
    fLine->SetReadTimeoutMicroseconds(2 * fSecond);
    fScript = dial;
    fScriptPos = 0;
    fSecretStart = fSecretEnd = 0;
    fSpeedText.clear();
    int32 silence = 0;

    // What a finished part leads to: the CONNECT line, or the connection.
    auto partDone = [this]() -> bool {
        if (fState == kModem) {
            fState = kConnectLine;
            return false;
        }
        return true;
    };
    // A terminal request cannot be met without the status window: the
    // dialogue fails instead of waiting for a user who is never asked.
    SendResult sent = SendWord();
    if (sent == kTerminal && !StartTerminal())
        return -1;
    if (sent == kStop && partDone())
        return 0;
    for (;;) {
        if (fState != kModem && fState != kConnectLine && fState != kServer)
            return -2;
        ssize_t n = fLine->Read(&byte, 1);
        if (n < 0)
            return -2;
        if (n == 0) {
            if (fTerminalDone)
                return fTerminalResult == 0 ? 0 : -1;
            // A user logging in by hand is not hurried.
            if (fTerminalRequests > 0)
                continue;
            silence += 2;
            if (silence > 60)
                return -3;
            continue;
        }
        silence = 0;
        if (fTerminalShown)
            Window().AppendTerminalText(byte);
        if (fState == kConnectLine) {
            if (byte != '\r') {
                if (fSpeedText.size() < 80)
                    fSpeedText += byte;
                continue;
            }
            fState = kServer;
            Window().SetSpeedText(fSpeedText.c_str());
            fScript = fServerScript;
            fScriptPos = 0;
            fSecretStart = fServerSecretStart;
            fSecretEnd = fServerSecretEnd;
            sent = SendWord();
            if (sent == kTerminal && !StartTerminal())
                return -1;
            if (sent == kStop)
                return 0;
            continue;
        }
        if (fTerminalDone)
            return fTerminalResult == 0 ? 0 : -1;
        if (!fHaveExpect) {
            if (fTerminalRequests > 0)
                continue;   // the user finishes the login
            return -1;      // the script ended with a send word
        }
        int wanted = fMatched < fExpect.size() ? fExpect[fMatched] : -1;
        if (wanted == (int)(uint8)byte)
            fMatched++;
        else
            fMatched = 0;
        if (fMatched < fExpect.size())
            continue;
        if (NextWordExists()) {
            sent = SendWord();
            if (sent == kTerminal && !StartTerminal())
                return -1;
            if (sent != kStop)
                continue;
        }
        if (partDone())
            return 0;
        // On to the CONNECT line (its text arrives after the word).
    }
}

status_t Chat::Connect(const PPPWindowLink* window, const char* phoneNumber)
{
    {
        std::lock_guard<std::mutex> g(fWindowLock);
        fWindow = window != nullptr ? *window : PPPWindowLink();
    }
    std::string dial;
    if (!DialScript(phoneNumber, &dial)) {
        fprintf(stderr, "ppp: the modem text, dial command and phone number are too long to dial\n");
        return -1;
    }
    std::lock_guard<std::mutex> g(fLock);
    if (fState == kConnected)
        return 0;
    status_t r = RunDialogue(phoneNumber);
    if (r == 0) {
        fState = kConnected;
        fConnectGate.Release();
    } else if (fState != kIdle) {
        fState = kIdle;
    }
    if (fTerminalShown)
        Window().HideTerminal();
    fTerminalShown = 0;
    return r;
}

ssize_t Chat::Read(void* buffer, size_t length)
{
    fConnectGate.Acquire();
    std::unique_lock<std::mutex> l(fLock);
    if (!fLine) {
        fConnectGate.Release();
        return -1;
    }
    ssize_t n = fLine->Read(buffer, length);
    if (n > 0 || (n == 0 && fLine->HasCarrier() && fState == kConnected)) {
        l.unlock();
        fConnectGate.Release();
        return n;
    }
    if (n < 0 && fLine->HasCarrier() && fState == kConnected) {
        l.unlock();
        fConnectGate.Release();
        return n;
    }
    // The carrier is gone (or the line was hung up): hang the modem up.
    if (fState == kConnected) {
        fState = kHangingUp;
        HangUpSequence();
        fLine->Close();
    }
    fState = kIdle;
    return -1;
}

ssize_t Chat::Write(const void* buffer, size_t length)
{
    return WriteSecret(buffer, length, 0, 0);
}

ssize_t Chat::WriteSecret(const void* buffer, size_t length, size_t secretStart, size_t secretLength)
{
    if (fState != kConnected || !fLine)
        return 0;
    return fLine->WriteSecret(buffer, length, secretStart, secretLength);
}

void Chat::HangUp()
{
    if (!fLine)
        return;
    fState = kHangingUp;
    std::lock_guard<std::mutex> g(fLock);
    HangUpSequence();
    fLine->Close();
    fState = kIdle;
}

void Chat::Close()
{
    {
        std::lock_guard<std::mutex> g(fWindowLock);
        fWindow = PPPWindowLink();
    }
    HangUp();
    if (fLine)
        fLine->Close();
}

/*
 * Checks registration data and sends it to the store from a thread, one post per package. Execute
 * walks the item pointers in fPackages, posts a copy of fData with that package's ids, and folds
 * the reply into the package record. Progress and results go to the view as messages, and the
 * outcome of a post also goes to the log. The first failure ends the run, so packages handled
 * before it stay registered.
 */
#include "manager/Registration.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "YApplication.h"
#include "YUTF8.h"
#include "ground/Status.h"
#include "installer/LogFile.h"
#include "installer/PackageRoster.h"
#include "manager/HTConnection.h"
#include "manager/StoreProtocol.h"

using installer::PackageItem;
using installer::PackageRoster;

namespace {

std::string string_of(const YMessage& message, const char* name)
{
    const char* s = nullptr;
    return message.FindString(name, &s) == Y_OK && s ? s : "";
}

}   // namespace

bool IsValidEmail(const char* address)
{
    const char* at = strchr(address, '@');
    if (!at || at == address)
        return false;
    const char* dot = strchr(at + 1, '.');
    if (!dot || dot == at + 1)
        return false;
    return dot[1] != '\0';
}

// Returns the text for the first problem found, or null when the data passes. The email may be
// left out; it is checked when there is one.
const char* CheckRegistrationData(const YMessage& data)
{
    std::string name = string_of(data, "name");
    if (name.empty())
        return "Please enter a name.";
    int32 letters = 0;
    // unsigned char keeps the values in the range isspace and ispunct accept. Digits count as well
    // as letters, so "A." fails with 1 and "R2" passes with 2.
    for (unsigned char c : name) {
        if (!isspace(c) && !ispunct(c))
            letters++;
    }
    if (letters < 2)
        return "Invalid name.";
    std::string email = string_of(data, "email");
    if (!email.empty() && !IsValidEmail(email.c_str()))
        return "Invalid email address.";
    return nullptr;
}

RegisterThread::RegisterThread(const YMessage& packages, const YMessage& data, const YMessenger& view)
    : VThread("register net", 10)
    , fData(data)
    , fPackages(packages)
    , fView(view)
    , fConnection(std::make_shared<PwHTConnection>())
{
}

RegisterThread::~RegisterThread()
{
    Kill();
}

void RegisterThread::Interrupt()
{
    fConnection->Interrupt();
}

void RegisterThread::Send(YMessage* message)
{
    if (fView.IsValid())
        fView.SendMessage(message);
}

// The server's message, if there is one, goes in ahead of the fixed failure text; both are values
// of "strings", so the order of the calls is the order stored. reply may be null.
void RegisterThread::LogFailure(const char* package, const YMessage* reply)
{
    YMessage entry((uint32)installer::kLogRegistered);
    entry.AddString("pkgname", package);
    const char* message;
    if (reply && reply->FindString("message", &message) == Y_OK)
        entry.AddString("strings", std::string(message, utf8_cut_length(message, strlen(message), 79)).c_str());
    entry.AddString("strings", "Registration Failed");
    installer::LogFile log;
    log.AddEntry(&entry);
}

// Returns 0 when the list is done, -3 when connecting fails and -1 when the post fails or the
// store refuses. The items are read and changed through raw pointers, so they must stay alive
// while the thread runs.
int32 RegisterThread::Execute()
{
    fConnection->ResolveURL(kRegistrationPath);
    PackageRoster roster;
    void* pointer;
    for (int32 i = 0; fPackages.FindPointer("items", i, &pointer) == Y_OK; i++) {
        PackageItem* item = (PackageItem*)pointer;
        // i still advances past a null item, which keeps pid and vid lined up with the items.
        if (!item)
            continue;
        std::string package = string_of(item->record, "package");
        YMessage form(fData);
        const char* value;
        // AddString appends, so an id already in fData would otherwise stay in front of this
        // package's own.
        form.RemoveName("pid");
        form.RemoveName("vid");
        form.AddString("pid", fPackages.FindString("pid", i, &value) == Y_OK ? value : "");
        form.AddString("vid", fPackages.FindString("vid", i, &value) == Y_OK ? value : "");

        YMessage connecting(kMsgRegConnecting);
        Send(&connecting);
        status_t r = fConnection->Connect();
        if (r < 0) {
            YMessage error(kMsgRegError);
            error.AddString("message", (std::string("Could not connect: ") + status_string(r) + ".").c_str());
            Send(&error);
            return -3;
        }
        YMessage sending(kMsgRegSending);
        Send(&sending);
        int32 status = fConnection->Post(&form);
        if (!IsHTTPSuccess(status)) {
            fConnection->Close();
            std::string text = status < 0 ? std::string("Error posting data: ") + status_string(status) + "."
                                          : "Error posting data: HTTP Error " + std::to_string(status) + ".";
            YMessage error(kMsgRegError);
            error.AddString("message", text.c_str());
            LogFailure(package.c_str(), &error);
            Send(&error);
            return -1;
        }
        YMessage reply;
        ReadReply(fConnection.get(), &reply);
        fConnection->Close();
        bool touched = false;
        // The service flags are taken over even from a refusal, which is why the refusal branch
        // below may still write the record.
        for (const char* field : {"upservice", "regservice"}) {
            const char* text;
            if (reply.FindString(field, &text) == Y_OK) {
                item->record.RemoveName(field);
                item->record.AddBool(field, atol(text) != 0);
                touched = true;
            }
        }
        int32 replyStatus = -1;
        reply.FindInt32("status", &replyStatus);
        if (replyStatus < 0) {
            if (touched && roster.WriteRecord(item, installer::kRecordInfo) == Y_OK) {
                YMessage changed('PDis');
                changed.AddRef("refs", &item->recordRef);
                if (yeb_app)
                    yeb_app->PostMessage(&changed);
            }
            LogFailure(package.c_str(), &reply);
            reply.what = kMsgRegError;
            Send(&reply);
            return -1;
        }
        item->record.RemoveName("pid");
        item->record.AddString("pid", string_of(reply, "pid").c_str());
        item->record.RemoveName("registered");
        item->record.AddInt32("registered", 1);
        roster.WriteRecord(item, installer::kRecordAll);
        reply.what = kMsgRegDone;
        // The reply itself becomes the success message; the ref tells the view which package it
        // concerns.
        reply.AddRef("refs", &item->recordRef);
        Send(&reply);
        YMessage entry((uint32)installer::kLogRegistered);
        entry.AddString("pkgname", package.c_str());
        entry.AddString("strings", "Registration Successful");
        installer::LogFile log;
        log.AddEntry(&entry);
    }
    YMessage all(kMsgRegAllDone);
    Send(&all);
    return 0;
}

#pragma once
// A, the Terminal application: one per terminal window. It takes a window
// number shared by all running terminals, makes the window, reads the
// settings file and starts further terminals on request.

#include "RNode.h"
#include "YApplication.h"

#include <string>
#include <vector>

namespace W {
class Obj;
}

class A : public YApplication, public RNode {
public:
    A(bool meta, const std::string& title);

    void ReadyToRun() override;
    void RefsReceived(YMessage* message) override;
    void MessageReceived(YMessage* message) override;

    int32 WindowNumber() const { return fWindowNumber; }

private:
    // Reads a settings file once; false when it cannot be opened.
    bool ReadSettings(const char* path);
    void ShowError(const std::string& text);

    bool fSettingsRead = false;
    int32 fWindowNumber = 0;
    bool fMeta;
    std::string fTitle;
    W::Obj* fWindow = nullptr;
};

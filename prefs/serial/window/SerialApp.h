#pragma once
// Serial's application object. With -l it applies the saved configuration
// without a window (the start-up run); otherwise it opens the
// configuration window and handles its requests on the device list. The
// application thread owns the lists; the window gets deep copies. The two
// are joined only by a pair of connected nodes.

#include "SerialDefs.h"

#include "Alert.h"
#include "RNode.h"
#include "YApplication.h"

#include <string>

namespace Serial {

class V {
public:
    virtual ~V() = default;
    virtual void OpenWindow(YLooper* looper) = 0;
    virtual void PostToWindow(YMessage* message) = 0;
    virtual void HandleWindowMessage(YMessage* message) = 0;
};

class A : public YApplication, public RNode, public virtual V {
public:
    A();

    void MessageReceived(YMessage* message) override;
    void ReadyToRun() override;
    void ArgvReceived(int32 argc, char** argv) override;
    void HandleWindowMessage(YMessage* message) override;

    bool Result() const { return fResult; }

protected:
    V* fInterface;

private:
    bool LoadConfiguration();
    void SendConfiguration(bool add);
    bool ReportError(const std::string& text);
    void WarnUser(const std::string& text);
    bool QueryUser(const std::string& text);
    bool QueryInitialization(const char* text);
    void PrintUsage();
    serial::Reporter Reporter();

    bool fResult = true;
    serial::DeviceList fDevices;
    serial::DeviceList fSaved;
    CardList fCards;
    bool fLoad = false;
    bool fAuto = false;
    bool fUsage = false;
};

class W : public YHandler, public virtual V {
public:
    W();

    void MessageReceived(YMessage* message) override;
    void OpenWindow(YLooper* looper) override;
    void PostToWindow(YMessage* message) override;

private:
    RNode fNode;
    V* fInterface;
};

// Runs the application on the PC platform only.
class Object : public A, public W {
public:
    Object();
};

// An alert with one button that runs modally from its constructor; with
// auto_close it closes by itself after 15 seconds, so that the start of
// the system never waits on it.
class Alert : public YAlert, public RNode {
public:
    Alert(const char* text, const char* button, alert_type type, bool autoClose);
    void MessageReceived(YMessage* message) override;

private:
    bool fAutoClose;
};

// "Initializing Serial Devices..." with Cancel: answers true unless Cancel
// is pressed within two seconds.
class LQuery : public YAlert, public RNode {
public:
    LQuery(const char* text, bool* answer);
    void MessageReceived(YMessage* message) override;
};

}   // namespace Serial

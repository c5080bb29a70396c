/*
 * Messages enter through a looper's MessageReceived, which offers them to HandleScriptingMessage
 * with that looper's own handler and leaves the refused ones to YLooper. A handler's
 * GetPropertyHandler turns one property name into the next handler and passes names it doesn't
 * know to ScriptHandler. The application keeps a bare pointer to the window, so the window is
 * created first and must outlive it.
 */
#pragma once
// Two loopers that answer scripting messages: an "application" whose root
// handler is named "Tavik" and has a property "window" owned by a second
// looper, to which resolution forwards. Used in-process and by the
// ide_script_server program the cross-team tests start.

#include "ScriptHandler.h"

#include "YLooper.h"
#include "YMessage.h"

#include <cstring>

class ScriptWindow;

class WindowHandler : public ScriptHandler {
public:
    WindowHandler(YLooper* looper) : ScriptHandler(NewScriptHandlerID(), "Window", looper) {}
    ScriptHandler* GetPropertyHandler(const char* property, int32 form, const void* value) override
    {
        if (std::strcmp(property, "count") == 0)
            return new LazyPropHandler("count", &fCount, 4, 'LONG', true, this);
        return ScriptHandler::GetPropertyHandler(property, form, value);
    }
    // Handed out by address, so a set of "count" lands here: 3 in a new window, 9 after
    // CheckScripting has sent 9.7.
    int32 fCount = 3;
};

class ScriptWindow : public YLooper {
public:
    ScriptWindow() : YLooper("script window"), fHandler(this) {}
    void MessageReceived(YMessage* message) override
    {
        if (!HandleScriptingMessage(message, &fHandler))
            YLooper::MessageReceived(message);
    }
    WindowHandler fHandler;
};

class AppHandler : public ScriptHandler {
public:
    AppHandler(YLooper* looper, ScriptWindow* window)
        : ScriptHandler(NewScriptHandlerID(), "Tavik", looper), fWindow(window),
          fDeferred(NewScriptHandlerID(), "later", looper) {}
    ScriptHandler* GetPropertyHandler(const char* property, int32 form, const void* value) override
    {
        if (std::strcmp(property, "window") == 0)
            return &fWindow->fHandler;
        // A member rather than a new object, so that the 'rply' branch of ScriptApp can find the
        // request it holds.
        if (std::strcmp(property, "later") == 0)
            return &fDeferred;
        return ScriptHandler::GetPropertyHandler(property, form, value);
    }
    ScriptWindow* fWindow;
    VDeferredScriptHandler fDeferred;
};

class ScriptApp : public YLooper {
public:
    ScriptApp(ScriptWindow* window) : YLooper("script app"), fHandler(this, window) {}
    void MessageReceived(YMessage* message) override
    {
        static const uint32 verbs[] = {'ssm!', 'sav!', 'bye!', 'set!', 'get?', 'cre+', 'del-',
            'num?', 'VMak', 0};
        // Not in the verb table, so it is taken here first; it makes the looper itself answer the
        // held request.
        if (message->what == 'rply') {
            fHandler.fDeferred.SendReply(int32(0xE1230042), nullptr);
            return;
        }
        if (!HandleScriptingMessage(message, &fHandler, verbs, -1))
            YLooper::MessageReceived(message);
    }
    AppHandler fHandler;
};

inline PropertySpecifier Specifier(const char* property, int32 form = kSpecifierDirect,
    const char* name = nullptr, int32 index = 0)
{
    PropertySpecifier specifier{};
    // The zeroed last byte is never written, so a longer name is cut and stays terminated.
    std::strncpy(specifier.property, property, sizeof specifier.property - 1);
    specifier.form = form;
    // A name wins over an index: callers that select by index pass nullptr here.
    if (name != nullptr)
        std::strncpy(specifier.value.name, name, sizeof specifier.value.name - 1);
    else
        specifier.value.index = index;
    return specifier;
}

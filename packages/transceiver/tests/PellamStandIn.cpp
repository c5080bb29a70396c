// A stand-in for Pellam in the transceiver's tests: runs under Pellam's
// signature and writes the name of every record a 'PDis' names, one a line,
// into the file given as its argument.

#include <cstdio>

#include "Entry.h"
#include "YApplication.h"
#include "YMessage.h"

namespace {

class StandIn : public YApplication {
public:
    explicit StandIn(const char* log)
        : YApplication("application/x-gvar-Pellam")
        , fLog(log)
    {
    }
    void MessageReceived(YMessage* message) override
    {
        if (message->what != 'PDis') {
            YApplication::MessageReceived(message);
            return;
        }
        entry_ref ref;
        if (message->FindRef("refs", &ref) != Y_OK)
            return;
        if (FILE* f = fopen(fLog, "a")) {
            fprintf(f, "%s\n", ref.name ? ref.name : "");
            fclose(f);
        }
    }

private:
    const char* fLog;
};

}   // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    StandIn app(argv[1]);
    app.Run();
    return 0;
}

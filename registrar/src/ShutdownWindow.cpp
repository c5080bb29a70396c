#include "Shutdown.h"

namespace registrar {

bool start_shutdown_window(Roster*, bool)
{
    return false;
}

}   // namespace registrar

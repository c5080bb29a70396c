// Leasewell: the DHCP client daemon (see Leasewell.h).

#include "Leasewell.h"

int main()
{
    DHCPApp* app = new DHCPApp;
    app->Run();
    delete app;
    return 0;
}

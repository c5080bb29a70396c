// DHCP: chooses the interfaces that take their addresses by DHCP and shows
// their leases, through the Leasewell daemon.

#include "DHCPWindow.h"

#include "YApplication.h"

int main()
{
    YApplication* application = new YApplication("application/x-vnd.Pinefall-DHCP");
    new DHCPWindow;
    application->Run();
    delete application;
    return 0;
}

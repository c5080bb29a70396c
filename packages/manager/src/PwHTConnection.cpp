/*
 * Sets up a store connection: both constructors end in Configure, which turns a settings message
 * into user agent, proxy and server URL.
 */
#include "manager/HTConnection.h"

#include "YMessage.h"
#include "installer/Settings.h"
#include "manager/StoreSettings.h"

PwHTConnection::PwHTConnection()
{
    const YMessage* settings = StoreSettings();
    // Declared outside the if because settings may point at it until Configure returns.
    YMessage defaults;
    if (!settings) {
        defaults.AddString("comm/servername", installer::kDefaultStoreServer);
        settings = &defaults;
    }
    Configure(*settings);
}

PwHTConnection::PwHTConnection(const YMessage& settings)
{
    Configure(settings);
}

void PwHTConnection::Configure(const YMessage& settings)
{
    SetUserAgent("Mozilla/2.0 (compatible; Pellam 1.5; Verdan Intel)");
    const char* proxy = nullptr;
    // An empty proxy string counts as none.
    if (settings.FindString("comm/proxy", &proxy) == Y_OK && proxy && *proxy) {
        int32 port = 0;
        settings.FindInt32("comm/proxyport", &port);
        SetProxy(proxy, port);
    }
    const char* server = nullptr;
    if (settings.FindString("comm/servername", &server) == Y_OK && server)
        SetURL(server);
}

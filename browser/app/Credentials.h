#pragma once
// The credentials of the run (never written to disk): HTTP Basic secrets
// by host and realm, FTP logins by host. Several fetch threads use the list;
// it has a lock of its own. A missing credential is asked for through the
// prompt the browser's windows install (the password window); without one
// (lbrender) the prompt answers "cancelled".

#include <string>

#include "base/CString.h"

#include <functional>

// Asks the user for the credentials of `key` (the realm of an HTTP server,
// or an FTP host) on the calling fetch thread, which waits. For HTTP,
// *secret gets the Base64 of "user:password"; for FTP, *user and *secret
// the login. False when the user cancelled.
using PasswordPrompt = std::function<bool(const std::string& key, bool ftp, std::string* user, std::string* secret)>;
void SetPasswordPrompt(PasswordPrompt prompt);

// Tells the user that the server refused the credentials sent for the realm;
// the calling fetch thread waits until the notice is dismissed. The
// browser's windows install it (an alert); without one nothing is shown.
using RefusalNotice = std::function<void(const std::string& realm)>;
void SetRefusalNotice(RefusalNotice notice);
void TellCredentialsRefused(const std::string& realm);

void Base64Encode(const void* bytes, int32_t count, CString& out);

// The Base64 credentials of the realm on that host, or false.
bool GetAuthorization(const char* host, const char* realm, CString& secret);
void ForgetAuthorization(const char* host, const char* realm);
// Remembers "user:password" for the realm (what the password window does
// once the user answered; tests seed the list with it).
void RememberAuthorization(const char* host, const char* realm, const char* user, const char* password);
bool GetFTPLogin(const char* host, CString& user, CString& password, bool prompt);
void RememberFTPLogin(const char* host, const char* user, const char* password);
void ForgetFTPLogin(const char* host);
void ForgetAllCredentials();

// The anonymous FTP password: a neutral dummy, no address of anybody's.
extern const char kAnonymousPassword[];

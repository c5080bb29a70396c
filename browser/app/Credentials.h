#pragma once
// The credentials of the run (never written to disk): HTTP Basic secrets
// by host and realm, FTP logins by host. Several fetch threads use the list;
// it has a lock of its own. Until the password window exists a prompt
// answers "cancelled".

#include <string>

#include "base/CString.h"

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

#pragma once
// The cookies servers set, sent back on later requests, and the "Cookies"
// file in the cache folder that keeps persistent ones between runs. Every
// fetch thread uses the list; it has a lock of its own.

#include <string>

#include "base/CString.h"

class URLParser;

void SetCookie(URLParser& url, const char* value);
// Appends one "Cookie: " line per cookie that the URL's request carries.
void AddCookieHeaders(URLParser& url, std::string& request);
void ReadCookies();
void WriteCookies();
void ForgetAllCookies();
int32_t CountCookies();

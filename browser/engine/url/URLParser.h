#pragma once
// Splits a URL into its parts, completes a relative URL from a base and
// writes the result back as text, after RFC 1738 and RFC 1808 with the
// browser's own simplifications.

#include <cstdint>

#include "base/CString.h"

enum URLScheme : int32_t {
    kNoScheme = 0,
    kOtherScheme = 1,
    kLumbraScheme = 2,
    kFileScheme = 3,
    kFTPScheme = 4,
    kHTTPScheme = 5,
    kNNTPScheme = 6,
    kMailtoScheme = 7,
    kTelnetScheme = 8,
    kGopherScheme = 9,
};

class URLParser {
public:
    URLParser();

    void Reset();
    void SetURL(const char* text);
    void Resolve(CString& out, URLParser& base);
    void WriteURL(CString& out, bool full);

    // ftp for a net location beginning "ftp.", else http, when no scheme was given.
    int32_t Scheme() const;
    const char* SchemeText() const { return fSchemeText.mStr; }
    const char* NetLocation() const { return fNetLocation.mStr; }
    const char* Path() const { return fPath.mStr; }
    const char* Params() const { return fParams.mStr; }
    const char* Query() const { return fQuery.mStr; }
    const char* Fragment() const { return fFragment.mStr; }
    const char* HostName() const { return fHost.mStr; }
    int32_t Port() const { return fPort; }
    const char* User() const { return fUser.mStr; }
    const char* Password() const { return fPassword.mStr; }
    const char* BaseDirectory();

private:
    void ParseNetLocation();
    void MergePath(const char* baseDirectory);

    int32_t fScheme;
    CString fSchemeText;
    CString fNetLocation;
    CString fPath;
    CString fParams;
    CString fQuery;
    CString fFragment;
    CString fBaseDirectory;
    bool fBaseDirectoryValid;
    CString fHost;
    int32_t fPort;
    CString fUser;
    CString fPassword;
};

int32_t ParseScheme(const char* text, CString& schemeText);
// Completes a URL typed by the user; false for an empty text.
bool ValidateURL(CString& url);

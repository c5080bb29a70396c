#include "Credentials.h"

#include <cstring>
#include <list>
#include <mutex>

#include "base/Debug.h"

const char kAnonymousPassword[] = "guest@";

namespace {

struct BasicAuth {
    bool ftp;
    std::string user;
    std::string secret;
    std::string key;
};

std::mutex sLock;
std::list<BasicAuth>& List()
{
    static std::list<BasicAuth>* list = new std::list<BasicAuth>;
    return *list;
}

std::string HTTPKey(const char* host, const char* realm)
{
    return std::string(host ? host : "") + "\n" + (realm ? realm : "");
}

} // namespace

void Base64Encode(const void* bytes, int32_t count, CString& out)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    std::string text;
    for (int32_t i = 0; i < count; i += 3) {
        uint32_t group = uint32_t(p[i]) << 16;
        if (i + 1 < count)
            group |= uint32_t(p[i + 1]) << 8;
        if (i + 2 < count)
            group |= p[i + 2];
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += i + 1 < count ? kAlphabet[(group >> 6) & 63] : '=';
        text += i + 2 < count ? kAlphabet[group & 63] : '=';
    }
    out = text.c_str();
}

namespace {

// One prompt at a time; a fetch that waited for another's prompt finds its
// answer in the list and is not asked again.
std::mutex sPromptLock;
PasswordPrompt sPrompt; // guarded by sPromptLock

bool FindHTTP(const std::string& key, CString& secret)
{
    std::lock_guard<std::mutex> lock(sLock);
    for (const BasicAuth& a : List()) {
        if (!a.ftp && a.key == key) {
            secret = a.secret.c_str();
            return true;
        }
    }
    return false;
}

bool FindFTP(const char* host, CString& user, CString& password)
{
    std::lock_guard<std::mutex> lock(sLock);
    for (const BasicAuth& a : List()) {
        if (a.ftp && a.key == (host ? host : "")) {
            user = a.user.c_str();
            password = a.secret.c_str();
            return true;
        }
    }
    return false;
}

} // namespace

void SetPasswordPrompt(PasswordPrompt prompt)
{
    std::lock_guard<std::mutex> lock(sPromptLock);
    sPrompt = std::move(prompt);
}

namespace {
std::mutex sNoticeLock;
RefusalNotice sNotice;
} // namespace

void SetRefusalNotice(RefusalNotice notice)
{
    std::lock_guard<std::mutex> lock(sNoticeLock);
    sNotice = std::move(notice);
}

void TellCredentialsRefused(const std::string& realm)
{
    RefusalNotice notice;
    {
        std::lock_guard<std::mutex> lock(sNoticeLock);
        notice = sNotice;
    }
    if (notice)
        notice(realm);
}

bool GetAuthorization(const char* host, const char* realm, CString& secret)
{
    std::string key = HTTPKey(host, realm);
    if (FindHTTP(key, secret))
        return true;
    std::lock_guard<std::mutex> prompting(sPromptLock);
    if (FindHTTP(key, secret))
        return true;
    std::string user, answer;
    if (!sPrompt || !sPrompt(realm ? realm : "", false, &user, &answer) || answer.empty()) {
        DebugTrace("Password prompt for '%s': cancelled", realm ? realm : "");
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(sLock);
        List().push_back(BasicAuth{false, "", answer, key});
    }
    secret = answer.c_str();
    return true;
}

void RememberAuthorization(const char* host, const char* realm, const char* user, const char* password)
{
    std::string plain = std::string(user ? user : "") + ":" + (password ? password : "");
    CString secret;
    Base64Encode(plain.data(), int32_t(plain.size()), secret);
    std::lock_guard<std::mutex> lock(sLock);
    List().push_back(BasicAuth{false, "", secret.mStr ? secret.mStr : "", HTTPKey(host, realm)});
}

void ForgetAuthorization(const char* host, const char* realm)
{
    std::lock_guard<std::mutex> lock(sLock);
    std::string key = HTTPKey(host, realm);
    for (auto it = List().begin(); it != List().end(); ++it) {
        if (!it->ftp && it->key == key) {
            List().erase(it);
            return;
        }
    }
}

bool GetFTPLogin(const char* host, CString& user, CString& password, bool prompt)
{
    if (FindFTP(host, user, password))
        return true;
    if (prompt) {
        std::lock_guard<std::mutex> prompting(sPromptLock);
        if (FindFTP(host, user, password))
            return true;
        std::string name, secret;
        if (!sPrompt || !sPrompt(host ? host : "", true, &name, &secret) || secret.empty()) {
            DebugTrace("FTP login prompt for '%s': cancelled", host ? host : "");
            return false;
        }
        RememberFTPLogin(host, name.c_str(), secret.c_str());
        user = name.c_str();
        password = secret.c_str();
        return true;
    }
    user = "anonymous";
    password = kAnonymousPassword;
    return false;
}

void RememberFTPLogin(const char* host, const char* user, const char* password)
{
    std::lock_guard<std::mutex> lock(sLock);
    List().push_back(BasicAuth{true, user ? user : "", password ? password : "", host ? host : ""});
}

void ForgetFTPLogin(const char* host)
{
    std::lock_guard<std::mutex> lock(sLock);
    for (auto it = List().begin(); it != List().end(); ++it) {
        if (it->ftp && it->key == (host ? host : "")) {
            List().erase(it);
            return;
        }
    }
}

void ForgetAllCredentials()
{
    std::lock_guard<std::mutex> lock(sLock);
    List().clear();
}

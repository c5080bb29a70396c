#pragma once
// PTServer: Porterly's HTTP/1.0 server. It owns the listening socket on
// port 80 and the "www listener" thread; each accepted connection is served
// by one request on a pooled "www connection" worker of the socket library
// and closed after the answer. At most kMaxInService requests are served at
// once; a connection whose head has not all come holds no place among them
// (the head time-out shortens while many are coming). At most
// kMaxConnections are open; further ones wait in the listen backlog.

#include "ground/Kernel.h"

#include <atomic>
#include <cstdint>
#include <string>

class GetHits {
public:
    virtual ~GetHits() = default;
    virtual void SetHits(int32 count) = 0;
};

class PTServer {
public:
    static constexpr int32 kMaxInService = 256;
    static constexpr int32 kMaxConnections = 768;

    PTServer();
    ~PTServer();
    PTServer(const PTServer&) = delete;
    PTServer& operator=(const PTServer&) = delete;

    bool Start(int32 backlog);
    void Stop();
    bool IsRunning() const { return fSocket >= 0; }
    void SetWebFolder(const char* folder);
    // A copy of the folder text; false when there is none.
    bool WebFolder(std::string* folder);
    void ClearHits();
    int32 Hits() const { return fHits; }
    void SetHitListener(GetHits* listener) { fListener = listener; }

    // The handler of one connection: 1 when it answered a method, else 0.
    // With `slots`, the answer waits for a place in service once the head
    // has come.
    static int32 HandleConnection(int socket, const std::string& folder, const char* client, sem_id slots = -1);
    // The time the whole request head must arrive in (60 s; tests shorten
    // it); 10 s at most while more than a quarter of kMaxInService heads are
    // coming.
    static void SetHeadTimeout(bigtime_t timeout);

private:
    static int32 Answer(int socket, const std::string& head, const std::string& folder, const char* client);
    static status_t ListenerEntry(void* server);
    void Listen();
    bool LockFolder();
    void UnlockFolder();

    std::atomic<int> fSocket {-1};
    std::atomic<int32> fHits {0};
    GetHits* fListener = nullptr;
    bool fHaveFolder = true;
    std::string fFolder = ".";
    sem_id fFolderSem;
    std::atomic<int32> fFolderCount {0};
    sem_id fSlots = -1;      // free places for requests in service
    sem_id fConnections = -1;   // free places for open connections
    sem_id fListenerGone = -1;
    thread_id fListener_ = -1;
    std::atomic<bool> fStopping {false};
};


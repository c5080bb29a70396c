// The server's checked receive of a request on any slot contents: a
// mailbox filled with the input, then ServerReceive and the data calls.

#include "sockit/Transacter.h"

#include <testing/BenchRoot.h>

#include <cstdlib>
#include <cstring>

namespace {
_FastIPC gRequests, gReplies;
_Transacter* gServer = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A root of this run's own, removed once the run has ended.
    char root[] = "/tmp/verdan-fuzz-XXXXXX";
    if (mkdtemp(root)) {
        setenv("VERDAN_ROOT", root, 1);
        verdan_test::remove_root_after_exit(root);
    }
    setenv("VERDAN_KERNEL_SERVICE", VERDAN_BINARY_DIR "/bin/verdan_kernel", 1);
    if (gRequests.Create("fuzzreq") != Y_OK || gReplies.Create("fuzzrep") != Y_OK)
        abort();
    gServer = new _Transacter(gRequests, gReplies);
    gServer->SetPeerTeam(current_team());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The slot word stays the protocol's; everything after it is the input.
    char* base = (char*)gRequests.Header();
    size_t n = size < kMailboxSize - 4 ? size : kMailboxSize - 4;
    memset(base + 4, 0, kMailboxSize - 4);
    memcpy(base + 4, data, n);
    if (gRequests.WriteLock() != Y_OK)
        return 0;
    gRequests.WriteUnlock();
    int32 code;
    char block[64];
    size_t blockLength;
    static char inlineData[kMailboxRoom];
    _ServerData d;
    if (gServer->ServerReceive(&code, block, sizeof block, &blockLength, inlineData, &d) == Y_OK) {
        char scratch[256];
        d.Read(0, scratch, sizeof scratch);
        if (d.local == inlineData)
            d.Write(0, scratch, d.length < sizeof scratch ? d.length : sizeof scratch);
        _Transacter::_unref_memory(d.map);
    }
    return 0;
}

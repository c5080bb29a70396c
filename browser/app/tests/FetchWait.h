#pragma once
// What the fetch tests share: waiting for a resource's fetch to finish and
// reading the body it holds.

#include <testing/TestRoot.h>

#include <string>

#include "resource/UResource.h"

// Waits until the fetch has finished (status 6, 10 or 11).
inline StoreStatus Wait(UResource* resource)
{
    StoreStatus status = kStoreIdle;
    verdan_test::wait_until(
        [&] {
            resource->Lock();
            status = resource->GetStatus();
            resource->Unlock();
            return status == kStoreComplete || status == kStoreFailed || status == kStoreUnusable;
        },
        30000000);
    return status;
}

inline std::string Body(UResource* resource)
{
    int32_t length = resource->GetImp()->GetLength();
    const void* data = resource->GetData(0, length);
    std::string text(data ? static_cast<const char*>(data) : "", data ? size_t(length) : 0);
    if (data)
        resource->ReleaseData(data, length);
    return text;
}

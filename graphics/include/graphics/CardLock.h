#pragma once
// The lock a graphics driver holds around its card's registers: a count
// taken atomically, and a semaphore only when another thread holds it, so
// an uncontended hook pays no system call.

#include "ground/Kernel.h"

namespace graphics_card {

struct CardLock {
    int32 count = 0;
    sem_id sem = -1;

    // Makes the semaphore unless there is one.
    void Create(const char* name)
    {
        if (sem == -1) {
            count = 0;
            sem = create_sem(0, name);
        }
    }
    // Deletes it; an instance opened again makes it anew.
    void Delete()
    {
        if (sem >= 0)
            delete_sem(sem);
        sem = -1;
    }
    void Lock()
    {
        if (atomic_add(&count, 1) >= 1)
            acquire_sem(sem);
    }
    void Unlock()
    {
        if (atomic_add(&count, -1) > 1)
            release_sem(sem);
    }
};

}   // namespace graphics_card

/*
 * Runs one simulation on plain memory in place of a screen and collects what it leaves behind.
 * life_simulate posts the buffer through a node, as a display would, then blocks on a semaphore
 * while the status hook gathers texts. The cells are read afterwards from the grid, which all runs
 * in the process share.
 */
#include "LifeRun.h"

#include "LifeGrid.h"
#include "RNode.h"
#include "Simulation.h"

#include "YMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <sys/mman.h>

namespace {

// The ids one run may take: its two nodes, the result node, 8 worker links
// and up to 8 workers.
constexpr int32 kNodesPerRun = 19;

}   // namespace

LifeCells life_grid_cells(int copy)
{
    LifeCells cells;
    for (int y = 0; y < kLifeRows; y++) {
        for (int x = 0; x < kLifeColumns; x++) {
            if (life_cell(copy, x, y))
                cells.insert({x, y});
        }
    }
    return cells;
}

LifeOutcome life_simulate(const LifeCells& start, const char* scenario, uint32 threads, uint32 generations,
    bool stopAtOnce)
{
    LifeOutcome out;
    {
        // The probe uses up an id itself, so its number shows how far the table is filled: with
        // 100 ids, 80 still passes and 81 fails.
        RNode probe;
        if (probe.Id() == 0 || probe.Id() + kNodesPerRun >= RNODE_TABLE_SIZE) {
            ADD_FAILURE() << "this test program has used up its node table (id " << probe.Id()
                          << "); move tests into another program";
            return out;
        }
    }
    const int32 bytesPerRow = 1024;
    // The address travels in an int32 message field, so the mapping must lie in the low 32-bit
    // range.
    uint8* screen = static_cast<uint8*>(mmap(nullptr, 1024 * 768, PROT_READ | PROT_WRITE,
        MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0));
    EXPECT_NE(screen, MAP_FAILED);
    // The fill is neither 0 nor 63, so a grid pixel that was never drawn cannot pass for a cell.
    memset(screen, 0x55, 1024 * 768);
    sem_id stop = create_sem(0, "life");
    RNode node, display;
    S::M* m = new S::M(node, stop, threads, scenario);
    for (auto [x, y] : start)
        m->SetCell(x, y);
    std::mutex lock;
    // With no generation limit, the stop posted here on stability is what ends the run.
    m->SetStatusHook([&](const char* text) {
        std::lock_guard guard(lock);
        out.texts.push_back(text);
        if (strncmp(text, "Stability", 9) == 0)
            display.PostMessage(kLifeStop);
    });
    if (generations > 0)
        m->StopAfter(generations);
    display.Connect(node);
    YMessage* buff = new YMessage(kLifeBuffer);
    buff->AddInt32("buff", int32(uint32(uintptr_t(screen))));
    buff->AddInt32("bperr", bytesPerRow);
    display.PostMessage(buff);
    if (stopAtOnce)
        display.PostMessage(kLifeStop);
    EXPECT_EQ(acquire_sem_etc(stop, 1, Y_RELATIVE_TIMEOUT, 120000000), Y_OK);
    out.generation = m->Generation();
    // Generation n lies in copy n % 2, so 16 is read from copy 0; the other copy belongs to the
    // generation before.
    out.cells = life_grid_cells(int(out.generation % 2));
    out.screen.assign(screen, screen + 1024 * 768);
    display.Close();
    munmap(screen, 1024 * 768);
    return out;
}

LifeCells life_shifted(const LifeCells& cells, int dx, int dy)
{
    LifeCells out;
    // The remainder of a negative number is negative in C++, hence the second one: x 0 moved by -2
    // gives -2, then 1022 on 1024 columns.
    for (auto [x, y] : cells)
        out.insert({((x + dx) % kLifeColumns + kLifeColumns) % kLifeColumns,
            ((y + dy) % kLifeRows + kLifeRows) % kLifeRows});
    return out;
}

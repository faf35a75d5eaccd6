#pragma once
// What the system says about the running program itself.

#include <cstdint>

// The process's number, distinct from that of every other running program.
[[nodiscard]] int64_t ProcessNumber();

// The mode a file created now gets: 0666 less the process's mask, read
// without changing it (setting it would change it for every thread for a
// moment). 0644 when it cannot be read.
[[nodiscard]] unsigned ReadNewFileMode();

// Gives the calling thread a smaller share of a busy processor than the
// program's other threads, the window's above all: for threads that move
// bulk data. Nothing where the system does not allow it.
void LowerThisThreadPriority();

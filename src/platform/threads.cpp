/*
 * Keeps one flag per thread, false until that thread marks itself; nothing resets it.
 */
#include "platform/threads.h"

namespace platform {

namespace {
thread_local bool workerThread = false;
}  // namespace

bool onWorkerThread() { return workerThread; }

void markWorkerThread() { workerThread = true; }

}  // namespace platform

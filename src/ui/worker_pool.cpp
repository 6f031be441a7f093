#include "ui/worker_pool.h"

namespace quorvel {

WorkerPool::WorkerPool() {
    // Long exchanges (a slow catalogue) sit beside short ones; keep room for both.
    pool_.setMaxThreadCount(16);
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::start(std::function<void()> task) {
    if (stop_.load()) return;
    pool_.start(std::move(task));
}

void WorkerPool::stop() {
    stop_.store(true);
    pool_.waitForDone();
}

}  // namespace quorvel

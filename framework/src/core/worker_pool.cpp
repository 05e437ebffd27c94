#include "worker_pool.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "contained.hpp"

namespace fw::detail {

struct WorkerPool::Shared {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> queue;
  std::size_t workers = 0;
  std::size_t idle = 0;
  bool stopping = false;
};

namespace {

void work(const std::shared_ptr<WorkerPool::Shared>& shared) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    ++shared->idle;
    shared->wake.wait(lock, [&] { return shared->stopping || !shared->queue.empty(); });
    --shared->idle;
    if (shared->queue.empty()) {
      --shared->workers;
      return;
    }
    std::function<void()> task = std::move(shared->queue.front());
    shared->queue.pop_front();
    lock.unlock();
    run_contained(task);
    task = nullptr;  // what the task captured goes before the worker waits again
    lock.lock();
  }
}

}  // namespace

WorkerPool::WorkerPool() : shared_(std::make_shared<Shared>()) {}

WorkerPool::~WorkerPool() {
  std::lock_guard lock(shared_->mutex);
  shared_->stopping = true;
  shared_->wake.notify_all();
}

void WorkerPool::spawn(std::function<void()> task) {
  std::lock_guard lock(shared_->mutex);
  shared_->queue.push_back(std::move(task));
  if (shared_->idle < shared_->queue.size() && shared_->workers < max_workers) {
    ++shared_->workers;
    // A thread that cannot be started is an internal fault: the exception ends the process.
    std::thread(work, shared_).detach();
  }
  shared_->wake.notify_one();
}

}  // namespace fw::detail

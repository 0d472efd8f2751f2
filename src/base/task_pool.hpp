// A small pool of worker threads that runs posted tasks in the order they were posted (per worker
// pick-up). Bridge commands run here, never on the main thread.
//
// Thread-safe: post() from any thread. The destructor finishes the tasks already queued, then joins.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace larkmoor {

class TaskPool {
 public:
  explicit TaskPool(std::size_t workers);
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  ~TaskPool();

  void post(std::function<void()> task);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::jthread> workers_;
};

}  // namespace larkmoor

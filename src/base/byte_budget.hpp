// A count of bytes that work in flight may hold together, against a cap, shared between threads: each piece
// of work takes what it is about to hold through a reservation and gives it back when it is done.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace larkmoor {

struct ByteBudget {
  explicit ByteBudget(std::size_t limit) : cap(limit) {}
  std::atomic<std::size_t> held = 0;
  const std::size_t cap;
};

// What one piece of work holds of a budget; all of it goes back when the reservation ends.
class ByteReservation {
 public:
  explicit ByteReservation(std::shared_ptr<ByteBudget> budget) : budget_(std::move(budget)) {}
  ByteReservation(const ByteReservation&) = delete;
  ByteReservation& operator=(const ByteReservation&) = delete;
  ~ByteReservation() { release_all(); }

  // Takes `bytes` more, unless that would pass the cap; false leaves the budget as it was.
  [[nodiscard]] bool take(std::size_t bytes);
  // Gives back up to `bytes` of what this reservation holds.
  void give_back(std::size_t bytes);
  void release_all();
  [[nodiscard]] std::size_t held() const { return mine_.load(); }
  [[nodiscard]] bool budget_spent() const { return budget_->held.load() >= budget_->cap; }

 private:
  std::shared_ptr<ByteBudget> budget_;
  std::atomic<std::size_t> mine_ = 0;
};

}  // namespace larkmoor

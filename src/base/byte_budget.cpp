/*
 * Compare-exchange loops reload the count on failure, so the limit is applied again before each
 * retry.
 */
#include "base/byte_budget.hpp"

#include <algorithm>

namespace larkmoor {

bool ByteReservation::take(std::size_t bytes) {
  std::size_t held = budget_->held.load();
  do {
    // Subtracting avoids overflow in held + bytes: cap 100, held 90 refuses 11.
    if (bytes > budget_->cap - std::min(held, budget_->cap)) {
      return false;
    }
  } while (!budget_->held.compare_exchange_weak(held, held + bytes));
  mine_ += bytes;
  return true;
}

void ByteReservation::give_back(std::size_t bytes) {
  std::size_t mine = mine_.load();
  do {
    bytes = std::min(bytes, mine);
  } while (!mine_.compare_exchange_weak(mine, mine - bytes));
  budget_->held -= bytes;
}

void ByteReservation::release_all() {
  // The exchange leaves zero, so a repeated call subtracts nothing.
  budget_->held -= mine_.exchange(0);
}

}  // namespace larkmoor

#include "base/byte_budget.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace larkmoor {
namespace {

// One step on two reservations of a budget of 100 bytes, and what both hold after it.
struct Step {
  std::string what;
  int reservation;  // 0 or 1
  enum { kTake, kGiveBack, kRelease } action;
  std::size_t bytes;
  bool taken;  // for kTake
  std::size_t first_holds;
  std::size_t second_holds;
};

TEST(ByteBudget, ReservationsShareOneCapAsTheTableSays) {
  const std::vector<Step> steps = {
      {"a first take within the cap", 0, Step::kTake, 60, true, 60, 0},
      {"a second that would pass the cap is refused and takes nothing", 1, Step::kTake, 41, false, 60, 0},
      {"exactly up to the cap", 1, Step::kTake, 40, true, 60, 40},
      {"nothing more once the cap is reached", 0, Step::kTake, 1, false, 60, 40},
      {"a partial give-back makes that much room", 0, Step::kGiveBack, 10, true, 50, 40},
      {"which another may take", 1, Step::kTake, 10, true, 50, 50},
      {"a give-back beyond what one holds returns only what it holds", 1, Step::kGiveBack, 80, true, 50, 0},
      {"a take larger than the cap never succeeds", 1, Step::kTake, 101, false, 50, 0},
      {"release returns all of one", 0, Step::kRelease, 0, true, 0, 0},
      {"and the whole cap is free again", 1, Step::kTake, 100, true, 0, 100},
  };
  auto budget = std::make_shared<ByteBudget>(100);
  ByteReservation reservations[] = {ByteReservation(budget), ByteReservation(budget)};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ByteReservation& reservation = reservations[step.reservation];
    switch (step.action) {
      case Step::kTake:
        EXPECT_EQ(reservation.take(step.bytes), step.taken);
        break;
      case Step::kGiveBack:
        reservation.give_back(step.bytes);
        break;
      case Step::kRelease:
        reservation.release_all();
        break;
    }
    EXPECT_EQ(reservations[0].held(), step.first_holds);
    EXPECT_EQ(reservations[1].held(), step.second_holds);
    EXPECT_EQ(budget->held.load(), step.first_holds + step.second_holds);
    EXPECT_EQ(reservation.budget_spent(), budget->held.load() == 100);
  }
}

TEST(ByteBudget, AnEndedReservationGivesEverythingBack) {
  auto budget = std::make_shared<ByteBudget>(100);
  {
    ByteReservation reservation(budget);
    ASSERT_TRUE(reservation.take(70));
  }
  EXPECT_EQ(budget->held.load(), 0u);
}

// Many threads taking and giving back at once never hold more than the cap together, and end at zero.
TEST(ByteBudget, ConcurrentTakesNeverPassTheCap) {
  auto budget = std::make_shared<ByteBudget>(1000);
  std::atomic<std::size_t> highest = 0;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 2000; ++i) {
          ByteReservation reservation(budget);
          if (reservation.take(300)) {
            std::size_t seen = budget->held.load();
            std::size_t high = highest.load();
            while (seen > high && !highest.compare_exchange_weak(high, seen)) {
            }
          }
        }
      });
    }
  }
  EXPECT_LE(highest.load(), 1000u);
  EXPECT_GE(highest.load(), 300u);
  EXPECT_EQ(budget->held.load(), 0u);
}

}  // namespace
}  // namespace larkmoor

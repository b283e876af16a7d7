// The sorted orders of clusters' rows that the viewer keeps: a sort of a
// million rows costs far more than a page of them, so each order is made
// once, by the first request that needs it (others that need it meanwhile
// wait for that one), and the few asked for last are kept. Safe from any
// number of threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

// How many orders are kept; each is 4 bytes a row of its cluster.
inline constexpr std::size_t kKeptOrders = 4;

struct TRowOrderKey {
  std::size_t Cluster = 0;
  int Column = 0;
  bool Down = false;
  bool operator==(const TRowOrderKey&) const = default;
};

class TRowOrders {
 public:
  using TRows = std::vector<std::uint32_t>;  // the rows' numbers in order

  // The order of key, made by make when it is not kept; null when make
  // fails (a file that cannot be read), and then nothing is kept.
  std::shared_ptr<const TRows> Get(const TRowOrderKey& key, const std::function<bool(TRows& rows)>& make);

 private:
  struct TSlot {
    TRowOrderKey Key;
    std::mutex Making;  // held while the order is made
    std::shared_ptr<const TRows> Rows;
  };
  std::mutex Mutex;                         // over Slots
  std::list<std::shared_ptr<TSlot>> Slots;  // the one asked for last first
};

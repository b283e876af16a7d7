/*
 * Finds or adds the key's slot under the list's lock, then fills it under the slot's own lock, so
 * that a long sort holds up only requests for the same key.
 */
#include "row_orders.h"

#include <utility>

std::shared_ptr<const TRowOrders::TRows> TRowOrders::Get(const TRowOrderKey& key,
                                                         const std::function<bool(TRows& rows)>& make) {
  std::shared_ptr<TSlot> slot;
  {
    const std::lock_guard<std::mutex> lock(Mutex);
    for (auto at = Slots.begin(); at != Slots.end(); ++at) {
      if ((*at)->Key == key) {
        slot = *at;
        Slots.splice(Slots.begin(), Slots, at);
        break;
      }
    }
    if (slot == nullptr) {
      slot = std::make_shared<TSlot>();
      slot->Key = key;
      Slots.push_front(slot);
      // One dropped while it is made is finished for those that wait on it.
      if (Slots.size() > kKeptOrders) Slots.pop_back();
    }
  }
  const std::lock_guard<std::mutex> making(slot->Making);
  // Null for the first caller and also after a failed make, so the next caller on this slot tries
  // again.
  if (slot->Rows == nullptr) {
    TRows rows;
    if (!make(rows)) return nullptr;
    slot->Rows = std::make_shared<const TRows>(std::move(rows));
  }
  return slot->Rows;
}

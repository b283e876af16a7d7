/*
 * Mints random capabilities and checks them against a table in memory. The clock and the random
 * source are passed in, and the default constructor gives the system's. Minting also clears out
 * what has expired, while checking changes nothing; both take the lock before they touch the
 * table.
 */
#include "capabilities.h"

#include "http_rules.h"
#include "platform.h"

#include <algorithm>

namespace {

// Bits of a capability: 128, as the token's.
constexpr std::size_t kCapabilityBytes = 16;

bool SystemRandom(unsigned char* bytes, std::size_t count) {
  return OsRandomBytes(bytes, count) == 0;
}

}  // namespace

TCapabilities::TCapabilities() : TCapabilities(std::chrono::steady_clock::now, SystemRandom) {}

TCapabilities::TCapabilities(TClock now, TRandom random) : Now(std::move(now)), Random(std::move(random)) {}

std::optional<std::string> TCapabilities::Mint(std::string_view path) {
  unsigned char bytes[kCapabilityBytes];
  if (!Random(bytes, sizeof bytes)) return std::nullopt;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string capability;
  for (const unsigned char byte : bytes) {
    // High half first: the byte 0x3f becomes "3f", so 16 bytes give 32 digits.
    capability += kDigits[byte >> 4];
    capability += kDigits[byte & 0xF];
  }
  const auto now = Now();
  const std::lock_guard<std::mutex> held(Lock);
  // The expired go first, so a live one is forgotten only when live ones fill the table. New ones
  // join at the end, which keeps the oldest in front.
  std::erase_if(Held, [&](const THeld& h) { return h.Until <= now; });
  if (Held.size() >= kMaxCapabilities) Held.erase(Held.begin());
  Held.push_back({capability, std::string(path), now + std::chrono::seconds(kCapabilitySeconds)});
  return capability;
}

bool TCapabilities::Grants(std::string_view capability, std::string_view path) const {
  const auto now = Now();
  const std::lock_guard<std::mutex> held(Lock);
  // Every one held is compared, so that the time tells nothing of which.
  bool granted = false;
  for (const THeld& h : Held) {
    // Computed on a line of its own: behind the || below it would be skipped once one is granted.
    const bool same = SameSecret(capability, h.Capability);
    granted = granted || (same && h.Path == path && now < h.Until);
  }
  return granted;
}

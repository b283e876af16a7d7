// The short-lived capabilities that let the page's media and download URLs
// (an <audio> src, a Save link) fetch bytes without the Authorization
// header, which such URLs cannot carry. The page asks for one with its key;
// each is random, names one byte route, and is refused on any other and
// after kCapabilitySeconds. Held in memory only; safe from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How long a capability is taken, from its minting.
inline constexpr unsigned kCapabilitySeconds = 15 * 60;
// The most that are held at once; minting one more forgets the oldest.
inline constexpr std::size_t kMaxCapabilities = 4096;

class TCapabilities {
 public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;
  // now gives the time (a test's own clock); random fills bytes from a
  // secure source, false when it cannot.
  using TRandom = std::function<bool(unsigned char* bytes, std::size_t count)>;

  TCapabilities();
  TCapabilities(TClock now, TRandom random);

  // A new capability for the route of path (a path as RoutePath writes it);
  // none when no random bytes could be had.
  std::optional<std::string> Mint(std::string_view path);
  // Whether capability was minted for path and has not expired; compared in
  // a time that does not depend on how much of it matches.
  bool Grants(std::string_view capability, std::string_view path) const;

 private:
  struct THeld {
    std::string Capability;
    std::string Path;
    std::chrono::steady_clock::time_point Until;
  };

  TClock Now;
  TRandom Random;
  mutable std::mutex Lock;
  std::vector<THeld> Held;  // oldest first
};

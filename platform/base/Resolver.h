#pragma once
// The system's resolver: the reverse and forward lookups that every program on the machine
// makes, through the configuration the system gives them (getnameinfo and getaddrinfo). No
// server address, setting or cache of our own.

#include <memory>
#include <string>
#include <vector>

#include "IpAddress.h"

namespace vemblow {

/// How a lookup ended.
enum class TLookupStatus : unsigned char {
  kAnswered,  ///< the resolver answered with what was asked for
  kNoName,    ///< the resolver answered that there is no such name, or no such record
  /// no answer for now: the servers did not answer in time, or failed for the time being
  /// (EAI_AGAIN, which Windows Sockets spell WSATRY_AGAIN); asking again later may get one
  kNoAnswer,
  /// the lookup failed otherwise: the server refused it for good (EAI_FAIL), or the resolver
  /// could not ask (out of memory, a system error)
  kFailed,
};

struct TReverseAnswer {
  TLookupStatus status = TLookupStatus::kNoAnswer;
  std::string host;  ///< the name the address has, when kAnswered
};

struct TForwardAnswer {
  TLookupStatus status = TLookupStatus::kNoAnswer;
  std::vector<TIpAddress> addresses;  ///< the name's IPv4 and IPv6 addresses, when kAnswered
};

/// Lookups by name and by address. Each call blocks until the resolver has answered or given
/// up, and may be made from several threads at once.
class TResolver {
 public:
  virtual ~TResolver() = default;
  /// The name the address has (its PTR record).
  virtual TReverseAnswer Reverse(const TIpAddress& address) = 0;
  /// The addresses the name has (its A and AAAA records); kNoName also for a name that exists
  /// without an address.
  virtual TForwardAnswer Forward(const std::string& host) = 0;
};

/// The system's resolver, for the program's whole run.
std::shared_ptr<TResolver> SystemResolver();

}  // namespace vemblow

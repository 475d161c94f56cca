// The resolver through getnameinfo and getaddrinfo: the C library's, which follow the system's
// name service configuration (its hosts file, its DNS servers, their time-outs), or Windows
// Sockets', which ask the system's DNS client. Both take the same calls and report alike.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstring>
#include <memory>

#include "Resolver.h"

namespace vemblow {

namespace {

class TSystemResolver final : public TResolver {
 public:
  TReverseAnswer Reverse(const TIpAddress& address) override {
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (address.family == TIpAddress::kV4) {
      auto& in = reinterpret_cast<sockaddr_in&>(storage);
      in.sin_family = AF_INET;
      std::memcpy(&in.sin_addr, address.bytes.data(), 4);
      length = sizeof in;
    } else {
      auto& in6 = reinterpret_cast<sockaddr_in6&>(storage);
      in6.sin6_family = AF_INET6;
      std::memcpy(&in6.sin6_addr, address.bytes.data(), 16);
      length = sizeof in6;
    }
    char host[NI_MAXHOST];
    const int rc = getnameinfo(reinterpret_cast<const sockaddr*>(&storage), length, host,
                               NI_MAXHOST, nullptr, 0, NI_NAMEREQD);
    if (rc == 0) return {TLookupStatus::kAnswered, host};
    return {Status(rc), {}};
  }

  TForwardAnswer Forward(const std::string& host) override {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &list);
    if (rc != 0) return {Status(rc), {}};
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(list, freeaddrinfo);
    TForwardAnswer answer{TLookupStatus::kAnswered, {}};
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
      TIpAddress address;
      if (entry->ai_family == AF_INET) {
        std::memcpy(address.bytes.data(),
                    &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr, 4);
      } else if (entry->ai_family == AF_INET6) {
        address.family = TIpAddress::kV6;
        std::memcpy(address.bytes.data(),
                    &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr, 16);
      } else {
        continue;
      }
      answer.addresses.push_back(address);
    }
    return answer;
  }

 private:
  /// EAI_NONAME is the server's word that the name does not exist; EAI_NODATA that it exists
  /// without records of the kind asked for. EAI_AGAIN is the word for a time-out or a server
  /// failure: glibc's TRY_AGAIN, and Windows Sockets' WSATRY_AGAIN, which their headers name
  /// EAI_AGAIN. EAI_FAIL, EAI_MEMORY, EAI_SYSTEM and the rest are failures of another kind.
  static TLookupStatus Status(int rc) {
    switch (rc) {
      case EAI_AGAIN:
        return TLookupStatus::kNoAnswer;
      case EAI_NONAME:
        return TLookupStatus::kNoName;
#ifdef EAI_NODATA
      case EAI_NODATA:
        return TLookupStatus::kNoName;
#endif
#ifdef EAI_ADDRFAMILY
      case EAI_ADDRFAMILY:
        return TLookupStatus::kNoName;
#endif
      default:
        return TLookupStatus::kFailed;
    }
  }
};

}  // namespace

std::shared_ptr<TResolver> SystemResolver() {
#ifdef _WIN32
  // Windows Sockets, started once for the run and never cleaned up: lookups may still be
  // waiting on other threads when the program ends.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
#endif
  static const std::shared_ptr<TResolver> resolver = std::make_shared<TSystemResolver>();
  return resolver;
}

}  // namespace vemblow

#include "AddressCheck.h"

#include <optional>

#include <algorithm>
#include <string>
#include <unordered_map>

namespace vemblow {

std::span<const std::string_view> CrawlerDomains(std::string_view token) {
  for (const TCrawlerDomains& row : kCrawlerDomains)
    if (row.token == token) return std::span(row.domains).first(row.count);
  return {};
}

namespace {

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

std::string_view WithoutFinalDot(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return name;
}

}  // namespace

bool NameInDomain(std::string_view host, std::string_view domain) {
  host = WithoutFinalDot(host);
  domain = WithoutFinalDot(domain);
  if (domain.empty() || host.size() < domain.size()) return false;
  if (!EqualNoCase(host.substr(host.size() - domain.size()), domain)) return false;
  return host.size() == domain.size() || host[host.size() - domain.size() - 1] == '.';
}

bool NameInDomains(std::string_view host, std::span<const std::string_view> domains) {
  return std::any_of(domains.begin(), domains.end(),
                     [&](std::string_view domain) { return NameInDomain(host, domain); });
}

std::string_view VerdictName(TVerdict verdict) {
  switch (verdict) {
    case TVerdict::kVerified:
      return "verified";
    case TVerdict::kImpostor:
      return "impostor";
    case TVerdict::kNoAnswer:
      return "no-answer";
    case TVerdict::kUnchecked:
      break;
  }
  return "unchecked";
}

bool NeedsForward(std::span<const std::string_view> domains, const TReverseAnswer& reverse) {
  return reverse.status == TLookupStatus::kAnswered && NameInDomains(reverse.host, domains);
}

namespace {

/// The judgement that a lookup which did not answer with a name or addresses gives, an impostor
/// for `noName` where the server says there is no such name: none for one that did answer.
std::optional<TJudgement> JudgementWithoutAnswer(TLookupStatus status, TImpostorReason noName) {
  switch (status) {
    case TLookupStatus::kNoAnswer:
    case TLookupStatus::kFailed:
      return TJudgement{TVerdict::kNoAnswer};
    case TLookupStatus::kNoName:
      return TJudgement{TVerdict::kImpostor, noName};
    case TLookupStatus::kAnswered:
      break;
  }
  return std::nullopt;
}

}  // namespace

TJudgement Judge(std::span<const std::string_view> domains, const TIpAddress& address,
                 const TAddressLookups& lookups) {
  using R = TImpostorReason;
  if (domains.empty()) return {TVerdict::kUnchecked};
  if (const auto judged = JudgementWithoutAnswer(lookups.reverse.status, R::kNoName))
    return *judged;
  if (!NameInDomains(lookups.reverse.host, domains))
    return {TVerdict::kImpostor, R::kOutsideDomains};
  if (const auto judged = JudgementWithoutAnswer(lookups.forward.status, R::kNameUnresolved))
    return *judged;
  const auto& back = lookups.forward.addresses;
  if (std::find(back.begin(), back.end(), address) != back.end()) return {TVerdict::kVerified};
  // An answer without addresses is no name with an address, whatever the server called it.
  return {TVerdict::kImpostor, back.empty() ? R::kNameUnresolved : R::kOtherAddresses};
}

std::vector<TAddressVisits> CrawlerAddresses(const TText& name, const TStringGrid& visits) {
  std::vector<TAddressVisits> addresses;
  std::unordered_map<std::string_view, std::size_t> index;
  for (std::int64_t row = 0; row < visits.RowCount(); ++row) {
    if (visits.CellView(vcCrawler, row) != name.View()) continue;
    std::string_view address = visits.CellView(vcAddress, row);
    if (!address.empty() && address.back() == ' ') address.remove_suffix(1);
    auto at = index.find(address);
    if (at == index.end()) {
      // The map's key refers to the copy, which stays put while the vector grows.
      addresses.push_back({TText::Copy(address), 0});
      at = index.emplace(addresses.back().address.View(), addresses.size() - 1).first;
    }
    ++addresses[at->second].visits;
  }
  return addresses;
}

}  // namespace vemblow

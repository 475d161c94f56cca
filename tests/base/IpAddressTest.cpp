#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "platform/base/IpAddress.h"

namespace vemblow {
namespace {

TIpAddress V4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  TIpAddress address;
  address.bytes[0] = a;
  address.bytes[1] = b;
  address.bytes[2] = c;
  address.bytes[3] = d;
  return address;
}

TIpAddress V6(std::vector<std::uint16_t> groups) {
  TIpAddress address;
  address.family = TIpAddress::kV6;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    address.bytes[2 * i] = static_cast<std::uint8_t>(groups[i] >> 8);
    address.bytes[2 * i + 1] = static_cast<std::uint8_t>(groups[i] & 0xFF);
  }
  return address;
}

TEST(IpAddressTest, ReadsAddresses) {
  struct Case {
    std::string_view text;
    TIpAddress want;
  };
  const Case cases[] = {
      {"66.249.66.1", V4(66, 249, 66, 1)},
      {"0.0.0.0", V4(0, 0, 0, 0)},
      {"255.255.255.255", V4(255, 255, 255, 255)},
      {"2001:db8::1", V6({0x2001, 0xdb8, 0, 0, 0, 0, 0, 1})},
      {"2001:DB8:0:0:0:0:0:1", V6({0x2001, 0xdb8, 0, 0, 0, 0, 0, 1})},
      {"::", V6({})},
      {"::1", V6({0, 0, 0, 0, 0, 0, 0, 1})},
      {"fe80::", V6({0xfe80})},
      {"1:2:3:4:5:6:7::", V6({1, 2, 3, 4, 5, 6, 7, 0})},
      {"::2:3:4:5:6:7:8", V6({0, 2, 3, 4, 5, 6, 7, 8})},
      {"64:ff9b::192.0.2.33", V6({0x64, 0xff9b, 0, 0, 0, 0, 0xc000, 0x0221})},
      {"1:2:3:4:5:6:1.2.3.4", V6({1, 2, 3, 4, 5, 6, 0x0102, 0x0304})},
      // An IPv4-mapped address is the IPv4 address, as the resolver looks it up.
      {"::ffff:66.249.66.1", V4(66, 249, 66, 1)},
      {"::FFFF:4231:4201", V4(66, 49, 66, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TIpAddress got;
    ASSERT_TRUE(ParseIpAddress(c.text, got));
    EXPECT_EQ(got, c.want);
  }
}

TEST(IpAddressTest, RefusesWhatIsNoAddress) {
  const std::string_view cases[] = {"",
                                    " ",
                                    "66.249.66.1 ",
                                    " 66.249.66.1",
                                    "66.249.66",
                                    "66.249.66.1.5",
                                    "66.249.66.256",
                                    "66.249.066.1",
                                    "66.249..1",
                                    "1234.1.1.1",
                                    "66.249.66.1a",
                                    "-",
                                    "localhost",
                                    "crawl.googlebot.com",
                                    "2001:db8:::1",
                                    "2001::db8::1",
                                    ":1:2:3:4:5:6:7",
                                    "1:2:3:4:5:6:7:8:",
                                    "1:2:3:4:5:6:7:8:9",
                                    "1:2:3:4:5:6:7",
                                    "12345::1",
                                    "2001:db8::g",
                                    "fe80::1%eth0",
                                    "[2001:db8::1]",
                                    "2001:db8::1/64",
                                    "1.2.3.4::",
                                    "::1.2.3",
                                    "1:2:3:4:5:6:7:1.2.3.4",
                                    std::string_view("1.2.3.4\0", 8)};
  for (std::string_view text : cases) {
    SCOPED_TRACE(text);
    TIpAddress address = V4(9, 9, 9, 9);
    EXPECT_FALSE(ParseIpAddress(text, address));
    EXPECT_EQ(address, V4(9, 9, 9, 9)) << "left as it was";
  }
}

}  // namespace
}  // namespace vemblow

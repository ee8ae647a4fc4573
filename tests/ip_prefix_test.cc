/*
 * Checks how text becomes an IpPrefix and how the result is shown, bounded and shortened. IPv4 is
 * held in the 16-byte IPv4-mapped form, so its expected lengths are 96 more than the written ones.
 * Tables of cases cover accepted and refused text, and a last test looks at the raw bytes.
 */
#include "base/ip_prefix.h"

#include <gtest/gtest.h>

#include <string>

namespace tessarin {
namespace {

TEST(IpPrefixTest, ReadsAddressesAndPrefixes) {
  struct Case {
    std::string text;
    std::string shown;  // ip_prefix_text of the result
    int bits;           // in the 16-byte form
    bool is_v4;
    bool is_address;
  } cases[] = {
      {"192.0.2.7", "192.0.2.7", 128, true, true},
      {"192.0.2.0/24", "192.0.2.0/24", 120, true, false},
      {"192.0.2.7/24", "192.0.2.0/24", 120, true, false},  // host bits cleared
      {"0.0.0.0/0", "0.0.0.0/0", 96, true, false},
      {"10.1.2.3/32", "10.1.2.3/32", 128, true, false},
      {"2001:db8::1", "2001:db8::1", 128, false, true},
      {"2001:DB8::/32", "2001:db8::/32", 32, false, false},
      {"2001:db8:ffff::/33", "2001:db8:8000::/33", 33, false, false},
      {"::/0", "::/0", 0, false, false},
      {"::ffff:1.2.3.4", "1.2.3.4", 128, true, true},
      {"::ffff:1.2.3.0/120", "1.2.3.0/24", 120, true, false},
      {"::ffff:0:0/95", "::fffe:0:0/95", 95, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<IpPrefix> prefix = parse_ip_prefix(c.text);
    ASSERT_TRUE(prefix.has_value());
    EXPECT_EQ(ip_prefix_text(*prefix), c.shown);
    EXPECT_EQ(prefix->bits, c.bits);
    EXPECT_EQ(prefix->is_v4, c.is_v4);
    EXPECT_EQ(prefix->is_address, c.is_address);
  }
}

TEST(IpPrefixTest, RefusesWhatIsNoAddress) {
  const std::string cases[] = {
      "",
      "1.2.3",
      "300.1.1.1",
      "1.2.3.4/33",
      "1.2.3.4/",
      "1.2.3.4/-1",
      "1.2.3.4/+8",
      "1.2.3.4/ 8",
      " 1.2.3.4",
      "1.2.3.4 ",
      "01.2.3.4",
      "1.2.3.4/2a",
      "2001:db8::/129",
      "2001:db8::/1280",
      "1::2::3",
      "fe80::1%eth0",
      "AS13335",
      "example.net",
      std::string("1.2.3.4\0", 8),
      "1.2.3.4/24/8",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE("\"" + text + "\"");
    EXPECT_FALSE(parse_ip_prefix(text).has_value());
  }
}

// A /22 leaves 10 host bits: the two low bits of the third octet turn 100 into 103, and the fourth
// becomes 255.
TEST(IpPrefixTest, BoundsInTheSixteenByteForm) {
  const IpPrefix v4 = *parse_ip_prefix("198.51.100.0/22");
  const Address16 first = {0, 0, 0,    0,    0,   0,  0,   0,
                           0, 0, 0xff, 0xff, 198, 51, 100, 0};
  const Address16 last = {0, 0, 0,    0,    0,   0,  0,   0,
                          0, 0, 0xff, 0xff, 198, 51, 103, 255};
  EXPECT_EQ(v4.first, first);
  EXPECT_EQ(v4.last, last);

  const IpPrefix v6 = *parse_ip_prefix("2001:db8::/127");
  EXPECT_EQ(v6.first[15], 0);
  EXPECT_EQ(v6.last[15], 1);
  EXPECT_EQ(v6.last[14], 0);

  // The prefix of an address at a shorter length is the covering route's key.
  const IpPrefix covering =
      prefix_of(parse_ip_prefix("203.0.113.77")->first, kIpv4MappedBits + 16);
  // 96 + 16 bits keep 203.0 and clear the last two octets.
  EXPECT_EQ(ip_prefix_text(covering), "203.0.0.0/16");
}

}  // namespace
}  // namespace tessarin

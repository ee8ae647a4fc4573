// The AS page as rendered from what the directory knows about one AS: its
// row, its picture, its three neighbour tables, its routes, its ports at
// Internet exchanges, the data's ages, the lines for what a directory lacks,
// escaping and the page's size bound.
#include "page/as_page.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/text.h"
#include "page/as_picture.h"
#include "page/cut_text.h"

namespace tessarin {
namespace {

// The search resumes one character after each hit, so overlapping hits count separately: "aa" is
// found twice in "aaa".
size_t count(std::string_view text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

bool has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The part of `page` from `from` up to the next `to`; empty when absent.
std::string_view between(std::string_view page, std::string_view from,
                         std::string_view to) {
  const size_t start = page.find(from);
  if (start == std::string_view::npos) return {};
  // The search for `to` begins where `from` begins, and the result includes both markers; without
  // a closing marker it runs to the end of the page. The view points into `page`, so the page's
  // string has to outlive it.
  const size_t end = page.find(to, start);
  return page.substr(start, end == std::string_view::npos
                                ? std::string_view::npos
                                : end + to.size() - start);
}

std::string_view picture(std::string_view page) {
  return between(page, "<svg", "</svg>");
}

// The id is matched without its closing quote, so this finds the first section whose id begins
// with `id`. It ends at the first closing tag, which suits sections that do not nest.
std::string_view section(std::string_view page, std::string_view id) {
  return between(page, "<section class=\"as-section\" id=\"" + std::string(id),
                 "</section>");
}

// Spells out the exact anchor the page writes for an ASN, so the table checks fail if its class,
// target or text changes.
std::string link(uint32_t asn) {
  const std::string n = std::to_string(asn);
  return "<a class=\"asn-link\" href=\"/as/" + n + "\">AS" + n + "</a>";
}

// The rows built by row_of() and small_profile() give their ten values in this order. The name at
// index 1 and the location at index 3 are the two that the neighbour tables show as well.
const std::vector<std::string> kColumns = {
    "asn",       "name",      "type",      "location",      "routes_v4",
    "routes_v6", "providers", "customers", "peer_networks", "customer_cone"};

// Ten values, one for each of kColumns and in the same order. The numbers are written as int64_t
// so that they select the integer alternative of the value's variant.
DirectoryRow row_of(uint32_t asn, std::string name, std::string location) {
  return {"AS" + std::to_string(asn),
          std::move(name),
          "NSP",
          std::move(location),
          int64_t{1},
          int64_t{0},
          int64_t{1},
          int64_t{0},
          int64_t{0},
          int64_t{1}};
}

// With `with_row` false the neighbour is one that the relationships name but the directory has no
// row for, which leaves its name and location blank on the page.
Neighbour neighbour(uint32_t asn, int64_t cone, bool with_row = true) {
  Neighbour n;
  n.asn = asn;
  n.customer_cone = cone;
  if (with_row) {
    n.row = row_of(asn, "Net " + std::to_string(asn), "DE");
  }
  return n;
}

// `listed` neighbours from `first` on, cones falling, and `total` in all.
NeighbourList neighbours(uint32_t first, size_t listed, uint64_t total) {
  NeighbourList list;
  for (size_t i = 0; i < listed; ++i) {
    // The first neighbour has a cone of 100000 and each later one a cone smaller by one. `total`
    // is taken as given, so a list can stand for one that was cut: neighbours(1000, 3, 5) lists
    // AS1000 to AS1002 and claims five.
    list.listed.push_back(neighbour(first + static_cast<uint32_t>(i),
                                    static_cast<int64_t>(100000 - i)));
  }
  list.total = total;
  return list;
}

// The LAN is derived from the exchange, ten times its id, so ports given the same exchange id also
// share a LAN.
AsPort port_at(int64_t exchange, std::string name, std::string city,
               std::string country, std::string address, int64_t speed,
               bool route_server, bool operational = true) {
  AsPort port;
  port.exchange = {exchange, std::move(name), std::move(city),
                   std::move(country)};
  port.port.address = std::move(address);
  port.port.asn = 64496;
  port.port.lan = exchange * 10;
  port.port.speed = speed;
  port.port.route_server = route_server;
  port.port.operational = operational;
  return port;
}

// AS64496 with every part: two providers, three customers (one without a
// directory row), one peer network, three routes and three ports at two
// exchanges (one not in service, at an exchange without a place).
AsProfile small_profile() {
  AsProfile p;
  p.asn = 64496;
  p.columns = kColumns;
  // The type is a null value on purpose; the row test expects it to be shown as "None".
  p.row = DirectoryRow{"AS64496",  "Example Net", std::monostate(), "DE",
                       int64_t{2}, int64_t{1},    int64_t{2},       int64_t{3},
                       int64_t{1}, int64_t{12}};
  p.has_links = true;
  // Providers, customers, peer networks and customer cone. These are set by hand and have to agree
  // with the lists and totals below, as nothing here derives one from the other. The ages stay
  // empty, so the profile as it stands names no source dates.
  p.counts = {2, 3, 1, 12};
  p.providers.listed = {neighbour(174, 40000), neighbour(3356, 35000)};
  p.providers.total = 2;
  p.customers.listed = {neighbour(64500, 5), neighbour(64501, 3),
                        neighbour(65000, 1, false)};
  p.customers.total = 3;
  p.peer_networks.listed = {neighbour(64510, 7)};
  p.peer_networks.total = 1;
  p.has_routes = true;
  p.has_vrps = true;
  p.routes = {{"192.0.2.0/24", 300, "valid"},
              {"198.51.100.0/24", 1234, "invalid-origin"},
              {"2001:db8::/32", 80, "not-found"}};
  p.routes_total = 3;
  p.has_exchanges = true;
  p.ports = {
      port_at(1, "Example-IX", "Frankfurt", "DE", "192.0.2.7", 100000, true),
      port_at(1, "Example-IX", "Frankfurt", "DE", "2001:db8::7", 100000, true),
      port_at(2, "Second-IX", "", "", "198.51.100.20", 2500, false, false)};
  // Ports first, then the exchanges they are at: two ports share the exchange with id 1, so three
  // ports make two exchanges.
  p.port_counts = {3, 2};
  return p;
}

TEST(AsPage, RowShowsEveryColumnByItsName) {
  const std::string page = render_as_page(small_profile());
  const std::string_view row = section(page, "directory-row");
  for (const char* cell : {
           "<dt>asn</dt><dd><a class=\"asn-link\" href=\"/as/64496\">"
           "AS64496</a></dd>",
           "<dt>name</dt><dd>Example Net</dd>",
           "<dt>type</dt><dd>None</dd>",
           "<dt>location</dt><dd>DE</dd>",
           "<dt>routes_v4</dt><dd>2</dd>",
           "<dt>customer_cone</dt><dd>12</dd>",
       }) {
    EXPECT_TRUE(has(row, cell)) << cell << "\n" << row;
  }
  // One term for each column: the cells checked above are a sample, and this makes sure that none
  // of the others was dropped.
  EXPECT_EQ(count(row, "<dt>"), kColumns.size());
  EXPECT_TRUE(has(page, "<title>AS64496 — Example Net — Tessarin</title>"));
  EXPECT_TRUE(has(page, "AS64496 <span class=\"as-name\">— Example Net"));

  // Without a row the number alone stands in the title, and a sentence takes the place of the
  // definition list.
  AsProfile rowless = small_profile();
  rowless.row.reset();
  const std::string without = render_as_page(rowless);
  EXPECT_TRUE(has(without, "The directory has no row for AS64496."));
  EXPECT_FALSE(has(without, "<dl"));
  EXPECT_TRUE(has(without, "<title>AS64496 — Tessarin</title>"));
  // Its links still draw.
  EXPECT_EQ(count(picture(without), "href=\"/as/"), 6u);
}

TEST(AsPage, PageWearsTheConsoleThemeAndLeadsBack) {
  // Both kinds of page go through the same checks, so the page for an unknown AS cannot drift from
  // the console's look unnoticed.
  for (const std::string& page :
       {render_as_page(small_profile()), render_no_such_as_page("abc")}) {
    EXPECT_TRUE(has(page,
                    "bootstrap@5.3.0/dist/css/bootstrap.min.css\" "
                    "integrity=\"sha384-"));
    EXPECT_TRUE(has(page, "family=Orbitron"));
    EXPECT_TRUE(has(page, "--ancient-gold: #d4b56a;"));
    EXPECT_TRUE(has(page, ".asn-link {"));
    EXPECT_TRUE(has(page, ".as-picture {"));
    EXPECT_TRUE(has(page, "<h1>TESSARIN</h1>"));
    EXPECT_TRUE(has(page, "href=\"/\""));
    // Double braces, HTML comments and scripts must not reach the browser on either page. Exactly
    // two style elements are expected, whatever the page shows.
    EXPECT_FALSE(has(page, "{{"));
    EXPECT_FALSE(has(page, "<!--"));
    EXPECT_FALSE(has(page, "<script"));
    EXPECT_EQ(count(page, "<style>"), 2u);
    EXPECT_TRUE(page.ends_with("</html>\n"));
  }
}

// The picture is rendered by itself here, so that the links and titles counted are its own and not
// those of the tables. What is left out is reckoned from the total, not from the list: with 1000
// listed of 123476 and 20 drawn, the line says 123,456 more.
TEST(AsPage, PictureDrawsAtMostTwentyOfEachAndCountsTheRest) {
  struct Case {
    size_t providers;  // listed
    uint64_t providers_total;
    size_t customers;
    uint64_t customers_total;
    uint64_t peer_networks;
    const char* providers_more;  // nullptr: none left out
    const char* customers_more;
    const char* peer_words;
  } cases[] = {
      {0, 0, 0, 0, 0, nullptr, nullptr, "no peer networks"},
      {1, 1, 3, 3, 1, nullptr, nullptr, "1 peer network"},
      {20, 20, 20, 20, 1234, nullptr, nullptr, "1,234 peer networks"},
      {21, 21, 5, 5, 10, ">and 1 more provider<", nullptr, "10 peer networks"},
      {1000, 123476, 1000, 3000, 98765, ">and 123,456 more providers<",
       ">and 2,980 more customers<", "98,765 peer networks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.providers << " providers, "
                                    << c.customers << " customers");
    AsProfile p = small_profile();
    // The three ASN ranges lie far apart, so a link found in the picture tells which list it came
    // from. The peer networks get a total but no entries, because the picture shows them as a
    // number.
    p.providers = neighbours(1000, c.providers, c.providers_total);
    p.customers = neighbours(200000, c.customers, c.customers_total);
    p.peer_networks = neighbours(300000, 0, c.peer_networks);
    std::string out;
    append_as_picture(out, p);
    ASSERT_TRUE(out.starts_with("<svg ")) << out.substr(0, 200);
    EXPECT_TRUE(out.ends_with("</svg>\n"));
    const size_t drawn =
        std::min<size_t>(c.providers, 20) + std::min<size_t>(c.customers, 20);
    // Every neighbour drawn and the AS itself link to their pages, each
    // joined to the AS by a line.
    EXPECT_EQ(count(out, "<a class=\"as-node"), drawn + 1);
    EXPECT_EQ(count(out, "href=\"/as/"), drawn + 1);
    EXPECT_EQ(count(out, "<path class=\"as-line\""), drawn);
    EXPECT_EQ(count(out, "<title>"), drawn + 1);
    EXPECT_TRUE(has(out, "href=\"/as/64496\""));
    // Looks for AS1000 to AS1020, one more than may be drawn. With 21 or 1000 providers listed,
    // the first 20 must be there and AS1020 must not.
    for (size_t i = 0; i < 21; ++i) {
      const std::string provider = "href=\"/as/" + std::to_string(1000 + i);
      EXPECT_EQ(has(out, provider), i < std::min<size_t>(c.providers, 20))
          << provider;
    }
    // In the order given: the first provider before the second.
    if (c.providers >= 2) {
      EXPECT_LT(out.find("href=\"/as/1000\""), out.find("href=\"/as/1001\""));
    }
    // Each comparison adds 0 or 1, so a side with nothing left out must not have a line of its
    // own.
    EXPECT_EQ(count(out, ">and "),
              (c.providers_more != nullptr) + (c.customers_more != nullptr));
    if (c.providers_more) {
      EXPECT_TRUE(has(out, c.providers_more));
    }
    if (c.customers_more) {
      EXPECT_TRUE(has(out, c.customers_more));
    }
    EXPECT_TRUE(has(out, std::string(">") + c.peer_words + "</text>"));
    // The target is the id of the peer networks' section, whose presence on the page the test of
    // the tables checks.
    EXPECT_TRUE(has(out, "href=\"#peer-networks\""));
  }
}

// Uses full lists of 1000 on both sides, so that a layout which grew with the lists instead of
// with the nodes drawn would exceed the height allowed.
TEST(AsPage, PictureScalesToThePageWithinBoundedSizes) {
  AsProfile p = small_profile();
  p.providers = neighbours(1000, 1000, 1000);
  p.customers = neighbours(5000, 1000, 1000);
  std::string out;
  append_as_picture(out, p);
  const size_t view = out.find("viewBox=\"");
  ASSERT_NE(view, std::string::npos);
  int width = 0;
  int height = 0;
  // The pattern expects whole numbers and an origin of 0 0. Both sizes have to be read, since the
  // bounds of the boxes below are checked against them.
  ASSERT_EQ(
      std::sscanf(out.c_str() + view, "viewBox=\"0 0 %d %d\"", &width, &height),
      2)
      << out.substr(0, 300);
  EXPECT_EQ(width, 1200);
  EXPECT_GT(height, 300);
  EXPECT_LT(height, 800);
  // No node leaves the canvas.
  for (size_t at = out.find("<rect x=\""); at != std::string::npos;
       at = out.find("<rect x=\"", at + 1)) {
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + at,
                          "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"",
                          &x, &y, &w, &h),
              4);
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + w, width);
    EXPECT_LE(y + h, height);
  }
}

TEST(AsPage, NodesShowShortNamesAndTheirTitlesTheWholeName) {
  AsProfile p = small_profile();
  p.providers.listed = {neighbour(174, 9)};
  p.providers.listed[0].row = row_of(174, "Cogent Communications Global", "");
  p.customers.listed = {neighbour(64500, 1, false)};
  std::string out;
  append_as_picture(out, p);
  EXPECT_TRUE(has(out,
                  "<title>AS174 — Cogent Communications Global, "
                  "customer cone 9</title>"));
  // Ten characters and the ellipsis, eleven in all; the title keeps the whole name for readers who
  // need it. A text that fits after the cut is not squeezed, so no textLength appears.
  EXPECT_TRUE(has(out, ">Cogent Com…</text>"));
  EXPECT_FALSE(has(out, "textLength=\""));
  // A neighbour without a row: its number, and a dash for the name.
  EXPECT_TRUE(has(out, "<title>AS64500, customer cone 1</title>"));
  EXPECT_TRUE(has(out, ">—</text>"));

  // The longest numbers, which cannot be cut, are squeezed into their box.
  p.customers.listed = {neighbour(4294967295, 1)};
  p.peer_networks.total = 4294967295;
  // append_as_picture() adds to the string, so without this the checks could be met by the first
  // picture.
  out.clear();
  append_as_picture(out, p);
  EXPECT_TRUE(has(out,
                  "textLength=\"98\" lengthAdjust=\"spacingAndGlyphs\">"
                  "AS4294967295</text>"));
  EXPECT_TRUE(has(out,
                  "lengthAdjust=\"spacingAndGlyphs\">4,294,967,295 peer "
                  "networks</text>"));
}

TEST(AsPage, NeighbourTablesListInTheOrderGivenAndCountTheRest) {
  AsProfile p = small_profile();
  const std::string page = render_as_page(p);
  // The sections are found by their ids, and their positions compared: providers, customers, peer
  // networks, then routes.
  const size_t providers = page.find("id=\"providers\"");
  const size_t customers = page.find("id=\"customers\"");
  const size_t peers = page.find("id=\"peer-networks\"");
  ASSERT_NE(providers, std::string::npos);
  EXPECT_LT(providers, customers);
  EXPECT_LT(customers, peers);
  EXPECT_LT(peers, page.find("id=\"routes\""));
  // The cells are link, name, location and cone, the cone grouped by thousands. The line break and
  // the second row in the same pattern also fix the order, AS174 before AS3356.
  EXPECT_TRUE(has(section(page, "providers"),
                  "<tr><td>" + link(174) +
                      "</td><td>Net 174</td><td>DE</td>"
                      "<td class=\"text-end\">40,000</td></tr>\n<tr><td>" +
                      link(3356) + "</td>"));
  // A neighbour the directory has no row for: its link and empty cells.
  EXPECT_TRUE(has(section(page, "customers"),
                  "<tr><td>" + link(65000) +
                      "</td><td></td><td></td><td class=\"text-end\">1</td>"));
  EXPECT_TRUE(has(section(page, "peer-networks"), link(64510)));
  EXPECT_FALSE(has(page, " more provider"));

  // The table lists what the profile lists and reckons the rest from the total: 10001 less 1000
  // gives 9,001. With one left out the noun is singular, and with none left out there is no such
  // line.
  struct Case {
    size_t listed;
    uint64_t total;
    const char* more;  // nullptr: no count
  } cases[] = {
      {0, 0, nullptr},
      {1, 2, "and 1 more peer network<"},
      {1000, 1000, nullptr},
      {1000, 10001, "and 9,001 more peer networks<"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    p.peer_networks = neighbours(70000, c.listed, c.total);
    const std::string out = render_as_page(p);
    const std::string_view peer_section = section(out, "peer-networks");
    EXPECT_EQ(count(peer_section, "<tr><td>"), c.listed);
    EXPECT_EQ(has(peer_section, "more peer network"), c.more != nullptr);
    if (c.more) {
      EXPECT_TRUE(has(peer_section, c.more));
    }
    EXPECT_EQ(has(peer_section, "AS64496 has no peer networks."),
              c.listed == 0);
    // The heading counts the total, not the rows shown. The "<" after the number keeps a total of
    // 1 from matching the start of a longer number.
    EXPECT_TRUE(has(peer_section, "<span class=\"as-count\">" +
                                      grouped_number_text(c.total) + "<"));
  }
}

TEST(AsPage, RoutesShowTheirRisPeersAndRpkiStates) {
  AsProfile p = small_profile();
  std::string page = render_as_page(p);
  std::string_view routes = section(page, "routes");
  EXPECT_TRUE(has(routes, "<th>RPKI state</th>"));
  EXPECT_TRUE(has(routes,
                  "<tr><td>192.0.2.0/24</td><td class=\"text-end\">300</td>"
                  "<td><span class=\"rpki-valid\">valid</span></td></tr>\n"
                  "<tr><td>198.51.100.0/24</td><td class=\"text-end\">1,234"
                  "</td><td><span class=\"rpki-invalid\">invalid (origin)"
                  "</span></td></tr>\n<tr><td>2001:db8::/32</td>"
                  "<td class=\"text-end\">80</td><td><span "
                  "class=\"rpki-not-found\">not found</span></td></tr>"));
  EXPECT_FALSE(has(routes, "more route"));

  // The two invalid states share a class and differ in their words. A state the page does not know
  // is shown as it is, escaped and without a colour class, instead of being dropped.
  struct Case {
    std::string state;
    std::string words;
  } cases[] = {
      {"valid", "<span class=\"rpki-valid\">valid</span>"},
      {"invalid-length", "<span class=\"rpki-invalid\">invalid (length)"},
      {"invalid-origin", "<span class=\"rpki-invalid\">invalid (origin)"},
      {"not-found", "<span class=\"rpki-not-found\">not found</span>"},
      {"<odd>", "<td>&lt;odd&gt;</td>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    p.routes = {{"192.0.2.0/24", 10, c.state}};
    p.routes_total = 1;
    // The rendered page is a temporary that lives to the end of the full expression, long enough
    // for the view that section() returns from it.
    EXPECT_TRUE(has(section(render_as_page(p), "routes"), c.words));
  }

  // 1,000 listed of 1,500: the rest counted.
  p.routes.assign(1000, AsRoute{"10.0.0.0/8", 12, "valid"});
  p.routes_total = 1500;
  page = render_as_page(p);
  // The view is taken again after each new rendering, because assigning to `page` leaves the
  // earlier one pointing at text that is gone.
  routes = section(page, "routes");
  EXPECT_EQ(count(routes, "<tr><td>10.0.0.0/8</td>"), 1000u);
  EXPECT_TRUE(has(routes, "<span class=\"as-count\">1,500</span>"));
  EXPECT_TRUE(has(routes, ">and 500 more routes</p>"));

  // Without VRPs: no state column.
  p.has_vrps = false;
  // The state is empty, as the lookup leaves it in a directory without VRPs. The column has to
  // disappear altogether, heading and cells, not just stay blank.
  p.routes = {{"192.0.2.0/24", 10, ""}};
  p.routes_total = 1;
  page = render_as_page(p);
  routes = section(page, "routes");
  EXPECT_FALSE(has(routes, "<th>RPKI state</th>"));
  EXPECT_TRUE(has(routes,
                  "<tr><td>192.0.2.0/24</td><td class=\"text-end\">"
                  "10</td></tr>"));

  p.routes.clear();
  p.routes_total = 0;
  EXPECT_TRUE(has(render_as_page(p),
                  "The routing snapshot holds no route from AS64496."));
}

// The heading counts exchanges while the line below it counts ports as well. Speeds are held in
// Mbit/s and shown in larger units: 100000 becomes 100 Gbit/s and 2500 becomes 2.5 Gbit/s.
TEST(AsPage, ExchangesListEveryPortInTheOrderGiven) {
  AsProfile p = small_profile();
  std::string page = render_as_page(p);
  std::string_view exchanges = section(page, "exchanges");
  EXPECT_LT(page.find("id=\"routes\""), page.find("id=\"exchanges\""));
  EXPECT_TRUE(has(exchanges,
                  "<h5>Internet exchanges <span class=\"as-count\">2</span>"
                  "</h5>\n      <p class=\"as-more\">3 ports at 2 exchanges"
                  "</p>"));
  EXPECT_TRUE(has(exchanges,
                  "<thead><tr><th>Exchange</th><th>City</th><th>Country</th>"
                  "<th>Address</th><th class=\"text-end\">Speed</th>"
                  "<th>Route-server peering</th></tr></thead>"));
  // Each port a row, its exchange named again; a port not in service
  // still listed, marked.
  EXPECT_TRUE(has(exchanges,
                  "<tbody>\n"
                  "<tr><td>Example-IX</td><td>Frankfurt</td><td>DE</td>"
                  "<td>192.0.2.7</td><td class=\"text-end\">100 Gbit/s</td>"
                  "<td>yes</td></tr>\n"
                  "<tr><td>Example-IX</td><td>Frankfurt</td><td>DE</td>"
                  "<td>2001:db8::7</td><td class=\"text-end\">100 Gbit/s</td>"
                  "<td>yes</td></tr>\n"
                  "<tr class=\"as-port-down\"><td>Second-IX</td><td></td>"
                  "<td></td><td>198.51.100.20 <span class=\"as-port-state\">"
                  "not operational</span></td><td class=\"text-end\">2.5 "
                  "Gbit/s</td><td>no</td></tr>\n          </tbody>"))
      << exchanges;
  EXPECT_FALSE(has(exchanges, "more port"));

  // The summary uses both totals and the closing line the ports not listed: 12345 less 1000 gives
  // 11,345. Singular and plural are tried for ports and exchanges alike.
  struct Case {
    size_t listed;
    uint64_t ports;
    uint64_t exchanges;
    const char* summary;  // nullptr: no port
    const char* more;     // nullptr: every port listed
  } cases[] = {
      {0, 0, 0, nullptr, nullptr},
      {1, 1, 1, ">1 port at 1 exchange<", nullptr},
      {1000, 1000, 3, ">1,000 ports at 3 exchanges<", nullptr},
      {1000, 1001, 3, ">1,001 ports at 3 exchanges<", ">and 1 more port<"},
      {1000, 12345, 678, ">12,345 ports at 678 exchanges<",
       ">and 11,345 more ports<"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ports);
    // Copies of one port in service, so that each gives a row without the class of a port that is
    // down and can be counted by its opening cells.
    p.ports.assign(c.listed, port_at(9, "Big-IX", "Paris", "FR", "192.0.2.9",
                                     10000, false));
    p.port_counts = {c.ports, c.exchanges};
    page = render_as_page(p);
    exchanges = section(page, "exchanges");
    EXPECT_EQ(count(exchanges, "<tr><td>Big-IX</td>"), c.listed);
    EXPECT_TRUE(has(exchanges, "<span class=\"as-count\">" +
                                   grouped_number_text(c.exchanges) + "<"));
    EXPECT_EQ(has(exchanges, "<table"), c.listed > 0);
    EXPECT_EQ(has(exchanges,
                  "PeeringDB lists no Internet exchange port of "
                  "AS64496."),
              c.summary == nullptr);
    if (c.summary) {
      EXPECT_TRUE(has(exchanges, c.summary));
    }
    // The pattern stops before the plural ending, so it catches "1 more port" as well as "11,345
    // more ports".
    EXPECT_EQ(has(exchanges, " more port"), c.more != nullptr);
    if (c.more) {
      EXPECT_TRUE(has(exchanges, c.more));
    }
  }
}

TEST(AsPage, EachPartTheDirectoryLacksNamesTheDownload) {
  const std::string no_links =
      "This directory holds no AS relationships; tessarin-directory "
      "--download adds them.";
  const std::string no_routes =
      "This directory holds no routes; tessarin-directory --download adds "
      "them.";
  const std::string no_vrps =
      "This directory holds no VRPs, so its routes carry no RPKI state; "
      "tessarin-directory --download adds them.";
  // The cases cover everything present, each part missing, and nothing but the row. When routes
  // are missing the VRPs are set missing too, as they describe routes.
  struct Case {
    bool links;
    bool routes;
    bool vrps;
    bool exchanges;
  } cases[] = {{true, true, true, true},     {false, true, true, true},
               {true, false, false, true},   {true, true, false, true},
               {false, false, false, false}, {true, true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "links " << c.links << ", routes " << c.routes << ", vrps "
                 << c.vrps << ", exchanges " << c.exchanges);
    AsProfile p = small_profile();
    p.has_links = c.links;
    p.has_routes = c.routes;
    p.has_vrps = c.vrps;
    p.has_exchanges = c.exchanges;
    // A download that brought the ports' data names its date only where
    // the directory holds them.
    p.ages = {{"peeringdb-netixlan", "2026-12-17", true}};
    // The flags alone are not enough: the contents are emptied as well, the way the lookup returns
    // a part that the directory does not hold.
    if (!c.exchanges) {
      p.ports.clear();
      p.port_counts = {};
    }
    if (!c.links) {
      p.providers = {};
      p.customers = {};
      p.peer_networks = {};
      p.counts = {};
    }
    if (!c.routes) {
      p.routes.clear();
      p.routes_total = 0;
    }
    const std::string page = render_as_page(p);
    EXPECT_EQ(has(page, no_links), !c.links);
    EXPECT_EQ(has(page, no_routes), !c.routes);
    // The sentence about VRPs speaks of the directory's routes, so it is left out when there are
    // none; the sentence about routes then stands alone.
    EXPECT_EQ(has(page, no_vrps), c.routes && !c.vrps);
    EXPECT_EQ(has(page, "<svg"), c.links);
    EXPECT_EQ(has(page, "id=\"providers\""), c.links);
    // Every link, beyond those listed, in the exports.
    EXPECT_EQ(has(page,
                  "action=\"/export_links_csv\" class=\"as-exports\">\n"
                  "        <input type=\"hidden\" name=\"asn\" "
                  "value=\"64496\">"),
              c.links);
    EXPECT_EQ(has(page, "href=\"/as_json/64496\""), c.links);
    EXPECT_EQ(has(page, "class=\"as-summary\""), c.links);
    EXPECT_EQ(has(page, "<th>Prefix</th>"), c.routes);
    // The exchanges are never asked for: without them the page says
    // nothing of exchanges, not even where to get them.
    EXPECT_EQ(count(page, "tessarin-directory --download"),
              !c.links + !c.routes + (c.routes && !c.vrps));
    // Limited to the body, so that style rules in the head do not count. Leaving off the first
    // letter matches the word with a capital or without.
    const std::string_view body = between(page, "<body>", "</body>");
    EXPECT_EQ(has(body, "xchange"), c.exchanges);
    EXPECT_EQ(has(body, "PeeringDB"), c.exchanges);
    // What it has it still shows.
    EXPECT_TRUE(has(page, "<dt>name</dt><dd>Example Net</dd>"));
  }
}

// The eight dates of the first case make five lines. The two sources of the directory row share
// one, and the two RIS files, being of the same day, are named once. "peeringdb-ix" gets no line:
// the exchanges are dated by the ports.
TEST(AsPage, EachPartNamesTheSourceAndDateOfItsData) {
  AsProfile p = small_profile();
  EXPECT_FALSE(has(render_as_page(p), "class=\"as-age\""));
  struct Case {
    std::vector<DataAge> ages;
    // A section may occur twice, as "routes" does with its own line and that of the RPKI data. The
    // wording follows the flag: "of" for the data's own date, "fetched" for the day of the
    // download.
    std::vector<std::pair<const char*, const char*>> lines;  // section, line
  } cases[] = {
      {{{"ripe", "2026-12-16", false},
        {"peeringdb", "2026-12-17", true},
        {"peeringdb-ix", "2026-12-15", false},
        {"peeringdb-netixlan", "2026-12-16", true},
        {"ris-v4", "2026-12-17", false},
        {"ris-v6", "2026-12-17", false},
        {"rpki", "2026-12-18", true},
        {"relationships", "2026-12-01", false}},
       {{"directory-row",
         "Directory row: RIPE NCC AS names of 2026-12-16; PeeringDB networks "
         "fetched 2026-12-17."},
        {"links",
         "AS relationships: The CAIDA AS Relationships Dataset of "
         "2026-12-01."},
        {"routes", "Routes: RIS routing snapshot of 2026-12-17."},
        {"routes", "RPKI: validated ROA payloads fetched 2026-12-18."},
        {"exchanges",
         "Internet exchanges: PeeringDB ports fetched 2026-12-16."}}},
      // Sources that disagree are named; one without a date is left out.
      {{{"ris-v4", "2026-12-17", false},
        {"ris-v6", "2026-12-15", false},
        {"rpki", "", false},
        {"peeringdb", "2026-12-17", true}},
       {{"directory-row",
         "Directory row: PeeringDB networks fetched 2026-12-17."},
        {"routes",
         "Routes: RIS routing snapshot of 2026-12-17 (ris-v4) and 2026-12-15 "
         "(ris-v6)."}}},
  };
  for (const Case& c : cases) {
    p.ages = c.ages;
    const std::string page = render_as_page(p);
    for (const auto& [id, line] : c.lines) {
      SCOPED_TRACE(line);
      EXPECT_TRUE(has(section(page, id),
                      std::string("<p class=\"as-age\">") + line + "</p>"));
    }
    // Together with the loop this leaves no room for extra lines; in the second case the "rpki"
    // source with its empty date must not produce one.
    EXPECT_EQ(count(page, "class=\"as-age\""), c.lines.size());
  }
  // A part the directory lacks names no date.
  p.has_vrps = false;
  EXPECT_FALSE(has(render_as_page(p), "RPKI:"));
}

TEST(AsPage, DirectoryTextIsEscapedEverywhere) {
  // Holds all five characters that need escaping in HTML text and attributes. Both quotes are
  // expected as numeric references, &#34; and &#39;.
  const std::string hostile = "<script>alert(\"x\")</script>&'";
  const std::string escaped =
      "&lt;script&gt;alert(&#34;x&#34;)&lt;/script&gt;&amp;&#39;";
  AsProfile p = small_profile();
  // From here on the text goes into each kind of place the page takes from the directory: a
  // column's name, rows, a route and its state, the parts of a port, a date and a source's name.
  p.columns[2] = hostile;  // a column's name
  p.row = row_of(64496, hostile, hostile);
  p.providers.listed[0].row = row_of(174, hostile, hostile);
  p.routes = {{hostile, 1, hostile}};
  // The country gets a different text, so that the cells can be told apart. In the second port,
  // \xFF is a byte that cannot occur in UTF-8; the page must show the replacement character
  // U+FFFD, the bytes EF BF BD, in its place.
  p.ports = {port_at(1, hostile, hostile, "<>", hostile, 1, false),
             port_at(2, "IX\xFF", "", "", "192.0.2.1", 1, false)};
  p.ages = {{"ripe", hostile, false},
            {"ris" + hostile, "2026-12-17", true},
            {"ris-v6", "2026-12-16", false}};
  const std::string page = render_as_page(p);
  EXPECT_FALSE(has(page, "<script")) << page;
  EXPECT_FALSE(has(page, "alert(\""));
  EXPECT_TRUE(has(page, "<dt>" + escaped + "</dt>"));
  EXPECT_TRUE(has(picture(page), "<title>AS174 — " + escaped));
  EXPECT_TRUE(has(section(page, "providers"), "<td>" + escaped + "</td>"));
  EXPECT_TRUE(has(section(page, "routes"), "<td>" + escaped + "</td>"));
  const std::string_view exchanges = section(page, "exchanges");
  // The first port's exchange name, city and address; its country is the "<>" checked next.
  EXPECT_EQ(count(exchanges, "<td>" + escaped + "</td>"), 3u);
  EXPECT_TRUE(has(exchanges, "<td>&lt;&gt;</td><td>" + escaped + "</td>"));
  // Ill-formed UTF-8 in an exchange's text reaches the page repaired.
  EXPECT_TRUE(has(exchanges, "<td>IX\xEF\xBF\xBD</td>"));
  EXPECT_TRUE(has(page, "RIPE NCC AS names of " + escaped + "."));
  EXPECT_TRUE(has(page, "Routes: RIS routing snapshot fetched 2026-12-17 (ris" +
                            escaped + ") and of 2026-12-16 (ris-v6)."));
  EXPECT_TRUE(has(page, "<title>AS64496 — " + escaped + " — Tessarin</title>"));

  // This page repeats what the visitor asked for, which is text from outside just as the
  // directory's is, and so needs the same escaping.
  const std::string missing = render_no_such_as_page(hostile);
  EXPECT_FALSE(has(missing, "<script"));
  EXPECT_TRUE(
      has(missing, "\xE2\x80\x9C" + escaped + "\xE2\x80\x9D names no AS"));
  EXPECT_TRUE(has(missing, "<title>No such AS — Tessarin</title>"));
  EXPECT_TRUE(has(missing, "role=\"alert\""));
}

TEST(AsPage, StaysWithinTenMegabytesAtEveryLimit) {
  // Every listed value at its longest and made of the bytes that escaping
  // makes longest, on the most neighbours and routes the page lists.
  const std::string huge(100000, '"');
  // Far longer than any cut, short enough for 3,000 copies.
  const std::string long_text(2000, '"');
  AsProfile p;
  p.asn = 4294967295;
  for (size_t i = 0; i < 150; ++i) p.columns.push_back(huge);
  // The name and location stay at indexes 1 and 3 as in kColumns, so that the page finds them and
  // also writes them for the neighbours.
  p.columns[1] = "name";
  p.columns[3] = "location";
  p.row = DirectoryRow(150, huge);
  p.has_links = true;
  p.counts = {1000000, 1000000, 1000000, 4000000000};
  for (NeighbourList* list : {&p.providers, &p.customers, &p.peer_networks}) {
    for (uint32_t i = 0; i < kMaxListedNeighbours; ++i) {
      Neighbour n;
      n.asn = 4294967295u - i;
      n.customer_cone = 4000000000;
      n.source = long_text;
      // Four values against 150 columns: just enough to reach the location at index 3, which keeps
      // the memory of 3,000 neighbours small.
      n.row = DirectoryRow(4, long_text);
      list->listed.push_back(std::move(n));
    }
    list->total = 1000000;
  }
  p.has_routes = true;
  p.has_vrps = true;
  p.routes.assign(kMaxListedAsRoutes, AsRoute{long_text, 1000000, long_text});
  p.routes_total = 2000000;
  p.has_exchanges = true;
  p.ports.assign(kMaxListedPorts,
                 port_at(4000000000, long_text, long_text, long_text, long_text,
                         1, true, false));
  p.port_counts = {3000000, 1000000};
  for (const char* source :
       {"ripe", "relationships", "ris-v4", "rpki", "peeringdb-netixlan"}) {
    // Each source comes twice, under its plain name and with a huge suffix, and with a huge date
    // both times, so the lines of dates have to cut names and dates as well.
    p.ages.push_back({source, huge, true});
    p.ages.push_back({source + huge, huge, false});
  }

  const std::string page = render_as_page(p);
  // Ten million bytes. The bound holds only if each value is cut and each list limited, as the
  // counts that follow check one by one.
  EXPECT_LE(page.size(), 10u * 1000 * 1000);
  EXPECT_TRUE(page.ends_with("</html>\n"));
  // The row shows 100 of the 150 columns and counts the other 50, so its size is bounded in the
  // number of cells as well as in their length.
  EXPECT_EQ(count(page, "<dt>"), 100u);
  EXPECT_TRUE(has(page, ">and 50 more columns</p>"));
  EXPECT_EQ(count(section(page, "customers"), "<tr><td>"), 1000u);
  EXPECT_TRUE(has(page, ">and 999,000 more customers</p>"));
  EXPECT_TRUE(has(page, ">and 1,999,000 more routes</p>"));
  EXPECT_EQ(count(section(page, "exchanges"), "<tr class=\"as-port-down\">"),
            1000u);
  EXPECT_TRUE(has(page, ">and 2,999,000 more ports</p>"));
  // Twenty providers, twenty customers and the AS itself, however many the lists hold.
  EXPECT_EQ(count(picture(page), "href=\"/as/"), 41u);
  // Long values are cut, never split inside an escape.
  EXPECT_TRUE(has(page, "&#34;\xE2\x80\xA6</td>"));

  // The asked-for text alone would escape to 500,000 bytes, so this bound requires the page to cut
  // it before repeating it.
  EXPECT_LE(render_no_such_as_page(huge).size(), 100u * 1000);
}

// `most` counts code points, not bytes, and the ellipsis is one of them: "abcd" cut to 3 keeps two
// letters, while three two-byte letters fit into 3 unchanged. With room for 1, a text that is too
// long becomes the ellipsis alone.
TEST(CutText, KeepsShortTextAndCutsLongTextAtACodePoint) {
  struct Case {
    std::string text;
    size_t most;
    std::string cut;
  } cases[] = {
      {"", 3, ""},
      {"abc", 3, "abc"},
      {"abcd", 3, "ab\xE2\x80\xA6"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 3, "\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3, "\xC3\xA9\xC3\xA9\xE2\x80\xA6"},
      {"\xF0\x9F\x98\x80x", 1, "\xE2\x80\xA6"},
      {"a\xF0\x9F\x98\x80", 2, "a\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cut_text(c.text, c.most), c.cut);
  }
  // Escaping follows the cut: an escape is never split.
  for (const auto& [text, most, html] :
       {std::tuple<std::string, size_t, std::string>{"<&", 2, "&lt;&amp;"},
        {"<<<<", 3, "&lt;&lt;\xE2\x80\xA6"}}) {
    // Starts with a character already in place, to show that the function appends and does not
    // overwrite. In the second case four "<" with a limit of 3 leave two escaped ones and the
    // ellipsis, although the HTML is far longer than 3.
    std::string out = "x";
    append_cut_html(out, text, most);
    EXPECT_EQ(out, "x" + html) << text;
  }
}

}  // namespace
}  // namespace tessarin

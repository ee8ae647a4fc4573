#include "page/as_picture.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "base/asn_text.h"
#include "base/text.h"
#include "page/as_tables.h"
#include "page/asn_links.h"
#include "page/cut_text.h"

namespace tessarin {
namespace {

// The picture is laid out on a fixed 1200-unit-wide canvas that the page
// scales to its width (viewBox, width 100%): at most two rows of ten nodes
// above the AS and two below, so its height is bounded too. The colours
// and fonts are the page's (.as-picture rules in as_page.html).
constexpr int kWidth = 1200;
constexpr int kMargin = 20;
constexpr int kPerRow = 10;
constexpr int kNodeWidth = 110;
constexpr int kNodeHeight = 42;
constexpr int kNodeGap = 8;
constexpr int kRowGap = 12;
constexpr int kLabelHeight = 26;
// The room between the rows of neighbours and the AS, where the lines run;
// less on a side without any.
constexpr int kBand = 84;
constexpr int kEmptyBand = 30;
constexpr int kCentreWidth = 280;
constexpr int kCentreHeight = 76;
constexpr int kPeerNetworksWidth = 230;
constexpr int kPeerNetworksHeight = 40;
constexpr int kPeerNetworksGap = 90;

// Code points of a name on a node, and in a node's tooltip: names are cut
// short enough to fit their node in the theme's wide face.
constexpr size_t kNodeName = 11;
constexpr size_t kCentreName = 22;
constexpr size_t kTitleName = 200;
// Texts longer than these many code points are squeezed to fit their box
// (textLength): the longest ASNs and counts, which cannot be cut.
constexpr size_t kLongAsn = 10;
constexpr size_t kLongPeerNetworksWords = 20;

uint64_t count_of(int64_t value) {
  return static_cast<uint64_t>(std::max<int64_t>(value, 0));
}

size_t code_points(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++count) next_code_point(text, i);
  return count;
}

void append_int(std::string& out, int value) {
  append_number_text(out, int64_t{value});
}

// One line of text centred at x; squeezed to `fit` units when it has more
// than `long_text` code points.
void append_text(std::string& out, std::string_view css_class, int x, int y,
                 const std::string& text,
                 size_t long_text = std::numeric_limits<size_t>::max(),
                 int fit = 0) {
  out += "<text class=\"";
  out += css_class;
  out += "\" x=\"";
  append_int(out, x);
  out += "\" y=\"";
  append_int(out, y);
  if (code_points(text) > long_text) {
    out += "\" textLength=\"";
    append_int(out, fit);
    out += "\" lengthAdjust=\"spacingAndGlyphs";
  }
  out += "\">";
  append_html_escaped(out, text);
  out += "</text>";
}

// The tooltip of a node: its ASN, name and customer cone.
void append_title(std::string& out, uint32_t asn, std::string_view name,
                  int64_t cone) {
  out += "<title>";
  out += asn_text(asn);
  if (!name.empty()) {
    out += " — ";
    append_cut_html(out, name, kTitleName);
  }
  out += ", customer cone ";
  out += grouped_number_text(count_of(cone));
  out += "</title>";
}

struct Box {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int centre_x() const { return x + width / 2; }
};

void append_rect(std::string& out, const Box& box, int radius) {
  char rect[96];
  std::snprintf(rect, sizeof rect,
                "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" "
                "rx=\"%d\"/>",
                box.x, box.y, box.width, box.height, radius);
  out += rect;
}

void append_node(std::string& out, const AsProfile& profile,
                 const Neighbour& neighbour, const Box& box) {
  const std::string_view name = column_text(profile, neighbour.row, "name");
  out += "<a class=\"as-node\" href=\"";
  out += as_page_path(neighbour.asn);
  out += "\">";
  append_title(out, neighbour.asn, name, neighbour.customer_cone);
  append_rect(out, box, 6);
  append_text(out, "as-node-asn", box.centre_x(), box.y + 17,
              asn_text(neighbour.asn), kLongAsn, box.width - 12);
  append_text(out, "as-node-name", box.centre_x(), box.y + 33,
              name.empty() ? "—" : cut_text(name, kNodeName));
  out += "</a>\n";
}

// The boxes of `count` nodes in rows of at most kPerRow from `top`, each
// row centred and the rows of even length where there are two.
std::vector<Box> row_boxes(size_t count, int top) {
  std::vector<Box> boxes;
  const size_t rows = (count + kPerRow - 1) / kPerRow;
  const size_t per_row = rows == 0 ? 0 : (count + rows - 1) / rows;
  for (size_t i = 0; i < count; ++i) {
    const size_t row = i / per_row;
    const size_t in_row = std::min(per_row, count - row * per_row);
    const int row_width =
        static_cast<int>(in_row) * (kNodeWidth + kNodeGap) - kNodeGap;
    Box box;
    box.x = (kWidth - row_width) / 2 +
            static_cast<int>(i % per_row) * (kNodeWidth + kNodeGap);
    box.y = top + static_cast<int>(row) * (kNodeHeight + kRowGap);
    box.width = kNodeWidth;
    box.height = kNodeHeight;
    boxes.push_back(box);
  }
  return boxes;
}

int rows_height(size_t count) {
  const int rows = static_cast<int>((count + kPerRow - 1) / kPerRow);
  return rows == 0 ? 0 : rows * (kNodeHeight + kRowGap) - kRowGap;
}

// A curve from (x1, y1) to (x2, y2), leaving and arriving vertically.
void append_curve(std::string& out, int x1, int y1, int x2, int y2) {
  const int middle = (y1 + y2) / 2;
  char path[128];
  std::snprintf(path, sizeof path,
                "<path class=\"as-line\" d=\"M%d %d C%d %d %d %d %d %d\"/>\n",
                x1, y1, x1, middle, x2, middle, x2, y2);
  out += path;
}

// Where a line from a node at `node_x` meets the AS's box: spread along
// its edge, so that the lines fan in rather than meet in one point.
int edge_x(const Box& centre, int node_x) {
  return centre.centre_x() +
         (node_x - centre.centre_x()) * (centre.width - 40) / kWidth;
}

// "Providers: 143" at the left of a label line, and "and 123 more
// providers" at its right when not all are drawn.
void append_labels(std::string& out, int y, std::string_view heading,
                   std::string_view singular, std::string_view plural,
                   const NeighbourList& list, size_t drawn) {
  append_text(out, "as-label", kMargin, y,
              std::string(heading) + ": " +
                  (list.total == 0 ? std::string("none")
                                   : grouped_number_text(list.total)));
  if (list.total > drawn) {
    const uint64_t more = list.total - drawn;
    append_text(out, "as-more-label", kWidth - kMargin, y,
                "and " + grouped_number_text(more) + " more " +
                    std::string(more == 1 ? singular : plural));
  }
}

std::string peer_networks_words(uint64_t count) {
  if (count == 0) return "no peer networks";
  return grouped_number_text(count) +
         (count == 1 ? " peer network" : " peer networks");
}

}  // namespace

void append_as_picture(std::string& out, const AsProfile& profile) {
  const size_t providers =
      std::min(profile.providers.listed.size(), kMaxDrawnNeighbours);
  const size_t customers =
      std::min(profile.customers.listed.size(), kMaxDrawnNeighbours);

  const int providers_label = kMargin + 14;
  const int providers_top = kMargin + kLabelHeight;
  Box centre;
  centre.width = kCentreWidth;
  centre.height = kCentreHeight;
  centre.x = (kWidth - kCentreWidth) / 2;
  centre.y = providers_top + rows_height(providers) +
             (providers > 0 ? kBand : kEmptyBand);
  const int customers_top =
      centre.y + centre.height + (customers > 0 ? kBand : kEmptyBand);
  const int customers_label = customers_top + rows_height(customers) + 24;
  const int height = customers_label + kMargin;

  out +=
      "<svg class=\"as-picture\" id=\"as-picture\" "
      "xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ";
  append_int(out, kWidth);
  out += " ";
  append_int(out, height);
  out += "\" role=\"img\" aria-label=\"";
  out += asn_text(profile.asn);
  out += ": its providers above, its customers below\">\n";

  const std::vector<Box> provider_boxes = row_boxes(providers, providers_top);
  const std::vector<Box> customer_boxes = row_boxes(customers, customers_top);
  // Lines first, so that the nodes are drawn over them.
  for (const Box& box : provider_boxes) {
    append_curve(out, box.centre_x(), box.y + box.height,
                 edge_x(centre, box.centre_x()), centre.y);
  }
  for (const Box& box : customer_boxes) {
    append_curve(out, box.centre_x(), box.y, edge_x(centre, box.centre_x()),
                 centre.y + centre.height);
  }
  Box peer_networks;
  peer_networks.width = kPeerNetworksWidth;
  peer_networks.height = kPeerNetworksHeight;
  peer_networks.x = centre.x + centre.width + kPeerNetworksGap;
  peer_networks.y = centre.y + (centre.height - kPeerNetworksHeight) / 2;
  const int peer_networks_middle = peer_networks.y + kPeerNetworksHeight / 2;
  char line[96];
  std::snprintf(
      line, sizeof line,
      "<path class=\"as-line as-peer-network-line\" d=\"M%d %d H%d\"/>\n",
      centre.x + centre.width, peer_networks_middle, peer_networks.x);
  out += line;

  append_labels(out, providers_label, "Providers", "provider", "providers",
                profile.providers, providers);
  for (size_t i = 0; i < providers; ++i) {
    append_node(out, profile, profile.providers.listed[i], provider_boxes[i]);
  }
  for (size_t i = 0; i < customers; ++i) {
    append_node(out, profile, profile.customers.listed[i], customer_boxes[i]);
  }
  append_labels(out, customers_label, "Customers", "customer", "customers",
                profile.customers, customers);

  // The AS itself.
  const std::string_view name = column_text(profile, profile.row, "name");
  out += "<a class=\"as-node as-centre\" href=\"";
  out += as_page_path(profile.asn);
  out += "\">";
  append_title(out, profile.asn, name, profile.counts.customer_cone);
  append_rect(out, centre, 10);
  append_text(out, "as-node-asn", centre.centre_x(), centre.y + 26,
              asn_text(profile.asn));
  append_text(out, "as-node-name", centre.centre_x(), centre.y + 47,
              name.empty() ? "—" : cut_text(name, kCentreName));
  append_text(out, "as-node-cone", centre.centre_x(), centre.y + 65,
              "customer cone " +
                  grouped_number_text(count_of(profile.counts.customer_cone)));
  out += "</a>\n";

  // The peer networks, counted: they can number in the thousands.
  out += "<a class=\"as-peer-networks\" href=\"#peer-networks\">";
  append_rect(out, peer_networks, 20);
  append_text(out, "as-peer-networks-count", peer_networks.centre_x(),
              peer_networks_middle + 5,
              peer_networks_words(profile.peer_networks.total),
              kLongPeerNetworksWords, kPeerNetworksWidth - 24);
  out += "</a>\n</svg>\n";
}

}  // namespace tessarin

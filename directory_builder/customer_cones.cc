#include "directory_builder/customer_cones.h"

#include <algorithm>

#include "directory_builder/record.h"

namespace tessarin::directory_builder {
namespace {

constexpr uint32_t kStopStride = 256;
constexpr uint32_t kUnset = UINT32_MAX;

// The strongly connected components of the customer links (Tarjan's
// algorithm, with an explicit stack: a chain of customers may be longer
// than the call stack allows). Returns each node's component; components
// are numbered in the order they complete, so every component reachable
// from one has a smaller number.
std::vector<uint32_t> components_of(const CustomerRows& rows,
                                    uint32_t& component_count) {
  const auto nodes = static_cast<uint32_t>(rows.offsets.size() - 1);
  std::vector<uint32_t> component(nodes, kUnset);
  std::vector<uint32_t> order(nodes, kUnset);  // when first met
  std::vector<uint32_t> low(nodes, 0);
  std::vector<uint32_t> open;  // met, component not yet complete
  struct Frame {
    uint32_t node;
    uint32_t next;  // the next of its customers to look at
  };
  std::vector<Frame> path;
  uint32_t met = 0;
  component_count = 0;
  for (uint32_t root = 0; root < nodes; ++root) {
    if (order[root] != kUnset) continue;
    path.push_back({root, rows.offsets[root]});
    order[root] = low[root] = met++;
    open.push_back(root);
    while (!path.empty()) {
      Frame& frame = path.back();
      const uint32_t node = frame.node;
      if (frame.next < rows.offsets[node + 1]) {
        const uint32_t customer = rows.customers[frame.next++];
        if (order[customer] == kUnset) {
          order[customer] = low[customer] = met++;
          open.push_back(customer);
          path.push_back({customer, rows.offsets[customer]});
        } else if (component[customer] == kUnset) {
          low[node] = std::min(low[node], order[customer]);
        }
        continue;
      }
      if (low[node] == order[node]) {
        uint32_t member = kUnset;
        do {
          member = open.back();
          open.pop_back();
          component[member] = component_count;
        } while (member != node);
        ++component_count;
      }
      path.pop_back();
      if (!path.empty()) {
        const uint32_t parent = path.back().node;
        low[parent] = std::min(low[parent], low[node]);
      }
    }
  }
  return component;
}

}  // namespace

std::vector<uint32_t> customer_cones(const CustomerRows& rows,
                                     const std::function<bool()>& should_stop) {
  const auto nodes = static_cast<uint32_t>(rows.offsets.size() - 1);
  // The ASes of one cycle reach each other and therefore the same ASes:
  // each component is counted once, as one node of a graph without
  // cycles, however large the cycles are.
  uint32_t count = 0;
  const std::vector<uint32_t> component = components_of(rows, count);
  std::vector<uint32_t> size(count, 0);
  std::vector<uint32_t> offsets(count + 1, 0);
  for (uint32_t node = 0; node < nodes; ++node) {
    ++size[component[node]];
    for (uint32_t i = rows.offsets[node]; i < rows.offsets[node + 1]; ++i) {
      if (component[rows.customers[i]] != component[node]) {
        ++offsets[component[node] + 1];
      }
    }
  }
  for (uint32_t c = 0; c < count; ++c) offsets[c + 1] += offsets[c];
  std::vector<uint32_t> below(offsets[count]);
  {
    std::vector<uint32_t> next(offsets.begin(), offsets.end() - 1);
    for (uint32_t node = 0; node < nodes; ++node) {
      for (uint32_t i = rows.offsets[node]; i < rows.offsets[node + 1]; ++i) {
        const uint32_t to = component[rows.customers[i]];
        if (to != component[node]) below[next[component[node]]++] = to;
      }
    }
  }

  // Otherwise one walk from each component with customers outside it. A
  // component is marked with the number of the walk that reached it, so
  // the marks need no clearing between walks. Most ASes have no customers
  // and need no walk; bench/links_build times the rest on a CAIDA-shaped
  // graph.
  std::vector<uint32_t> cone(count, 0);
  std::vector<uint32_t> reached_by(count, kUnset);
  std::vector<uint32_t> queue;
  for (uint32_t start = 0; start < count; ++start) {
    if (start % kStopStride == 0 && should_stop()) throw Interrupted();
    // A component whose customers outside it all lie in one other
    // component adds that one's cone, already counted (it completed
    // first): a chain of single-homed networks costs one step each, not a
    // walk to its end from every link of it.
    const uint32_t* first = below.data() + offsets[start];
    const uint32_t* last = below.data() + offsets[start + 1];
    if (first == last) {
      cone[start] = size[start];
      continue;
    }
    if (std::all_of(first, last, [&](uint32_t to) { return to == *first; })) {
      cone[start] = size[start] + cone[*first];
      continue;
    }
    uint32_t total = size[start];
    queue.assign(1, start);
    reached_by[start] = start;
    for (size_t at = 0; at < queue.size(); ++at) {
      const uint32_t from = queue[at];
      for (uint32_t i = offsets[from]; i < offsets[from + 1]; ++i) {
        const uint32_t to = below[i];
        if (reached_by[to] != start) {
          reached_by[to] = start;
          total += size[to];
          queue.push_back(to);
        }
      }
    }
    cone[start] = total;
  }
  std::vector<uint32_t> cones(nodes);
  for (uint32_t node = 0; node < nodes; ++node) {
    cones[node] = cone[component[node]];
  }
  return cones;
}

}  // namespace tessarin::directory_builder

// Customer cones against a hand-drawn graph with known answers and against
// a brute-force count (the transitive closure of the customer links, by
// Warshall's algorithm) on random graphs full of cycles.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "directory_builder/customer_cones.h"

namespace tessarin::directory_builder {
namespace {

using Edges = std::vector<std::pair<uint32_t, uint32_t>>;  // provider, customer

std::vector<uint32_t> cones_of(uint32_t nodes, const Edges& edges) {
  std::vector<uint32_t> offsets(nodes + 1, 0);
  for (const auto& [provider, customer] : edges) ++offsets[provider + 1];
  for (uint32_t i = 0; i < nodes; ++i) offsets[i + 1] += offsets[i];
  std::vector<uint32_t> customers(edges.size());
  std::vector<uint32_t> next(offsets.begin(), offsets.end() - 1);
  for (const auto& [provider, customer] : edges) {
    customers[next[provider]++] = customer;
  }
  return customer_cones({offsets, customers});
}

// Every node reaches itself, and whatever a node it reaches reaches.
std::vector<uint32_t> brute_force(uint32_t nodes, const Edges& edges) {
  std::vector<std::vector<bool>> reaches(nodes, std::vector<bool>(nodes));
  for (uint32_t i = 0; i < nodes; ++i) reaches[i][i] = true;
  for (const auto& [provider, customer] : edges) {
    reaches[provider][customer] = true;
  }
  for (uint32_t via = 0; via < nodes; ++via) {
    for (uint32_t from = 0; from < nodes; ++from) {
      if (!reaches[from][via]) continue;
      for (uint32_t to = 0; to < nodes; ++to) {
        if (reaches[via][to]) reaches[from][to] = true;
      }
    }
  }
  std::vector<uint32_t> cones(nodes, 0);
  for (uint32_t from = 0; from < nodes; ++from) {
    for (uint32_t to = 0; to < nodes; ++to) cones[from] += reaches[from][to];
  }
  return cones;
}

TEST(DirectoryBuilderCones, HandDrawnGraph) {
  // 0 and 1 at the top; 2 -> 3 -> 4 -> 2 a cycle under both; 5 under 4
  // and, twice over, under 0; 6 alone; 7 its own provider's provider
  // (7 -> 8 -> 7); 9 -> 10 -> 11, a chain.
  const Edges edges = {{0, 2},  {1, 2},   {2, 3}, {3, 4}, {4, 2},
                       {4, 5},  {0, 5},   {0, 5}, {7, 8}, {8, 7},
                       {9, 10}, {10, 11}, {1, 9}};
  EXPECT_EQ(cones_of(12, edges),
            (std::vector<uint32_t>{5, 8, 4, 4, 4, 1, 1, 2, 2, 3, 2, 1}));

  // A chain deeper than any call stack, then the same chain closed into
  // one cycle.
  constexpr uint32_t kLength = 300000;
  Edges chain;
  for (uint32_t i = 0; i + 1 < kLength; ++i) chain.emplace_back(i, i + 1);
  std::vector<uint32_t> cones = cones_of(kLength, chain);
  ASSERT_EQ(cones.size(), kLength);
  for (uint32_t i : {0u, 1u, kLength / 2, kLength - 1}) {
    EXPECT_EQ(cones[i], kLength - i) << i;
  }
  chain.emplace_back(kLength - 1, 0);
  cones = cones_of(kLength, chain);
  EXPECT_EQ(cones.front(), kLength);
  EXPECT_EQ(cones.back(), kLength);
}

TEST(DirectoryBuilderCones, MatchesBruteForceOnRandomGraphsWithCycles) {
  struct Case {
    uint32_t nodes;
    uint32_t edges;
    uint32_t seed;
  } cases[] = {
      {1, 0, 1},     {2, 2, 2},      {10, 15, 3},   {50, 40, 4},
      {50, 120, 5},  {200, 150, 6},  {200, 400, 7}, {300, 2000, 8},
      {400, 500, 9}, {400, 900, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.nodes << " nodes, " << c.edges
                                      << " links, seed " << c.seed);
    std::mt19937 random(c.seed);
    std::uniform_int_distribution<uint32_t> node(0, c.nodes - 1);
    Edges edges;
    while (edges.size() < c.edges) {
      const uint32_t provider = node(random);
      const uint32_t customer = node(random);
      // Mostly downwards, as transit flows, with enough links upwards to
      // close many cycles, long and short.
      if (provider == customer) continue;
      const bool down = provider < customer;
      if (down || random() % 4 == 0) edges.emplace_back(provider, customer);
    }
    EXPECT_EQ(cones_of(c.nodes, edges), brute_force(c.nodes, edges));
  }
}

}  // namespace
}  // namespace tessarin::directory_builder

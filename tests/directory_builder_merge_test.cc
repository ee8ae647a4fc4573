// The merge rules, one situation per case: which source's value a row keeps,
// which rows exist, their stored forms and order, and each source's credit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory_builder/merge.h"

namespace tessarin::directory_builder {
namespace {

constexpr SourceFormat kRipe = SourceFormat::kRipeAsNames;
constexpr SourceFormat kPdb = SourceFormat::kPeeringDbNet;
constexpr SourceFormat kRanges = SourceFormat::kIpLocationAsn;

struct Input {
  uint32_t source;
  SourceFormat format;
  Record record;
};

Record named(uint32_t asn, std::string name, std::string type = "",
             std::string location = "") {
  return {asn, std::move(name), std::move(type), std::move(location), false};
}

Record unallocated(uint32_t asn) { return {asn, "", "", "", true}; }

std::string row_text(const DirectoryEntry& row) {
  return row.asn + "|" + row.name + "|" + row.type + "|" + row.location;
}

TEST(DirectoryBuilderMerge, EachFieldFollowsItsRule) {
  struct Case {
    const char* situation;
    std::vector<Input> inputs;
    std::vector<std::string> rows;
    std::vector<uint64_t> filled;  // per source 0, 1, 2
  } cases[] = {
      {"registry alone gives name and location",
       {{0, kRipe, named(13335, "CLOUDFLARENET - Cloudflare, Inc.", "", "US")}},
       {"AS13335|CLOUDFLARENET - Cloudflare, Inc.||US"},
       {1, 0, 0}},
      {"PeeringDB's name wins over the registry's, in either order",
       {{0, kPdb, named(13335, "Cloudflare", "Content")},
        {1, kRipe, named(13335, "CLOUDFLARENET", "", "US")}},
       {"AS13335|Cloudflare|Content|US"},
       {1, 1, 0}},
      {"the registry's name is kept over an organisation name",
       {{0, kRipe, named(13335, "CLOUDFLARENET", "", "US")},
        {1, kRanges, named(13335, "Cloudflare, Inc.")}},
       {"AS13335|CLOUDFLARENET||US"},
       {1, 0, 0}},
      {"an organisation name fills in where nothing better is known",
       {{0, kRanges, named(38803, "Gtelecom Pty Ltd")},
        {1, kRipe, named(13335, "CLOUDFLARENET", "", "US")}},
       {"AS13335|CLOUDFLARENET||US", "AS38803|Gtelecom Pty Ltd||"},
       {1, 1, 0}},
      {"an empty PeeringDB name leaves the registry's",
       {{0, kRipe, named(2200, "FR-RENATER", "", "FR")},
        {1, kPdb, named(2200, "", "Educational/Research")}},
       {"AS2200|FR-RENATER|Educational/Research|FR"},
       {1, 1, 0}},
      {"PeeringDB's type always wins; no other source gives one",
       {{0, kRanges, named(6939, "HE", "NSP")},
        {1, kRipe, named(6939, "HURRICANE", "Transit", "US")},
        {2, kPdb, named(6939, "Hurricane Electric", "NSP")}},
       {"AS6939|Hurricane Electric|NSP|US"},
       {0, 1, 1}},
      {"a PeeringDB network without a type leaves the type empty",
       {{0, kPdb, named(1299, "Arelion")}},
       {"AS1299|Arelion||"},
       {1, 0, 0}},
      {"location comes from the registry only",
       {{0, kPdb, named(6695, "DE-CIX RS", "Route Server", "DE")},
        {1, kRanges, named(6695, "DE-CIX", "", "DE")}},
       {"AS6695|DE-CIX RS|Route Server|"},
       {1, 0, 0}},
      {"within one kind the later non-empty value wins",
       {{0, kRipe, named(174, "COGENT-174", "", "US")},
        {1, kRipe, named(174, "COGENT-174 - Cogent", "", "")},
        {1, kRipe, named(174, "COGENT-174 - Cogent, Inc.", "", "")}},
       {"AS174|COGENT-174 - Cogent, Inc.||US"},
       {1, 1, 0}},
      {"the same value again leaves the credit with the first source",
       {{0, kRanges, named(13335, "Cloudflare, Inc.")},
        {1, kRanges, named(13335, "Cloudflare, Inc.")}},
       {"AS13335|Cloudflare, Inc.||"},
       {1, 0, 0}},
      {"registry placeholders keep an ASN out, whatever others say",
       {{0, kPdb, named(23456, "AS_TRANS", "NSP")},
        {1, kRipe, unallocated(23456)},
        {1, kRipe, unallocated(0)},
        {2, kRanges, named(0, "Reserved zero")},
        {2, kRanges, named(1, "Level 3")}},
       {"AS1|Level 3||"},
       {0, 0, 1}},
      {"the registry's later word on allocation is the current one",
       {{0, kRipe, unallocated(64496)},
        {1, kRipe, named(64496, "EXAMPLE", "", "NL")},
        {1, kRipe, unallocated(64497)},
        {2, kRipe, named(64498, "DOC", "", "NL")},
        {2, kRipe, unallocated(64498)}},
       {"AS64496|EXAMPLE||NL"},
       {0, 1, 0}},
      {"rows in ascending numeric order, not text order",
       {{0, kRanges, named(4294967295u, "Last")},
        {0, kRanges, named(10, "Ten")},
        {0, kRanges, named(9, "Nine")},
        {0, kRanges, named(100, "Hundred")},
        {0, kRanges, named(0, "Zero")},
        {0, kRanges, named(65536, "")}},
       {"AS0|Zero||", "AS9|Nine||", "AS10|Ten||", "AS100|Hundred||",
        "AS65536|||", "AS4294967295|Last||"},
       {5, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.situation);
    DirectoryMerge merge;
    for (const Input& input : c.inputs) {
      merge.add(input.record, input.format, input.source);
    }
    const MergedDirectory merged = merge.take(3);
    std::vector<std::string> rows;
    for (const DirectoryEntry& row : merged.rows) rows.push_back(row_text(row));
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(merged.filled, c.filled);
  }
}

TEST(DirectoryBuilderMerge, CountsRepeatsAndLeftOut) {
  DirectoryMerge merge;
  merge.add(named(6939, "HE"), kPdb, 0);
  merge.add(named(6939, "HE LLC"), kPdb, 0);
  merge.add(named(6939, "HE LLC"), kPdb, 0);
  merge.add(named(13335, "CF"), kPdb, 0);
  merge.add(named(13335, "CF"), kRanges, 1);  // ranges repeat by nature
  merge.add(named(13335, "CF"), kRanges, 1);
  merge.add(named(13335, "CF"), kRipe, 2);  // another source: no repeat
  merge.add(unallocated(0), kRipe, 2);
  merge.add(unallocated(23456), kRipe, 2);
  EXPECT_EQ(merge.asn_count(), 4u);
  EXPECT_EQ(merge.repeated(0), 2u);
  EXPECT_EQ(merge.repeated(1), 0u);
  EXPECT_EQ(merge.repeated(2), 0u);
  EXPECT_EQ(merge.repeated(7), 0u);
  const MergedDirectory merged = merge.take(3);
  EXPECT_EQ(merged.rows.size(), 2u);
  EXPECT_EQ(merged.left_out, 2u);
  EXPECT_EQ(merge.asn_count(), 0u);
}

}  // namespace
}  // namespace tessarin::directory_builder

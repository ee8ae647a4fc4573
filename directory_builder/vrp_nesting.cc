#include "directory_builder/vrp_nesting.h"

#include "directory_builder/address_key.h"

namespace tessarin::directory_builder {

std::vector<int16_t> enclosing_lengths(const VrpSet& vrps) {
  // Walking the prefixes in key order, those whose range is still open form
  // a chain, each inside the one below it, since prefixes nest or do not
  // meet. At a new start, once the ranges that end before it are closed, the
  // top of the chain is the longest earlier prefix that holds it.
  struct Open {
    AddressKey last;
    int16_t bits;
  };
  const std::vector<StoredVrp>& list = vrps.vrps();
  std::vector<int16_t> lengths(list.size(), kNotEnclosed);
  std::vector<Open> open;
  int16_t enclosing = kNotEnclosed;
  for (size_t i = 0; i < list.size(); ++i) {
    const StoredVrp& vrp = list[i];
    const AddressKey first = key_of(vrp.first);
    const bool new_start = i == 0 || list[i - 1].first != vrp.first;
    if (new_start) {
      while (!open.empty() && open.back().last < first) open.pop_back();
      enclosing = open.empty() ? kNotEnclosed : open.back().bits;
    }
    lengths[i] = enclosing;
    // Rows of one prefix differ only in ASN and maximum length: the prefix
    // opens once. At one start, longer prefixes follow and nest inside.
    if (new_start || list[i - 1].bits != vrp.bits) {
      open.push_back({last_of(first, vrp.bits), vrp.bits});
    }
  }
  return lengths;
}

}  // namespace tessarin::directory_builder

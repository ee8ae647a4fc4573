// The VRPs of a build, held compactly until they are written and the routes
// validated against them: 800,000 VRPs take about 40 MB. Added in any
// order, then put in the vrps table's key order with repeats dropped.
#ifndef TESSARIN_DIRECTORY_BUILDER_VRP_SET_H_
#define TESSARIN_DIRECTORY_BUILDER_VRP_SET_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/ip_prefix.h"
#include "directory_builder/record.h"

namespace tessarin::directory_builder {

// One kept VRP.
struct StoredVrp {
  Address16 first;
  uint32_t asn;
  uint32_t text_offset;  // of the prefix text in the set's text store
  uint32_t ta;           // its trust anchor's number in the set
  uint8_t text_size;
  uint8_t bits;      // in the 16-byte form: an IPv4 /24 is 120
  uint8_t max_bits;  // in the same form
  bool is_v4;
};

class VrpSet {
 public:
  // Makes room for `more` VRPs beyond those held.
  void reserve(uint64_t more);
  // Keeps `vrp`, its prefix and trust anchor texts copied.
  void add(const VrpRecord& vrp);

  // Sorts the VRPs by (first, bits, asn, max_bits), the vrps table's key,
  // and keeps one of each key: the one added first, with its trust anchor.
  // Returns how many repeats it dropped.
  uint64_t finish();

  // The VRPs, in key order once finished.
  const std::vector<StoredVrp>& vrps() const { return vrps_; }
  bool empty() const { return vrps_.empty(); }
  // The prefix text of `vrp`, as its source wrote it.
  std::string_view text(const StoredVrp& vrp) const {
    return std::string_view(texts_).substr(vrp.text_offset, vrp.text_size);
  }
  // The name of `vrp`'s trust anchor; empty when its source named none.
  std::string_view ta(const StoredVrp& vrp) const { return tas_[vrp.ta]; }
  // The distinct lengths (`bits`) of the VRPs, ascending.
  std::vector<int> lengths() const;

 private:
  std::vector<StoredVrp> vrps_;
  std::string texts_;
  std::vector<std::string> tas_;  // the trust anchors' names, by number
  std::unordered_map<std::string, uint32_t> ta_numbers_;
  uint32_t last_ta_ = 0;
};

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_VRP_SET_H_

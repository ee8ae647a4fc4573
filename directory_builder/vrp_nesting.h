// How the VRPs' prefixes nest: for each VRP, the longest VRP prefix that
// starts below it and holds it, which the vrps table keeps so that the
// VRPs covering an address take a seek per enclosing start to find.
#ifndef TESSARIN_DIRECTORY_BUILDER_VRP_NESTING_H_
#define TESSARIN_DIRECTORY_BUILDER_VRP_NESTING_H_

#include <cstdint>
#include <vector>

#include "directory_builder/vrp_set.h"

namespace tessarin::directory_builder {

// No prefix encloses the VRP.
inline constexpr int16_t kNotEnclosed = -1;

// One per VRP of `vrps` (finished, so in key order): the length (16-byte
// form) of the longest VRP prefix whose start is below the VRP's and whose
// range holds that start, or kNotEnclosed. Every VRP at one start gets the
// same length. Prefixes of either family count alike.
std::vector<int16_t> enclosing_lengths(const VrpSet& vrps);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_VRP_NESTING_H_

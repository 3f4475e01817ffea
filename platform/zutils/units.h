#pragma once
// Unit conversions at the boundaries where values leave the program's SI
// units (m/s inside; km/h in result files, dialogs and attributes that say
// so). One definition, so that every boundary converts alike.

namespace ZUtils {

inline constexpr double kMpsToKmh = 3.6;  // km/h per m/s

}  // namespace ZUtils

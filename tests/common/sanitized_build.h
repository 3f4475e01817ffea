#pragma once
// Whether this test program is built with the address sanitizer. The
// sanitizers slow a run several times over: whole runs that only repeat
// another run's checks with other random draws or results of the model run
// in the build without them.

namespace zolvan::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

}  // namespace zolvan::testing

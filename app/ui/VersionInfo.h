#pragma once
// The version strings shown in the About box; the same as the project's version.

namespace velmora {

inline constexpr const char* kProductVersion = "1.1";
inline constexpr const char* kProductBuild = "1.1.2.6";

} // namespace velmora

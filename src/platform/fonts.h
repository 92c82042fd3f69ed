#pragma once

// Defined by windows/fonts.cpp, or none/fonts.cpp where the Windows families are not the
// system's own.
namespace platform {

// Whether the system has the Windows font families that the program names, so that no
// look-alike may stand in for them.
bool has_windows_fonts();

}  // namespace platform

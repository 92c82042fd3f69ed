#pragma once

// Defined by windows/hit_test.cpp, or none/hit_test.cpp where a window's pixels do not decide
// where it takes the pointer.
namespace platform {

// The least alpha of a pixel of a translucent window at which the window system still hands
// the pointer to the window there; 0 where the whole window rectangle takes the pointer
// whatever its pixels (X11 with a compositor) or a shape decides instead (X11 without one).
int least_hit_alpha();

}  // namespace platform

#pragma once
// Removing a folder with everything in it, safely while memory runs out.
#include <string>

namespace zelvarin {

// Removes whatever stands at `path`, a directory with everything below it,
// following no link (a link is removed, not what it names). True when
// nothing is left there. Built on the system calls alone: it allocates
// nothing but the C library's directory streams, whose failure is an
// answer, so it can run in a destructor while memory runs out
// (std::filesystem's remove_all allocates inside functions that may not
// throw, and a failure there ends the process). Holds one descriptor per
// level of the tree.
bool removeTree(const std::string& path) noexcept;

}  // namespace zelvarin

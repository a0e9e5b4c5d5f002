#pragma once
// The round-trip check's working paths: the map goes through two temporary
// places on its way to the other format and back.
#include <string>

namespace zelvarin {

// A path in the temporary directory named "zelvarin-" + tag + "-" + a
// number; nothing is created. The number is the process id and a process
// counter, so names never repeat within a process nor clash with another
// process running at the same time. Throws when the temporary directory
// cannot be determined.
std::string makeTempPath(const std::string& tag);

}  // namespace zelvarin

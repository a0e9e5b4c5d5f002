/*
 * Removes the tree at a path resolved against the working directory.
 */
#include "core/remove_tree.h"

#include <fcntl.h>

#include "core/file_descriptor.h"

namespace zelvarin {

bool removeTree(const std::string& path) noexcept { return path.empty() || removeBeneath(AT_FDCWD, path); }

}  // namespace zelvarin

/*
 * Makes a uniquely named directory with mkdtemp on construction and deletes it recursively on
 * destruction; file() joins names onto its path.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace zelvarin::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zelvarin-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

}  // namespace zelvarin::test

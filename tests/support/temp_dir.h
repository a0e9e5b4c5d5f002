#pragma once
// A fresh directory under the system's temporary directory, removed with
// everything in it when the test ends.
#include <string>

namespace zelvarin::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() joined with a relative name.
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

}  // namespace zelvarin::test

#pragma once
// What a write with the sidecar switch off leaves out: each kind of data the
// World holds and the written map has no place for, named in one warning, so
// that nothing is lost in silence. Which kinds a format lacks is the
// writer's own knowledge (gd5_uncarried, odmap_uncarried); the list and its
// wording are shared here.
#include <cstddef>
#include <string>
#include <vector>

#include "core/report.h"

namespace zelvarin {

// One kind of data: what it is, and how many records of the World hold it.
struct UncarriedKind {
    std::string what;      // "province terrain"
    std::size_t count = 0;  // records that hold it; 0 leaves the kind out
    const char* unit = "";  // "province" (plural by "s"), "" for a kind counted as one
    std::string note;       // said after the count, may be empty
};

class UncarriedList {
public:
    // A kind held by no record is not added.
    void add(std::string what, std::size_t count, const char* unit, std::string note = {});
    const std::vector<UncarriedKind>& kinds() const { return kinds_; }

private:
    std::vector<UncarriedKind> kinds_;
};

// One warning per kind, in list order: `target` (such as "an .odmap") has no
// place for it, and with the sidecar switch off it is lost.
void reportUncarried(const UncarriedList& list, const char* code, const std::string& target, Report& report);

// "\"a\", \"b\", \"c\" and 4 more": the first few names, quoted, and a
// count of the rest.
std::string namesWithCount(const std::vector<std::string>& names);

}  // namespace zelvarin

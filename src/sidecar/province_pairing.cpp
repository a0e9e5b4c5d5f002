#include "sidecar/province_pairing.h"

#include <unordered_map>

namespace zelvarin {

namespace {

struct IdPairing {
    std::vector<std::size_t> carried;  // the carried positions of the id, in order
    std::size_t read = 0;              // how many provinces of the id were read
    std::size_t paired = 0;            // how many of those are paired so far
};

}  // namespace

std::vector<std::size_t> pairProvincesById(const std::vector<std::int64_t>& read,
                                           const std::vector<std::int64_t>& carried) {
    std::unordered_map<std::int64_t, IdPairing> byId;
    byId.reserve(carried.size());
    for (std::size_t i = 0; i < carried.size(); ++i) byId[carried[i]].carried.push_back(i);
    for (const std::int64_t id : read) {
        if (const auto found = byId.find(id); found != byId.end()) ++found->second.read;
    }
    std::vector<std::size_t> pairs(read.size(), kNoCarriedProvince);
    for (std::size_t i = 0; i < read.size(); ++i) {
        const auto found = byId.find(read[i]);
        if (found == byId.end()) continue;
        IdPairing& id = found->second;
        const std::size_t skipped = id.carried.size() > id.read ? id.carried.size() - id.read : 0;
        const std::size_t at = skipped + id.paired++;
        if (at < id.carried.size()) pairs[i] = id.carried[at];
    }
    return pairs;
}

}  // namespace zelvarin

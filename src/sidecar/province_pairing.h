#pragma once
// Which province of a carried model each province read stands for. Ids are
// meant to be unique, but a map may give two provinces one id (the readers
// warn of it). The writers then write one province per id, the last of
// them, while the model they carry holds them all; so the provinces of one
// id pair in their order, the last ones read with the last ones carried: a
// map that still holds every province of the id pairs the first with the
// first, the second with the second, and one written with only the last
// pairs with the last, the province it was written from.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvarin {

inline constexpr std::size_t kNoCarriedProvince = static_cast<std::size_t>(-1);

// For each id of `read`, in order, the position in `carried` of the
// province it pairs with, or kNoCarriedProvince when it has none (the
// model holds no province of its id, or fewer than the map does: the
// first ones read then pair with all carried). Hashed by id, linear in the
// two lists.
std::vector<std::size_t> pairProvincesById(const std::vector<std::int64_t>& read,
                                           const std::vector<std::int64_t>& carried);

}  // namespace zelvarin

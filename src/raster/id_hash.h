#pragma once
// Flat open-addressing hash tables keyed by province id, for the whole-raster
// passes: an id is looked up once per run of equal pixels, never in an
// ordered map.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zelvarin {

// Province id (any uint32, 0 included) to a uint32 value.
class IdHashMap {
public:
    explicit IdHashMap(std::size_t expected = 0) { rehash(capacityFor(expected)); }

    // The value stored for id, or nullptr.
    const std::uint32_t* find(std::uint32_t id) const {
        if (id == 0) return hasZero_ ? &zeroValue_ : nullptr;
        for (std::size_t i = slotOf(id);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.key == id) return &s.value;
            if (s.key == 0) return nullptr;
        }
    }

    // Stores value for id unless id is present; gives the stored value and
    // whether it was inserted now.
    std::pair<std::uint32_t*, bool> insert(std::uint32_t id, std::uint32_t value) {
        if (id == 0) {
            const bool inserted = !hasZero_;
            if (inserted) {
                hasZero_ = true;
                zeroValue_ = value;
            }
            return {&zeroValue_, inserted};
        }
        if ((used_ + 1) * 2 > slots_.size()) rehash(slots_.size() * 2);
        for (std::size_t i = slotOf(id);; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (s.key == id) return {&s.value, false};
            if (s.key == 0) {
                s.key = id;
                s.value = value;
                ++used_;
                return {&s.value, true};
            }
        }
    }

    std::size_t size() const { return used_ + (hasZero_ ? 1 : 0); }

private:
    struct Slot {
        std::uint32_t key = 0;  // 0 marks a free slot; id 0 is kept aside
        std::uint32_t value = 0;
    };

    static std::size_t capacityFor(std::size_t expected) {
        std::size_t capacity = 16;
        while (capacity < expected * 2) capacity *= 2;
        return capacity;
    }

    std::size_t slotOf(std::uint32_t id) const {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    void rehash(std::size_t capacity) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        shift_ = 64;
        for (std::size_t c = capacity; c > 1; c >>= 1) --shift_;
        for (const Slot& s : old) {
            if (s.key == 0) continue;
            std::size_t i = slotOf(s.key);
            while (slots_[i].key != 0) i = (i + 1) & mask_;
            slots_[i] = s;
        }
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
    std::size_t used_ = 0;
    bool hasZero_ = false;
    std::uint32_t zeroValue_ = 0;
};

// A set of non-zero 64-bit keys (a pair of non-zero ids packed as
// low << 32 | high never is zero).
class KeyHashSet {
public:
    KeyHashSet() { slots_.assign(64, 0); }

    // True when the key was not yet present.
    bool insert(std::uint64_t key) {
        if ((keys_.size() + 1) * 2 > slots_.size()) rehash(slots_.size() * 2);
        for (std::size_t i = slotOf(key);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i] == key) return false;
            if (slots_[i] == 0) {
                slots_[i] = key;
                keys_.push_back(key);
                return true;
            }
        }
    }

    // The keys in the order they were first inserted.
    const std::vector<std::uint64_t>& keys() const { return keys_; }

private:
    std::size_t slotOf(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
    }

    void rehash(std::size_t capacity) {
        slots_.assign(capacity, 0);
        bits_ = 0;
        for (std::size_t c = capacity; c > 1; c >>= 1) ++bits_;
        for (std::uint64_t key : keys_) {
            std::size_t i = slotOf(key);
            while (slots_[i] != 0) i = (i + 1) & (capacity - 1);
            slots_[i] = key;
        }
    }

    std::vector<std::uint64_t> slots_;
    std::vector<std::uint64_t> keys_;
    unsigned bits_ = 6;
};

}  // namespace zelvarin

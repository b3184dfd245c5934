#include "namesort.h"

#include <utility>

namespace {

struct SortKey {
    uint64_t head = 0; // the name's first eight bytes, big-endian, zeros after a shorter name
    std::string_view name;
    int32_t entry = 0;
};

SortKey KeyOf(int32_t entry, std::string_view name) {
    SortKey key{.name = name, .entry = entry};
    for (std::size_t i = 0; i < sizeof key.head; ++i)
        key.head = key.head << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    return key;
}

// Heads that differ order the names as their bytes do; equal heads leave it to the whole names.
bool NotAfter(const SortKey& a, const SortKey& b) {
    return a.head != b.head ? a.head < b.head : a.name <= b.name;
}

bool After(const SortKey& a, const SortKey& b) {
    return !NotAfter(a, b);
}

} // namespace

void HeapsortByName(std::vector<int32_t>& entries,
                    const std::function<std::string_view(int32_t entry)>& nameOf) {
    std::vector<SortKey> keys;
    keys.reserve(entries.size());
    for (const int32_t entry : entries)
        keys.push_back(KeyOf(entry, nameOf(entry)));

    // The heap is numbered from 1 as in the classic formulation; ties between two children go to the
    // right child and a child equal to the saved entry stops the sift.
    const auto a = [&keys](int i) -> SortKey& { return keys[static_cast<std::size_t>(i - 1)]; };
    const auto sift = [&](int root, int size) {
        const SortKey saved = a(root);
        int p = root;
        int q = 2 * root;
        if (q < size && NotAfter(a(q), a(q + 1)))
            ++q;
        while (q <= size && After(a(q), saved)) {
            a(p) = a(q);
            p = q;
            q = 2 * q;
            if (q < size && NotAfter(a(q), a(q + 1)))
                ++q;
        }
        a(p) = saved;
    };

    const int n = static_cast<int>(keys.size());
    for (int root = n; root >= 1; --root)
        sift(root, n);
    for (int size = n; size > 1;) {
        std::swap(a(1), a(size));
        --size;
        sift(1, size);
    }
    for (std::size_t i = 0; i < keys.size(); ++i)
        entries[i] = keys[i].entry;
}

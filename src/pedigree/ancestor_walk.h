// The ancestors-first numbering walk, without recursion: every numbering of
// the pedigree module that gives an animal its number after its ancestors
// uses it, and pedigree code of other modules may too.
//
// number[a] > 0 is the number of a numbered animal, 0 an animal not yet
// numbered. A walk from `start` numbers, depth first, the sire's whole
// unnumbered ancestry (its own sire side first), then the dam's, then the
// animal itself (a post-order), taking numbers counter + 1, counter + 2, ...
// While it runs, the animals of its open path hold walk_open; an animal met
// again while it is open closes a pedigree loop. The walk then stops: the
// animals of the open path are left in `path` and hold walk_blocked, and the
// animal that closed the loop is returned (0 when the walk finished). A
// later walk that meets a blocked animal stops the same way, so a loop costs
// its descendants one visit each; the caller turns walk_blocked back into 0
// (or stops) when it is done.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tallix::pedigreesub {

inline constexpr std::int32_t walk_open = -1;
inline constexpr std::int32_t walk_blocked = -2;

// parents_of(a) gives an object with .sire and .dam; follow(code) tells
// whether a parent code is an animal to walk into (codes it refuses are
// passed over). path is the walk's stack, reused between calls.
template <class ParentsOf, class Follow>
std::int32_t number_ancestors_walk(std::int32_t start, std::span<std::int32_t> number, std::int32_t& counter,
                                   std::vector<std::int32_t>& path, ParentsOf&& parents_of, Follow&& follow) {
    path.clear();
    if (!follow(start)) return 0;
    if (number[start] == walk_blocked) return start;
    if (number[start] != 0) return 0;
    number[start] = walk_open;
    path.push_back(start);
    while (!path.empty()) {
        const std::int32_t a = path.back();
        const auto p = parents_of(a);
        std::int32_t next = 0;
        for (const std::int32_t c : {p.sire, p.dam}) {
            if (!follow(c) || number[c] > 0) continue;
            if (number[c] < 0) {  // open (a loop) or blocked (behind a loop)
                for (const std::int32_t b : path) number[b] = walk_blocked;
                return c;
            }
            next = c;
            break;
        }
        if (next != 0) {
            number[next] = walk_open;
            path.push_back(next);
        } else {
            number[a] = ++counter;
            path.pop_back();
        }
    }
    return 0;
}

// Every walk_blocked entry of number back to 0.
inline void clear_blocked(std::span<std::int32_t> number) {
    for (std::int32_t& v : number)
        if (v == walk_blocked) v = 0;
}

}  // namespace tallix::pedigreesub

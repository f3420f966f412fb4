// Deals alike under a change of suits.
//
// Renaming the suits (clubs to hearts and so on) changes neither a deal's
// classes nor its best hold's value, so each deal stands for the whole
// group of deals it is renamed into. A deal is its four suits' rank sets;
// a group is the multiset of those rank sets, of 4! / (m1! m2! ...) deals
// when the same rank set occurs m1, m2, ... times (empty ones included).
// The 2,598,960 deals fall into 134,459 groups.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace tv::odds {

struct DealClass {
    std::array<uint8_t, 5> cards;  // one deal of the group, ascending
    uint8_t deals;                 // how many deals the group holds (1 to 24)
};

// One deal of every group, with its group's size.
std::vector<DealClass> DealClasses();

}  // namespace tv::odds

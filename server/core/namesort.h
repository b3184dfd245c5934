#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

/// Sorts entries (positions of records) ascending by their names, which compare as unsigned bytes, with
/// the protocol's heapsort: equal names end in the order that heapsort leaves them, so the rows of
/// equal names are those every other implementation of the protocol shows. The heap holds small keys
/// (the name's first bytes, where it is, the position) rather than the positions alone, so that a
/// comparison does not go to the records, which are large and far apart.
void HeapsortByName(std::vector<int32_t>& entries,
                    const std::function<std::string_view(int32_t entry)>& nameOf);

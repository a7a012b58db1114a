// Heap allocations made by this process, counted by the allocation
// functions that heap_count.cpp puts in front of the C library's: one
// measure for every contender, whatever library it is (operator new and
// the C libraries' own calls all come through malloc).
#pragma once

#include <cstdint>

namespace bench {

uint64_t heap_allocations();

}  // namespace bench

#pragma once
// Counts the heap allocations of the whole program (operator new is replaced in
// allocation_counter.cpp), so a benchmark can report how many its timed loop makes.

long allocation_count();

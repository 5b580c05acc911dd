/*
 * Turns decibels into an amplitude factor: 20 dB gives 10, -20 dB gives 0.1.
 */
#pragma once

#include <cmath>

namespace eng {

inline float db_to_linear(float db) { return std::pow(10.0f, db / 20.0f); }

}  // namespace eng

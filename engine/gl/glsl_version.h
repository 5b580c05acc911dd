#pragma once
// Private to engine/gl.

// The first lines of every shader: GLSL 3.30 on the desktop, GLSL ES 3.00 with high
// precision everywhere in a browser (the shader sources are written to compile as both).
#if defined(__EMSCRIPTEN__)
#define KORVANE_GLSL_VERSION                                        \
  "#version 300 es\nprecision highp float;\nprecision highp int;\n" \
  "precision highp sampler2D;\nprecision highp sampler2DShadow;\n"  \
  "precision highp sampler2DArray;\nprecision highp usampler2D;\n"
#else
#define KORVANE_GLSL_VERSION "#version 330 core\n"
#endif

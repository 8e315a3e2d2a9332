// An animated grey pattern over the whole visible frame: every cell is a
// point of the complex plane pushed through two guarded Newton-like steps
// whose constants move with the phase, then turned into a grey level.
#pragma once

// Writes scene_buffer for the 80 x 50 visible cells, (grey, grey, grey) with
// grey in [1/82, 1]; nothing else. t is the phase, in radians.
void render_fractal_field(float t);

// The loops' headings and rate kinds (1: MFLOPS, 2: MOPS), as the real loops
// record them, for stand-ins and tests that fill tables of their own.
#pragma once

const char* const loop_headings[9] = {"",
                                      "N1 floating point",
                                      "N2 floating point",
                                      "N3 if then else  ",
                                      "N4 fixed point   ",
                                      "N5 sin,cos etc.  ",
                                      "N6 floating point",
                                      "N7 assignments   ",
                                      "N8 exp,sqrt etc. "};
const int loop_rate_kinds[9] = {0, 1, 1, 2, 2, 2, 1, 2, 2};

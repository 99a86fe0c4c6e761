// When the verdicts' words get colour, and which.
#include "output/colour.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace whetstone;

// Fixes when output is coloured and which words get which colour. The steps share the process's
// environment, so each setting of TERM or NO_COLOR holds for the checks after it and their order
// matters; both are unset at the end.
TEST(Colour, AsToldOrAtATerminalWithoutNoColor)
{
    ::setenv("TERM", "xterm", 1);
    ::unsetenv("NO_COLOR");
    EXPECT_TRUE(colour_wanted(ColorChoice::automatic, true));
    EXPECT_FALSE(colour_wanted(ColorChoice::automatic, false));
    EXPECT_TRUE(colour_wanted(ColorChoice::always, false));
    EXPECT_FALSE(colour_wanted(ColorChoice::never, true));
    ::setenv("NO_COLOR", "", 1);  // set but empty: no request
    EXPECT_TRUE(colour_wanted(ColorChoice::automatic, true));
    ::setenv("NO_COLOR", "1", 1);
    EXPECT_FALSE(colour_wanted(ColorChoice::automatic, true));
    EXPECT_TRUE(colour_wanted(ColorChoice::always, true));  // the option wins
    ::unsetenv("NO_COLOR");
    ::setenv("TERM", "dumb", 1);
    // NO_COLOR was removed first, so the terminal's type alone decides here.
    EXPECT_FALSE(colour_wanted(ColorChoice::automatic, true));
    ::unsetenv("TERM");
    EXPECT_TRUE(colour_wanted(ColorChoice::automatic, true));

    EXPECT_EQ(painted("valid", true), "\033[1;32mvalid\033[0m");
    EXPECT_EQ(painted("estimate", true), "\033[1;33mestimate\033[0m");
    EXPECT_EQ(painted("slower", true), "\033[1;31mslower\033[0m");
    EXPECT_EQ(painted("faster", true), "\033[1;32mfaster\033[0m");
    // A phrase with no colour of its own comes back bare, without even the reset sequence.
    EXPECT_EQ(painted("no clear difference", true), "no clear difference");
    EXPECT_EQ(painted("slower", false), "slower");
}

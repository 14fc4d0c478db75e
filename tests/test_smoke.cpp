// test_smoke.cpp -- the program starts against the stand-in with no input files.
#include "tests/gl_standin.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

int orvanel_main(int argc, char** argv);

TEST(Smoke, MainRunsToTheEndWithNoFiles)
{
    support::reset_program_state();
    char name[] = "orvanel";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(orvanel_main(1, argv), 0);
    EXPECT_EQ(standin::count("glutMainLoop"), 1);
}

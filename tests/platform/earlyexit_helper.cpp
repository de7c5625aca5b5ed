// A test program that ends in the middle of its run, as one whose fixture reaches the
// program's halt does: it runs on the shared test main, which must fail it.
#include <gtest/gtest.h>

#include <cstdlib>

TEST(EarlyExit, RunsFirst) { SUCCEED(); }

TEST(EarlyExit, EndsTheProgram) { std::exit(0); }

TEST(EarlyExit, NeverRuns) { SUCCEED(); }

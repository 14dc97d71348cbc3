// A fresh fixture tree that is the current directory for one test, so that
// specifications and the paths listed are short and relative.
#ifndef TRAWLEX_TESTS_SUPPORT_FIXTURE_DIR_H
#define TRAWLEX_TESTS_SUPPORT_FIXTURE_DIR_H

#include <gtest/gtest.h>

#include "support/temp_tree.h"

class InFixtureDir : public ::testing::Test {
protected:
    TempTree tree;
    ScopedCwd cwd{tree.Root()};
};

#endif

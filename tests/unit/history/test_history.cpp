// The history of stored runs: read from Whets.txt text and JSON, kept apart
// by machine and build, ordered, fitted and written.
#include "history/history.h"
#include "history/history_writers.h"

#include <gtest/gtest.h>

using namespace whetstone;

namespace {

TEST(History, Placeholder)
{
    EXPECT_EQ(history_schema_version, 1);
}

}  // namespace

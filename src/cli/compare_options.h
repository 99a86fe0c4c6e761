// The options of `whetstone compare`.
#pragma once

#include "compare/run_compare.h"

namespace CLI {
class App;
}

namespace whetstone {

// Adds the subcommand and its options to `app`; the returned subcommand has
// been used when it is parsed().
CLI::App* add_compare_command(CLI::App& app, CompareOptions& options);

}  // namespace whetstone

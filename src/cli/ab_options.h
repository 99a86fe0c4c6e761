// The options of `whetstone ab`.
#pragma once

#include "ab/ab_run.h"

namespace CLI {
class App;
}

namespace whetstone {

// Adds the subcommand and its options to `app`; the returned subcommand has
// been used when it is parsed(). The options for every run, after --, are
// split off before the parse (split_child_options).
CLI::App* add_ab_command(CLI::App& app, AbOptions& options);

}  // namespace whetstone

// The options of `whetstone history`.
#pragma once

#include "history/history.h"

namespace CLI {
class App;
}

namespace whetstone {

// Adds the subcommand and its options to `app`; the returned subcommand has
// been used when it is parsed().
CLI::App* add_history_command(CLI::App& app, HistoryOptions& options);

}  // namespace whetstone

#include "options.h"
#include "compare/run_compare.h"
#include "history/history.h"
#include "driver/driver.h"
#include "output/failure.h"
#include "session/run.h"

#include <exception>

namespace whetstone {
namespace {

int run(int argc, char** argv)
{
    // The run's state, handed down to every step of the run.
    RunState state;
    // With no arguments the program is the plain benchmark, exactly.
    if (argc <= 1) return run_benchmark(state);
    Options options;
    if (const std::optional<int> status = parse_options(argc, argv, options)) return *status;
    if (options.compare) return run_compare(options.compare_options);
    if (options.history) return run_history(options.history_options);
    if (options.ab) return run_ab(options.ab_options);
    return run_with_options(options, state);
}

}  // namespace
}  // namespace whetstone

int main(int argc, char** argv)
{
    // A failure nothing below foresaw still ends with its reason and a
    // status, never with an abort.
    try {
        return whetstone::run(argc, argv);
    } catch (const std::exception& failure) {
        return whetstone::report_failure(whetstone::Failure{
            whetstone::exit_failed, std::string("whetstone: ") + failure.what()});
    } catch (...) {
        return whetstone::report_failure(
            whetstone::Failure{whetstone::exit_failed, "whetstone: an unexpected failure"});
    }
}

#include "options.h"
#include "../compare/run_compare.h"
#include "../driver/driver.h"
#include "../session/run.h"

int main(int argc, char** argv)
{
    // With no arguments the program is the plain benchmark, exactly.
    if (argc <= 1) return run_benchmark();
    Options options;
    const int status = parse_options(argc, argv, options);
    if (status >= 0) return status;
    if (options.compare) return run_compare(options.compare_options);
    return run_with_options(options);
}

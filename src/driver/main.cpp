/*
 * Ends the process with the exit status of the benchmark run.
 */
#include "driver.h"

int main()
{
    return run_benchmark();
}

// The main of every benchmark program: the machine starts as it does in a program, then the
// benchmarks run.
#include "platform/machine.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    pc_start();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

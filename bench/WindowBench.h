#pragma once

#include "BenchSupport.h"

#include <QString>
#include <functional>

namespace bench {

// Runs a benchmark that drives the program's windows on a copy of the large sample: offscreen
// unless a platform is set, an error box the program would show ends it as a failure, and a
// missing sample is said before anything runs.
int RunWindowBench(int argc, char** argv, const QString& description, int defaultRuns,
                   const std::function<int(const Options&)>& bench);

} // namespace bench

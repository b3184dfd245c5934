#pragma once

// What the benchmark programs share: their options, the summary of latencies, and the workspace the
// network benchmarks run the server in.

#include <chrono>
#include <map>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

double MicrosSince(Clock::time_point start);

/// --name value pairs; a name among the switches takes no value.
struct Options {
    std::map<std::string, std::string> values;
    bool Has(const std::string& name) const { return values.count(name) != 0; }
    std::string Text(const std::string& name, const std::string& fallback = "") const;
    long Number(const std::string& name, long fallback) const;
};

Options ParseOptions(int argc, char** argv, int first, const std::vector<std::string>& switches);

struct Percentiles {
    double p50 = 0, p99 = 0, max = 0;
};

/// Sorts the samples; of 100 or fewer, p99 is the largest.
Percentiles Summarise(std::vector<double>& micros);

/// server.ini (the ports chosen by the system), two tests of 25 choice questions without a time limit,
/// a 2 KiB and a 60 KiB picture, and the testing Work/bench.tss of both tests.
void MakeBenchWorkspace(const std::string& dir);

#pragma once
// The benchmark table as usual, keeping the processor time of a frame of each run so a program can
// print its ratios against the references measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class Recorder : public benchmark::ConsoleReporter {
public:
    // Processor time of a frame, by benchmark name, one a repetition: on a busy machine the wall
    // clock counts the other programs too.
    std::map<std::string, std::vector<double>> seconds;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
                seconds[r.benchmark_name()].push_back(r.cpu_accumulated_time / (double)r.iterations);
    }

    // The time of one named run (the median of its repetitions), 0 when it did not run.
    double at(const char *name) const
    {
        auto i = seconds.find(name);
        if (i == seconds.end() || i->second.empty())
            return 0.0;
        std::vector<double> v = i->second;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
};

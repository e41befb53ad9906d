// Cost of decoding one packet, beside the cost of merely finding its start and end strings,
// measured in the same run; prints ns per packet and the decoder-to-baseline ratio.
#include "scale/device/PacketDecoder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using kestrelon::DecodeDataPacket;
using kestrelon::PacketFormat;
using kestrelon::StatusConditions;

const QString STX(QChar(2)), LF(QChar(10)), CR(QChar(13));

struct Sample {
    std::string name;
    QString packet;
    PacketFormat format;
};

const StatusConditions kConditions{"", "M", "-", "kg"};

std::vector<Sample> Samples() {
    return {
        {"toledo", STX + "4 0" + "012500" + "000350" + CR + "7", {STX, CR, 5, 10}},
        {"stx_kg_crlf", STX + "+  12500 kg" + CR + LF, {STX, LF, 1, 1}},
    };
}

// The outputs live across packets, as they do in the scale module.
void Decode(benchmark::State& state, const Sample& sample) {
    QString weightText;
    qint32 weightStatus = 0;
    for (auto _ : state) {
        QStringView packet = sample.packet;
        benchmark::DoNotOptimize(packet);
        benchmark::DoNotOptimize(DecodeDataPacket(packet, sample.format, kConditions, weightText, weightStatus));
        benchmark::DoNotOptimize(weightText.constData());
        benchmark::DoNotOptimize(weightStatus);
    }
    if (weightText.isEmpty()) state.SkipWithError("no weight decoded");
    state.SetItemsProcessed(state.iterations());
}

void FindFraming(benchmark::State& state, const Sample& sample) {
    for (auto _ : state) {
        QStringView packet = sample.packet;
        benchmark::DoNotOptimize(packet);
        qsizetype start = packet.indexOf(sample.format.StartString);
        qsizetype end = packet.indexOf(sample.format.EndString);
        benchmark::DoNotOptimize(start);
        benchmark::DoNotOptimize(end);
    }
    state.SetItemsProcessed(state.iterations());
}

// Keeps the real time per iteration of every repetition, by benchmark name, for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
    }

    // Median over the repetitions; none when the benchmark was filtered out or failed.
    std::optional<double> MedianNs(const std::string& name) const {
        const auto found = times_.find(name);
        if (found == times_.end()) return std::nullopt;
        auto times = found->second;
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::vector<Sample> samples = Samples();
    for (const Sample& sample : samples) {
        benchmark::RegisterBenchmark(("decode/" + sample.name).c_str(), Decode, sample)->Repetitions(5);
        benchmark::RegisterBenchmark(("baseline/" + sample.name).c_str(), FindFraming, sample)->Repetitions(5);
    }
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-14s %12s %12s %8s\n", "packet", "decode ns", "baseline ns", "ratio");
    for (const Sample& sample : samples) {
        const auto decode = reporter.MedianNs("decode/" + sample.name);
        const auto baseline = reporter.MedianNs("baseline/" + sample.name);
        if (!decode || !baseline) continue;
        std::printf("%-14s %12.1f %12.1f %8.2f\n", sample.name.c_str(), *decode, *baseline, *decode / *baseline);
    }
    benchmark::Shutdown();
    return 0;
}

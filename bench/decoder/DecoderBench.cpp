// CPU cost of decoding one packet, beside two peers measured in the same run: the start/end search that any
// decoder must do (the baseline) and a plain decoder written here that gives the same output. Packets of
// 16 B, 256 B and 4 KiB in two layouts; repetitions are interleaved at random and each ratio is taken within
// one repetition, then given as min/median/max. Exits 1 when the decoder misses its aim.
#include "scale/device/PacketDecoder.h"

#include "scale/device/ScaleStatus.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using kestrelon::DecodeDataPacket;
using kestrelon::PacketFormat;
using kestrelon::PacketFraming;
using kestrelon::SCALE_STATUS_GROSS;
using kestrelon::SCALE_STATUS_MOTION;
using kestrelon::SCALE_STATUS_NEGATIVE;
using kestrelon::SCALE_STATUS_UNITS;
using kestrelon::StatusConditions;

const QString STX(QChar(2)), LF(QChar(10)), CR(QChar(13));
const StatusConditions kConditions{"", "M", "-", "kg"};
constexpr double kAim = 3.0;  // decoder CPU time at most this many times the start/end search's

struct Sample {
    std::string name;
    QString packet;
    PacketFormat format;
    QString weight;  // what every decoder must give, with its status
    qint32 status;
};

// Padding of spaces brings each packet to its length: the end search, the condition texts (motion and
// negative are absent, as on a steady positive reading) and the last digit each have the whole field to cover.
std::vector<Sample> Samples() {
    std::vector<Sample> samples;
    for (const int length : {16, 256, 4096}) {
        const QString whole = STX + "+  12500 kg";
        samples.push_back({"whole/" + std::to_string(length),
                           whole + QString(length - whole.size() - 2, u' ') + CR + LF,
                           {STX, LF, 1, 1},
                           "12500",
                           0x60});
        const QString fixed = STX + "4 0" + "012500" + "000350";
        samples.push_back({"fixed/" + std::to_string(length),
                           fixed + QString(length - fixed.size() - 2, u' ') + CR + "7",
                           {STX, CR, 5, 10},
                           "012500",
                           0x20});
    }
    return samples;
}

// The same rules in the plainest form: Qt's searches for the framing and the texts, one character at a time
// for the digits, a new weight text for every packet.
PacketFraming PlainDecode(QStringView packet, const PacketFormat& format, const StatusConditions& conditions,
                          QString& weightText, qint32& weightStatus) {
    if (format.StartString.isEmpty() || format.EndString.isEmpty()) return PacketFraming::NotFramed;
    const qsizetype start = packet.indexOf(format.StartString);
    const qsizetype end = packet.indexOf(format.EndString);
    if (start < 0 || end <= start) return PacketFraming::NotFramed;
    QStringView field = packet.sliced(start, end - start + 1);
    if (format.WeightStartPos >= 2 && format.WeightEndPos >= format.WeightStartPos) {
        const qsizetype first = format.WeightStartPos - 1;
        field = first >= field.size()
                    ? QStringView()
                    : field.sliced(first, std::min<qsizetype>(format.WeightEndPos - first, field.size() - first));
    }
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    qsizetype last = field.size() - 1;
    while (last >= 0 && !isDigit(field[last])) --last;
    if (last < 0) {
        weightText = QString();
        return PacketFraming::Framed;
    }
    const auto occurs = [field](const QString& text) { return !text.isEmpty() && field.contains(text); };
    weightStatus = (conditions.Gross.isEmpty() || occurs(conditions.Gross) ? SCALE_STATUS_GROSS : 0) |
                   (occurs(conditions.Motion) ? SCALE_STATUS_MOTION : 0) |
                   (occurs(conditions.Negative) ? SCALE_STATUS_NEGATIVE : 0) |
                   (conditions.Units.isEmpty() || occurs(conditions.Units) ? SCALE_STATUS_UNITS : 0);
    qsizetype first = last;
    while (first > 0 && (isDigit(field[first - 1]) || field[first - 1] == u'.')) --first;
    const QStringView number = field.sliced(first, last - first + 1);
    weightText = weightStatus & SCALE_STATUS_NEGATIVE ? "-" + number.toString() : number.toString();
    return PacketFraming::Framed;
}

void Search(benchmark::State& state, const Sample& sample) {
    for (auto _ : state) {
        QStringView packet = sample.packet;
        benchmark::DoNotOptimize(packet);
        benchmark::DoNotOptimize(packet.indexOf(sample.format.StartString));
        benchmark::DoNotOptimize(packet.indexOf(sample.format.EndString));
    }
}

enum class Snapshot { None, Shared };

// The module's outputs live across packets; with a snapshot, a copy of the weight text is held meanwhile, as
// the module holds one for its HTTP page (taking the copy is the module's work, not the decoder's).
template <auto Decoder>
void Decode(benchmark::State& state, const Sample& sample, Snapshot snapshot) {
    QString weightText;
    qint32 weightStatus = 0;
    Decoder(sample.packet, sample.format, kConditions, weightText, weightStatus);
    const QString shared = snapshot == Snapshot::Shared ? weightText : QString();
    for (auto _ : state) {
        QStringView packet = sample.packet;
        benchmark::DoNotOptimize(packet);
        benchmark::DoNotOptimize(Decoder(packet, sample.format, kConditions, weightText, weightStatus));
        benchmark::DoNotOptimize(weightText.constData());
        benchmark::DoNotOptimize(weightStatus);
    }
    if (snapshot == Snapshot::Shared && shared.constData() != weightText.constData())
        state.SkipWithError("the shared weight text was copied");
    if (weightText != sample.weight || weightStatus != sample.status)
        state.SkipWithError(("decoded " + weightText.toStdString()).c_str());
}

// Keeps the CPU time per iteration of every repetition, in the order the repetitions ran.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times_[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
    }
    const std::vector<double>* Times(const std::string& name) const {
        const auto found = times_.find(name);
        return found == times_.end() ? nullptr : &found->second;
    }

private:
    std::map<std::string, std::vector<double>> times_;
};

struct Spread {
    double min, median, max;
};

Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
    // Interleaved repetitions unless the command line says otherwise; each one short.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string repetitions = "--benchmark_repetitions=15";
    std::string minTime = "--benchmark_min_time=0.05";
    args.insert(args.begin() + 1, {interleave.data(), repetitions.data(), minTime.data()});
    int count = int(args.size());

    const std::vector<Sample> samples = Samples();
    const std::vector<std::string> kinds = {"search", "decode", "decode+snapshot", "plain"};
    for (const Sample& sample : samples) {
        benchmark::RegisterBenchmark(("search/" + sample.name).c_str(), Search, sample);
        benchmark::RegisterBenchmark(("decode/" + sample.name).c_str(), Decode<DecodeDataPacket>, sample,
                                     Snapshot::None);
        benchmark::RegisterBenchmark(("decode+snapshot/" + sample.name).c_str(), Decode<DecodeDataPacket>, sample,
                                     Snapshot::Shared);
        benchmark::RegisterBenchmark(("plain/" + sample.name).c_str(), Decode<PlainDecode>, sample, Snapshot::None);
    }
    const std::string loadBefore = LoadAverage();
    benchmark::Initialize(&count, args.data());
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nCPU ns per packet, median of the repetitions; ratios min/median/max within one repetition\n");
    std::printf("load average before %s, after %s\n\n", loadBefore.c_str(), LoadAverage().c_str());
    std::printf("%-12s %8s %8s %8s %8s   %-18s %-18s %-18s\n", "packet", "search", "decode", "+snap", "plain",
                "decode/search", "+snap/search", "decode/plain");
    bool met = true;
    int measured = 0;
    for (const Sample& sample : samples) {
        std::map<std::string, const std::vector<double>*> times;
        for (const std::string& kind : kinds) times[kind] = reporter.Times(kind + "/" + sample.name);
        if (std::any_of(times.begin(), times.end(), [](const auto& t) { return t.second == nullptr; })) continue;
        const auto ratio = [&](const std::string& over, const std::string& under) {
            std::vector<double> values;
            for (size_t i = 0; i < std::min(times[over]->size(), times[under]->size()); ++i)
                values.push_back((*times[over])[i] / (*times[under])[i]);
            return SpreadOf(values);
        };
        const Spread decode = ratio("decode", "search"), shared = ratio("decode+snapshot", "search"),
                     plain = ratio("decode", "plain");
        const auto text = [](Spread s) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.2f/%.2f/%.2f", s.min, s.median, s.max);
            return std::string(buffer);
        };
        std::printf("%-12s %8.1f %8.1f %8.1f %8.1f   %-18s %-18s %-18s\n", sample.name.c_str(),
                    SpreadOf(*times["search"]).median, SpreadOf(*times["decode"]).median,
                    SpreadOf(*times["decode+snapshot"]).median, SpreadOf(*times["plain"]).median, text(decode).c_str(),
                    text(shared).c_str(), text(plain).c_str());
        met = met && decode.median <= kAim && shared.median <= kAim;
        ++measured;
    }
    std::printf(
        "\n%s  decoder (with and without a snapshot) at most %.0fx the start/end search at every length, "
        "by the median ratio\n",
        measured == int(samples.size()) && met ? "PASS" : "FAIL", kAim);
    benchmark::Shutdown();
    return measured == int(samples.size()) && met ? 0 : 1;
}

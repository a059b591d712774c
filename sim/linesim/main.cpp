// linesim: a simulated serial line between two pseudo-terminals, for tests and benchmarks.
// Options are described in README.md beside this file and by --help.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "sim/linesim/fault_log.h"
#include "sim/linesim/line.h"
#include "sim/pty/pty.h"

namespace {

// What the command line sets; main turns it into a linesim::LineOptions once parsing is done.
// CLI11 leaves a field untouched when its option is not given, so the initial values here are the
// real defaults and the help texts have to agree with them.
struct Options {
    std::string link_a;
    std::string link_b;
    std::uint32_t baud = 115200;
    bool unpaced = false;
    linesim::FaultSettings faults;
    bool cut = false;  // --cut-after given
    std::uint64_t cut_after = 0;
    std::uint64_t cut_for_ms = 0;
    double latency_ms = 0;  // end A's USB adapter; 0: none
    std::size_t packet = 62;
    std::string log_path;
};

// The signals that stop the line or bring it back arrive through a descriptor the loop polls.
int BlockSignalsIntoFd() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2}) sigaddset(&set, s);
    // Blocking comes first: a signal left unblocked would take its default action and end the
    // process instead of waiting to be read from the descriptor.
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0)
        throw std::runtime_error("cannot block signals");
    const int fd = signalfd(-1, &set, SFD_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot create a signal descriptor");
    return fd;
}

// Puts the run's settings on one line for the log. With --unpaced, --cut-after 100 and --cut-for
// 50 it starts "linesim unpaced seed" and ends "cut-after 100 cut-for 50 ms".
std::string Describe(const Options& o) {
    const std::string pace = o.unpaced ? "unpaced" : "baud " + std::to_string(o.baud);
    char text[256];
    // The pace takes at most 14 characters, the seed 20 digits and each %g about a dozen, so 256
    // bytes hold the text; snprintf would shorten anything longer rather than overrun.
    std::snprintf(text, sizeof text, "linesim %s seed %llu ber %g errors %s drop-rate %g",
                  pace.c_str(), static_cast<unsigned long long>(o.faults.seed),
                  o.faults.bit_error_rate,
                  o.faults.model == linesim::ErrorModel::kUart ? "uart" : "data",
                  o.faults.drop_rate);
    std::string line = text;
    // A length of 0 ms in this text means a cut for good, as it does for --cut-for.
    if (o.cut) {
        line += " cut-after " + std::to_string(o.cut_after) + " cut-for " +
                std::to_string(o.cut_for_ms) + " ms";
    }
    return line;
}

// One end of the line, its slave published under link for the program under test to open.
std::unique_ptr<sim::Pty> OpenEnd(const std::string& link) {
    // Open reports a failure as a null result with the reason in error; thrown from here, it
    // reaches main's one handler.
    std::string error;
    auto end = sim::Pty::Open(link, error);
    if (!end) throw std::runtime_error(error);
    return end;
}

}  // namespace

// Returns 0 after a stop signal and 1 when set-up or the run throws; --help and bad arguments
// leave earlier, with CLI11's own exit code.
int main(int argc, char** argv) {
    Options o;
    CLI::App app{
        "A simulated serial line between two pseudo-terminals: paced as 8N1 at a baud rate, "
        "with seeded bit errors, byte drops and a cut."};
    app.add_option("--a", o.link_a, "Symlink to create for end A's port")->required();
    app.add_option("--b", o.link_b, "Symlink to create for end B's port")->required();
    auto* baud = app.add_option("--baud", o.baud,
                                "Line rate in bits per second, 10 bits per byte (default 115200)")
                     ->check(CLI::Range(1u, 100'000'000u));
    app.add_flag("--unpaced", o.unpaced, "Forward as fast as the ends read and write")
        ->excludes(baud);
    app.add_option("--seed", o.faults.seed, "Seed of the error and drop generators (default 1)");
    app.add_option("--ber", o.faults.bit_error_rate, "Probability that a data bit is flipped")
        ->check(CLI::Range(0.0, 1.0));
    // The transformer swaps the word for its enum value whatever its letter case, so UART and uart
    // both give kUart.
    const std::map<std::string, linesim::ErrorModel> models{
        {"data", linesim::ErrorModel::kDataBits}, {"uart", linesim::ErrorModel::kUart}};
    app.add_option("--errors", o.faults.model,
                   "Bits that --ber reaches: data (the 8 data bits, default) or uart (all 10 "
                   "bits of a character, read as a UART does: framing errors and slips)")
        ->transform(CLI::CheckedTransformer(models, CLI::ignore_case));
    app.add_option("--drop-rate", o.faults.drop_rate, "Probability that a byte is lost")
        ->check(CLI::Range(0.0, 1.0));
    auto* cut_after = app.add_option("--cut-after", o.cut_after,
                                     "Cut the line both ways once this many bytes have crossed it");
    app.add_option("--cut-for", o.cut_for_ms,
                   "Length of the cut in ms; 0 = for good (SIGUSR1 brings it back; SIGUSR2 cuts "
                   "the line for good at any moment)")
        ->needs(cut_after);
    auto* latency =
        app.add_option("--latency", o.latency_ms,
                       "A USB serial adapter in front of end A: a packet not yet full reaches A "
                       "once its first byte has waited this many ms (16 on an FTDI chip, about 1 "
                       "on a CDC-ACM device; default 0, no adapter)")
            ->check(CLI::Range(0.0, 1000.0));
    // An adapter is built only for a latency above 0, so a packet size means nothing without
    // --latency.
    app.add_option("--packet", o.packet,
                   "Bytes of the adapter's packets, which reach A at once when full (default 62)")
        ->check(CLI::Range(std::size_t{1}, std::size_t{65536}))
        ->needs(latency);
    app.add_option("--log", o.log_path, "File to write the record of what the line did");
    // The macro returns from main itself on --help or a parse error, before any signal, file or
    // terminal is touched.
    CLI11_PARSE(app, argc, argv);
    // Asks whether the option was given, not what it holds, so that --cut-after 0 still counts as
    // a cut.
    o.cut = cut_after->count() > 0;

    try {
        // Done before anything is opened: a signal that arrives during set-up stays pending until
        // Run reads it, instead of ending the process with no destructor run.
        const int signal_fd = BlockSignalsIntoFd();
        std::ofstream log_file;
        if (!o.log_path.empty()) {
            log_file.open(o.log_path, std::ios::out | std::ios::trunc);
            if (!log_file) throw std::runtime_error("cannot write " + o.log_path);
        }
        // The log is handed a pointer, null without --log, so log_file is declared before it and
        // destroyed after it.
        linesim::FaultLog log(log_file.is_open() ? &log_file : nullptr);

        linesim::LineOptions options;
        options.baud = o.unpaced ? 0 : o.baud;
        options.faults = o.faults;
        // Rounded to whole microseconds: 1.5 ms becomes 1500, and a value below 0.0005 ms becomes
        // 0, which means no adapter.
        options.adapter_latency = std::chrono::microseconds(std::llround(o.latency_ms * 1000));
        options.adapter_packet = o.packet;
        if (o.cut) options.cut = linesim::Cut(o.cut_after, std::chrono::milliseconds(o.cut_for_ms));

        const auto a = OpenEnd(o.link_a);
        const auto b = OpenEnd(o.link_b);
        log.Note(Describe(o));
        std::printf("linesim ready A=%s (%s) B=%s (%s)\n", a->Link().c_str(),
                    a->SlavePath().c_str(), b->Link().c_str(), b->SlavePath().c_str());
        // Standard output is fully buffered when it is a pipe, so without the flush a program
        // waiting for the ready line would not see it while the line runs.
        std::fflush(stdout);

        // The line works on the masters' descriptors and keeps a reference to the log, so a, b and
        // log must outlive it; being declared earlier, they do.
        linesim::Line line(a->Master(), b->Master(), options, log);
        const int signal = line.Run(signal_fd);
        log.Note("stopped by signal " + std::to_string(signal));
        for (auto d : {linesim::Direction::kAtoB, linesim::Direction::kBtoA}) {
            const std::string totals = linesim::FormatTotals(d, line.totals(d));
            log.Note("totals " + totals);
            std::printf("linesim totals %s\n", totals.c_str());
        }
        std::fflush(stdout);
        close(signal_fd);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "linesim: %s\n", e.what());
        return 1;
    }
    return 0;
}

// linkbench: runs one benchmark scenario and prints its figures as one JSON line.
//   linkbench upload   --port LINE [--baud-code 13] --pdc C:\BIG.BIN --pc C:\BIG.BIN
//   linkbench download --port LINE [--baud-code 13] --pdc C:\BIG.BIN --pc C:\BIG.BIN
//   linkbench batch    --port LINE [--baud-code 13] --pdc-dir C:\SMALL --pc-dir C:\BATCH
//   linkbench batch-call --port LINE [--baud-code 13] --pdc-dir C:\SMALL --pc-dir /host/folder
//   linkbench links    --port LINE --port LINE ... [--baud-code 13] --pdc C:\BIG.BIN --pc-dir DIR
//   linkbench latency  --port LINE [--repeats 21] --exists C:\F.BIN --list C:\MANY
//   linkbench pty-copy --file FILE --out FILE
//   linkbench corpus   --kind scan-log [--size 524288] [--seed 1] --out FILE
//   linkbench codec    --kind scan-log [--size 524288] [--seed 1] [--rounds 5]
//   linkbench constants
// The PC's "C:\" is CADDIS_DRIVE_C, as for every caller of the library.
#include <CLI/CLI.hpp>

#include "bench/driver/constants.h"
#include "bench/driver/corpus_scenarios.h"
#include "bench/driver/scenarios.h"

int main(int argc, char** argv) {
    CLI::App app{"linkbench: one benchmark scenario through liblink_rt"};
    app.require_subcommand(1);
    bench::Link link;
    auto add_link = [&link](CLI::App* command) {
        command->add_option("--port", link.port, "the line the PDC answers on (used as COM 1)")
            ->required();
        command->add_option("--baud-code", link.baud_code, "TX_OpenPort's baud code")
            ->check(CLI::Range(0, 16));
    };

    std::string pdc, pc;
    int code = 0;
    for (const bool upload : {true, false}) {
        auto* command =
            app.add_subcommand(upload ? "upload" : "download",
                               upload ? "one PDC file to the PC" : "one PC file to the PDC");
        add_link(command);
        command->add_option("--pdc", pdc, "the PDC file")->required();
        command->add_option("--pc", pc, "the PC file")->required();
        command->callback([&, upload] { code = bench::Transfer(link, upload, pdc, pc); });
    }

    auto* batch = app.add_subcommand("batch", "every file of a PDC directory, one call each");
    add_link(batch);
    batch->add_option("--pdc-dir", pdc, "the PDC directory")->required();
    batch->add_option("--pc-dir", pc, "the PC folder that receives the files")->required();
    batch->callback([&] { code = bench::Batch(link, pdc, pc); });

    auto* batch_call =
        app.add_subcommand("batch-call", "every file of a PDC directory in one batch call");
    add_link(batch_call);
    batch_call->add_option("--pdc-dir", pdc, "the PDC directory")->required();
    batch_call->add_option("--pc-dir", pc, "the host folder that receives the files")->required();
    batch_call->callback([&] { code = bench::BatchCall(link, pdc, pc); });

    auto* links = app.add_subcommand("links", "one PDC file over several links at once");
    std::vector<std::string> ports;
    links->add_option("--port", ports, "a line a PDC answers on; one link each")->required();
    links->add_option("--baud-code", link.baud_code, "the lines' baud code")
        ->check(CLI::Range(0, 16));
    links->add_option("--pdc", pdc, "the PDC file")->required();
    links->add_option("--pc-dir", pc, "the host folder that receives the copies")->required();
    links->callback([&] { code = bench::Links(ports, link.baud_code, pdc, pc); });

    auto* latency = app.add_subcommand("latency", "medians of open, file-exists and listing");
    add_link(latency);
    int repeats = 21;
    std::string listed;
    latency->add_option("--repeats", repeats, "how many times each is measured")
        ->check(CLI::Range(1, 10000));
    latency->add_option("--exists", pdc, "a PDC file to ask about")->required();
    latency->add_option("--list", listed, "a PDC directory to list")->required();
    latency->callback([&] { code = bench::Latency(link, repeats, pdc, listed); });

    auto* copy = app.add_subcommand("pty-copy", "the same bytes through a bare pty pair");
    std::string file, out;
    copy->add_option("--file", file, "what to copy")->required()->check(CLI::ExistingFile);
    copy->add_option("--out", out, "where the copy goes")->required();
    copy->callback([&] { code = bench::PtyCopy(file, out); });

    std::string kind;
    std::size_t size = 512 * 1024;
    std::uint64_t seed = 1;
    auto add_content = [&](CLI::App* command) {
        command->add_option("--kind", kind, bench::CorpusKinds())->required();
        command->add_option("--size", size, "bytes of it")->check(CLI::Range(1, 1 << 30));
        command->add_option("--seed", seed, "the same seed gives the same bytes");
    };
    auto* corpus = app.add_subcommand("corpus", "seeded content of one kind into a file");
    add_content(corpus);
    corpus->add_option("--out", out, "the file")->required();
    corpus->callback([&] { code = bench::WriteCorpus(kind, size, seed, out); });

    auto* codec =
        app.add_subcommand("codec", "processor time to compress and expand a kind's stream, and to code and repair its frames");
    add_content(codec);
    int rounds = 5;
    codec->add_option("--rounds", rounds, "passes; the median is reported")
        ->check(CLI::Range(1, 1000));
    codec->callback([&] { code = bench::CodecCost(kind, size, seed, rounds); });

    app.add_subcommand("constants", "the protocol's frame overhead, largest chunk and baud codes")
        ->callback([&] { code = bench::PrintConstants(); });

    CLI11_PARSE(app, argc, argv);
    return code;
}

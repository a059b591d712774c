/*
 * Makes seeded test content from a kind's name and writes it to a file. KindNamed looks the name
 * up among the corpus's kinds, CorpusBytes turns a match into bytes, and WriteCorpus reports the
 * outcome and returns 0 on success or 1 on failure.
 */
#include <fstream>
#include <optional>

#include "bench/driver/corpus_scenarios.h"
#include "bench/driver/report.h"
#include "tests/support/corpus.h"

namespace bench {
namespace {

std::optional<caddis_test::Content> KindNamed(const std::string& name) {
    for (const auto content : caddis_test::kEveryContent)
        if (caddis_test::ContentName(content) == name) return content;
    return std::nullopt;
}

}  // namespace

std::string CorpusKinds() {
    std::string names;
    for (const auto content : caddis_test::kEveryContent) {
        if (!names.empty()) names += ", ";
        names += caddis_test::ContentName(content);
    }
    return names;
}

std::optional<std::vector<std::uint8_t>> CorpusBytes(const std::string& kind, std::size_t size,
                                                     std::uint64_t seed) {
    const auto content = KindNamed(kind);
    if (!content) return std::nullopt;
    return caddis_test::MakeContent(*content, size, seed);
}

int WriteCorpus(const std::string& kind, std::size_t size, std::uint64_t seed,
                const std::string& out) {
    Report report("corpus");
    report.Add("kind", kind);
    const auto bytes = CorpusBytes(kind, size, seed);
    bool ok = false;
    // For an unknown kind the file is not even opened, so whatever stands at out is left as it
    // was.
    if (bytes) {
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes->data()),
                   static_cast<std::streamsize>(bytes->size()));
        // Closed before the state is read, so that a failure to flush the last bytes counts; a
        // failed open shows there too.
        file.close();
        ok = file.good();
    }
    report.Add("result", ok ? 1 : 0);
    report.Add("bytes", static_cast<long long>(ok ? bytes->size() : 0));
    report.Print();
    return ok ? 0 : 1;
}

}  // namespace bench

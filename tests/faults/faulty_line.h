// The real library and pdcsim joined by linesim at 115200 baud: the library opens linesim's end
// A as COM 1, pdcsim serves end B. Every test names the seed of the line's faults; the variable
// CADDIS_FAULT_SEED replays a failure with the same faults at the same offsets.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "link_rt/link_rt.h"
#include "tests/support/linesim_process.h"
#include "tests/support/pdcsim_process.h"
#include "tests/support/random_text.h"
#include "tests/support/temp_root.h"
#include "tests/support/test_settings.h"

namespace caddis_test {

class FaultyLine : public ::testing::Test {
protected:
    TempRoot line_dir;
    std::unique_ptr<LinesimProcess> line;
    PdcsimProcess sim;  // stops before linesim does
    TempRoot pc;        // the PC's C:\ (folder)
    std::uint32_t seed = 0;

    void TearDown() override {
        TX_ClosePort();
        if (!HasFailure()) return;
        if (line && line->pid() > 0) StopLine();  // which completes the log
        std::cout << "linesim log:\n" << ReadText(line_dir.Path() / "line.log");
        std::cout << "pdcsim trace, the end:\n"
                  << LastLines(ReadText(line_dir.Path() / "pdcsim.trace"), 60);
    }

    static std::string LastLines(const std::string& text, std::size_t count) {
        std::size_t start = text.size();
        for (std::size_t seen = 0; start > 0 && seen <= count;)
            if (text[--start] == '\n') ++seen;
        return text.substr(start == 0 ? 0 : start + 1);
    }

    std::filesystem::path Pdc(const std::string& relative) const { return sim.Root() / relative; }

    // Starts the line with these faults, pdcsim behind it and opens the link.
    void Connect(const std::vector<std::string>& faults, std::uint32_t default_seed) {
        ::setenv("CADDIS_DRIVE_C", pc.Path().c_str(), 1);
        seed = SeedFromEnv("CADDIS_FAULT_SEED", default_seed);
        std::cout << "line seed " << seed << " (replay with CADDIS_FAULT_SEED=" << seed << ")\n";
        RecordProperty("seed", static_cast<int>(seed));
        const std::string log = line_dir.Path() / "line.log";
        std::vector<std::string> args = {"--baud", "115200", "--seed", std::to_string(seed),
                                         "--log",  log};
        args.insert(args.end(), faults.begin(), faults.end());
        line = std::make_unique<LinesimProcess>(line_dir, args);
        sim.ServePort(line->link_b());
        sim.TraceTo(line_dir.Path() / "pdcsim.trace");
        ASSERT_TRUE(sim.Start()) << "pdcsim did not get ready on " << line->link_b();
        ::setenv("LINK_RT_COM1", line->link_a().c_str(), 1);
        ASSERT_EQ(TX_OpenPort(0, 1, 13, 8, 0, 1), LINK_RT_OK);
    }

    // Stops pdcsim and the line; returns the line's totals, one line per direction
    // ("linesim totals A>B carried 10 delivered 9 flipped 1 bytes 2 bits dropped 1 cut 0").
    std::string StopLine() {
        sim.Stop();
        line->Signal(SIGTERM);
        std::string totals;
        EXPECT_EQ(line->WaitExit(In(std::chrono::seconds(5)), &totals), 0);
        std::cout << totals;
        return totals;
    }

    // The sum over both directions of a total ("flipped", "dropped" or "cut").
    static std::uint64_t Total(const std::string& totals, const std::string& what) {
        const std::regex field(what + " ([0-9]+)");
        std::uint64_t sum = 0;
        for (std::sregex_iterator it(totals.begin(), totals.end(), field), end; it != end; ++it)
            sum += std::stoull((*it)[1].str());
        return sum;
    }
};

}  // namespace caddis_test

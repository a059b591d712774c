// The dock's parts that need no device: where it keeps things (the spool, the device's folder,
// the push ledger's file), what the push ledger remembers and forgets, and its log lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "cli/dock/dock_log.h"
#include "cli/dock/push_ledger.h"
#include "cli/dock/spool.h"
#include "tests/support/temp_root.h"

namespace cli::dock {
namespace {

namespace fs = std::filesystem;
using caddis_test::ReadText;
using caddis_test::TempRoot;
using caddis_test::WriteText;

// Sets (or, with nullptr, takes away) an environment variable for one scope.
class ScopedVariable {
public:
    // The pointer is kept, not the text, so the name must outlive this object; the string literals
    // passed in this file do.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        // The old value is copied because the pointer getenv returns may not survive the setenv or
        // unsetenv that follows.
        if (const char* before = std::getenv(name)) before_ = before;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // An unset variable and an empty one are told apart: an empty optional means unset again,
    // while a variable that was set to "" gets "" back.
    ~ScopedVariable() { before_ ? ::setenv(name_, before_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> before_;
};

TEST(DockSpool, CaddisSpoolThenXdgDataHomeThenHome) {
    const struct {
        const char* spool;
        const char* data_home;
        const char* expected;
    } cases[] = {
        {"/var/lib/caddis/spool", "/data", "/var/lib/caddis/spool"},
        {nullptr, "/data", "/data/caddis/dock"},
        {"relative/spool", "also/relative", "/home/op/.local/share/caddis/dock"},  // ignored
        {"", nullptr, "/home/op/.local/share/caddis/dock"},
    };
    const ScopedVariable home("HOME", "/home/op");
    for (const auto& c : cases) {
        // Made anew for each case and undone at the end of the iteration, so one row's variables
        // cannot leak into the next. HOME stays set around the whole loop as the last fallback.
        const ScopedVariable spool("CADDIS_SPOOL", c.spool);
        const ScopedVariable data("XDG_DATA_HOME", c.data_home);
        // A null spool is replaced before it is printed, since streaming a null char pointer is
        // undefined.
        EXPECT_EQ(Spool(), fs::path(c.expected)) << (c.spool ? c.spool : "(unset)");
    }
}

TEST(DockSpool, TheDevicesFolderAndItsLedgerNeverMeet) {
    const ScopedVariable spool("CADDIS_SPOOL", "/spool");
    // An empty pattern falls back to a folder named by the serial number under the spool, which is
    // why CADDIS_SPOOL is set first.
    EXPECT_EQ(CollectFolder("", "SN-1"), fs::path("/spool/SN-1"));
    EXPECT_EQ(CollectFolder("/srv/{serial}/in/{serial}", "SN-1"), fs::path("/srv/SN-1/in/SN-1"));
    EXPECT_EQ(CollectFolder("/srv/scans", "SN-1"), fs::path("/srv/scans"));
    // A serial number that holds the placeholder itself is put in once.
    EXPECT_EQ(CollectFolder("/srv/{serial}", "{serial}"), fs::path("/srv/{serial}"));
    // Serial numbers as folder names never begin with a dot: the ledgers' folder is none of them.
    EXPECT_EQ(LedgerFile("SN-1"), fs::path("/spool/.pushed/SN-1"));
}

TEST(DockPushLedger, HoldsWhatItRecordedAcrossASaveAndNothingElse) {
    TempRoot root;
    const fs::path file = root.Path() / "spool" / ".pushed" / "SN-1";
    // The modification time is about 1.7e18 ns, where neighbouring doubles lie 256 apart. Storing
    // it as a floating-point number would therefore lose the single nanosecond added further down.
    const PushedFile prices{"/srv/prices/PRICES.DAT", 1200, 1'700'000'000'123'456'789, 1200,
                            "2026-12-16T08:14:03"};
    {
        // A missing file loads as an empty ledger rather than an error. Nothing here creates
        // spool/.pushed either, so Save has to manage without it.
        PushLedger ledger = PushLedger::Load(file);  // none yet
        EXPECT_FALSE(ledger.Holds("C:\\DATA\\PRICES.DAT", prices));
        ledger.Record("C:\\DATA\\PRICES.DAT", prices);
        ASSERT_TRUE(ledger.Save().Ok());
    }
    // Loaded afresh after the first ledger is gone, so what it holds can only have come from the
    // file.
    const PushLedger ledger = PushLedger::Load(file);
    EXPECT_TRUE(ledger.Holds("C:\\DATA\\PRICES.DAT", prices));
    EXPECT_FALSE(ledger.Holds("C:\\DATA\\ITEMS.DAT", prices));
    // Any side changed: the PC file (size, time, another file) or the device's.
    PushedFile changed = prices;
    // Each change starts again from the recorded values, so exactly one field differs and a match
    // can't be refused for another reason.
    changed.pc_modified_ns += 1;
    EXPECT_FALSE(ledger.Holds("C:\\DATA\\PRICES.DAT", changed));
    changed = prices;
    changed.device_modified = "2026-12-16T08:14:04";
    EXPECT_FALSE(ledger.Holds("C:\\DATA\\PRICES.DAT", changed));
    changed = prices;
    changed.pc_path = "/srv/other/PRICES.DAT";
    EXPECT_FALSE(ledger.Holds("C:\\DATA\\PRICES.DAT", changed));
    EXPECT_EQ(caddis_test::Names(file.parent_path()), std::vector<std::string>{"SN-1"})
        << "no temporary left";
}

TEST(DockPushLedger, ALineThatDoesNotReadIsForgottenNotTrusted) {
    TempRoot root;
    const fs::path file = root.Path() / "ledger";
    WriteText(file,
              "C:\\A.DAT\t/p/A.DAT\t5\t100\t5\t2026-01-01T00:00:00\n"
              "C:\\B.DAT\t/p/B.DAT\tfive\t100\t5\t2026-01-01T00:00:00\n"
              "C:\\C.DAT\t/p/C.DAT\t5\n");
    const PushLedger ledger = PushLedger::Load(file);
    EXPECT_TRUE(ledger.Holds("C:\\A.DAT", {"/p/A.DAT", 5, 100, 5, "2026-01-01T00:00:00"}));
    // The size asked for is 0 because that is what a lenient parse of "five" would give; a line
    // half read that way would match here.
    EXPECT_FALSE(ledger.Holds("C:\\B.DAT", {"/p/B.DAT", 0, 100, 5, "2026-01-01T00:00:00"}));
    // Zeros and an empty time stand where the cut-off line has no fields, to catch a reader that
    // fills in defaults.
    EXPECT_FALSE(ledger.Holds("C:\\C.DAT", {"/p/C.DAT", 5, 0, 0, ""}));
}

// The log's lines as a file receives them.
std::string Logged(DockLog::Style style, void (*write)(DockLog&, Report&)) {
    std::FILE* to = std::tmpfile();
    Report report;
    DockLog log("SN-\x1b[2J", style, report, to);
    write(log, report);
    // A stream that was just written must be repositioned before it is read, and reading has to
    // start at the first line.
    std::rewind(to);
    std::string text;
    // The int keeps EOF distinct from a 0xff byte, which a char could confuse.
    for (int c; (c = std::fgetc(to)) != EOF;) text += static_cast<char>(c);
    std::fclose(to);
    return text;
}

TEST(DockLogLines, EachNamesTheDeviceWithThePriorityOnlyForTheJournal) {
    // It captures nothing, so it converts to the plain function pointer Logged takes. Each call to
    // Logged runs it on a new Report and log.
    const auto actions = [](DockLog& log, Report& report) {
        log.Info("collected C:\\A.DAT -> /spool/A.DAT (3 bytes)");
        report.Fail(PDCLINK_PC_IO_FAIL, "/spool/B.DAT", "No space left on device");
        log.Warning("/p/long-name.dat is not an 8.3 name: not pushed");
        // The expected text has the failure ahead of the warning although this call comes last:
        // the failure is already written by the time the warning is, and this call must not repeat
        // it.
        log.Failures();
        EXPECT_TRUE(report.TakeUntold().empty()) << "each failure told once";
        EXPECT_TRUE(report.Failures().front().told);
    };
    EXPECT_EQ(Logged(DockLog::Style::kJournal, actions),
              "<6>SN-\\x1b[2J: collected C:\\A.DAT -> /spool/A.DAT (3 bytes)\n"
              "<3>SN-\\x1b[2J: failed /spool/B.DAT: No space left on device\n"
              "<4>SN-\\x1b[2J: /p/long-name.dat is not an 8.3 name: not pushed\n");
    EXPECT_EQ(Logged(DockLog::Style::kPlain, actions),
              "SN-\\x1b[2J: collected C:\\A.DAT -> /spool/A.DAT (3 bytes)\n"
              "SN-\\x1b[2J: failed /spool/B.DAT: No space left on device\n"
              "SN-\\x1b[2J: /p/long-name.dat is not an 8.3 name: not pushed\n");
    // With no output at all, the checks inside the lambda still run, so a failure counts as told
    // even in this style.
    EXPECT_EQ(Logged(DockLog::Style::kNone, actions), "");
}

}  // namespace
}  // namespace cli::dock

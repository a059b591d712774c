/*
 * Draws transfer progress in place with ANSI sequences. Attach hands a link the address of a Row;
 * each report then comes back through OnProgress to Update, which stores the row's text and,
 * unless it is too soon, has Draw rewrite every row from the stored texts. One mutex guards texts,
 * timing and output across rows. The links keep raw pointers into the board, so it must outlive
 * their last report.
 */
#include "cli/progress.h"

#include <cinttypes>

#include "cli/interrupt.h"
#include "cli/printable.h"
#include "cli/terminal.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

std::string Bytes(std::uint64_t n) {
    char text[32];
    if (n < 1024)
        std::snprintf(text, sizeof text, "%" PRIu64 " B", n);
    else if (n < 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f KiB", n / 1024.0);
    else if (n < 1024ull * 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f MiB", n / (1024.0 * 1024));
    else
        std::snprintf(text, sizeof text, "%.2f GiB", n / (1024.0 * 1024 * 1024));
    return text;
}

// Cuts at either separator, as the path may be in Windows or POSIX form: "C:\a\b.txt" gives
// "b.txt". A null path gives "".
std::string BaseName(const char* path) {
    if (!path) return "";
    std::string name(path);
    const auto cut = name.find_last_of("/\\");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

}  // namespace

ProgressBoard::ProgressBoard(bool enabled, std::FILE* out, const std::vector<std::string>& labels)
    : enabled_(enabled), out_(out) {
    for (std::size_t i = 0; i < labels.size(); ++i)
        rows_.push_back(std::make_unique<Row>(
            Row{this, i, labels.size() > 1 ? Printable(labels[i]) : std::string(), std::string()}));
}

ProgressBoard::~ProgressBoard() { Finish(); }

void ProgressBoard::Attach(pdclink* link, std::size_t row) {
    // When disabled, no callback is set, so drawn_ stays false and Finish writes nothing.
    if (enabled_ && row < rows_.size()) pdclink_set_progress(link, &OnProgress, rows_[row].get());
}

std::string ProgressBoard::Describe(const pdclink_progress& p) {
    // The name is the device's (or the PC's): shown, never obeyed by the terminal.
    std::string text = std::to_string(p.file_index + 1) + "/" + std::to_string(p.file_count) + " " +
                       Printable(BaseName(p.file)) + "  " + Bytes(p.bytes_done) + " of " +
                       Bytes(p.bytes_total);
    if (p.bytes_per_second > 0) {
        text += "  " + Bytes(static_cast<std::uint64_t>(p.bytes_per_second)) + "/s";
        if (p.bytes_total > p.bytes_done) {
            // Whole seconds, and minutes are not carried into hours: 150 s left shows as 2:30,
            // 3700 s as 61:40. The enclosing test on the rate keeps this from dividing by zero.
            const auto left = static_cast<std::uint64_t>(
                static_cast<double>(p.bytes_total - p.bytes_done) / p.bytes_per_second);
            char eta[32];
            std::snprintf(eta, sizeof eta, "  %" PRIu64 ":%02" PRIu64 " left", left / 60,
                          left % 60);
            text += eta;
        }
    }
    return text;
}

int ProgressBoard::OnProgress(const pdclink_progress* progress, void* user) {
    auto& row = *static_cast<Row*>(user);
    row.board->Update(row, *progress);
    // A Ctrl+C that came between two calls stops the next one at its first report.
    return interrupt::Requested() ? 1 : 0;
}

void ProgressBoard::Update(Row& row, const pdclink_progress& progress) {
    std::lock_guard lock(mutex_);
    row.text = Describe(progress);
    // Redrawn when a file begins or ends, else at most ten times a second.
    const auto now = Clock::now();
    const bool edge =
        progress.file_index != last_file_ || progress.file_bytes_done == progress.file_bytes_total;
    // The text stored above is kept even when this returns, so the next draw, whichever row causes
    // it, shows it.
    if (!edge && now - last_draw_ < std::chrono::milliseconds(100)) return;
    last_file_ = progress.file_index;
    last_draw_ = now;
    Draw();
}

void ProgressBoard::Draw() {
    const std::size_t width = terminal::Width(out_) - 1;  // the last column would wrap
    std::string frame;
    if (rows_.size() == 1) {
        frame = "\r" + rows_[0]->text.substr(0, width) + "\x1b[K";
    } else {
        // Each row ends in a newline, so the cursor rests one line below the block and going up by
        // the number of rows reaches its first line. The first frame must not go up, or it would
        // overwrite earlier output.
        if (drawn_) frame = "\x1b[" + std::to_string(rows_.size()) + "A";
        for (const auto& row : rows_) {
            const std::string text = row->label + "  " + row->text;
            frame += "\r" + text.substr(0, width) + "\x1b[K\n";
        }
    }
    drawn_ = true;
    std::fputs(frame.c_str(), out_);
    std::fflush(out_);
}

void ProgressBoard::Finish() {
    std::lock_guard lock(mutex_);
    // Makes a second call harmless, as when the destructor follows an explicit Finish.
    if (!drawn_) return;
    if (rows_.size() == 1)
        std::fputs("\r\x1b[K", out_);
    else
        std::fputs(("\x1b[" + std::to_string(rows_.size()) + "A\r\x1b[J").c_str(), out_);
    std::fflush(out_);
    drawn_ = false;
}

}  // namespace cli

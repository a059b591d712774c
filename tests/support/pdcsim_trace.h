// What pdcsim's trace (--trace, PdcsimProcess::TraceTo) says a request carried: the stream bytes
// of the last request of a type, for tests that check a transfer continued rather than started
// over.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace caddis_test {

// The stream bytes of the last request of this type, as the device's trace shows them: what it
// sent ('>') for a GET, what it received ('<') for a PUT. Each frame of the request's stream
// counts once: one sent again (a loaded machine delays acknowledgements) carries nothing new.
// from: where in the trace to begin (its size before a call, since a new link's requests may
// have the seqs of an earlier link's).
inline std::uint64_t StreamBytesOfLast(const std::filesystem::path& trace,
                                       const std::string& request, char way,
                                       std::uintmax_t from = 0) {
    std::ifstream in(trace);
    in.seekg(static_cast<std::streamoff>(from));
    const std::regex data(std::string(1, way) + " DATA(_END)? seq (\\d+) tag (\\d+) len (\\d+)");
    const std::regex asked("< " + request + " seq (\\d+) ");
    std::map<std::uint64_t, std::uint64_t> frames;  // seq -> bytes, of the stream asked last
    std::string tag;  // a request asked again keeps its seq, which tags its stream
    std::smatch match;
    for (std::string line; std::getline(in, line);) {
        if (std::regex_search(line, match, asked) && match[1] != tag) {
            tag = match[1];
            frames.clear();
        }
        if (std::regex_search(line, match, data) && match[3] == tag)
            frames[std::stoull(match[2])] = std::stoull(match[4]);
    }
    std::uint64_t bytes = 0;
    for (const auto& [seq, length] : frames) bytes += length;
    return bytes;
}

// How many requests of this type (by their seq: one asked again counts once) the device's trace
// shows.
inline std::size_t RequestsOf(const std::filesystem::path& trace, const std::string& request) {
    std::ifstream in(trace);
    const std::regex asked("< " + request + " seq (\\d+) ");
    std::set<std::string> seqs;
    std::smatch match;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, match, asked)) seqs.insert(match[1]);
    return seqs.size();
}

}  // namespace caddis_test

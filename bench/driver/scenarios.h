// The benchmark scenarios. Each opens what it needs, measures, and prints one Report line;
// the result is the process's exit status (0 when every library call succeeded).
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Link {
    std::string port;    // the line's path, given to the library as COM 1
    int baud_code = 13;  // TX_OpenPort's baud code (13 = 115200, 16 = 921600)
};

// One file, one call: PDC to PC when upload, else PC to PDC (into pdc_path's directory).
int Transfer(const Link& link, bool upload, const std::string& pdc_path,
             const std::string& pc_path);

// Every file of a PDC directory to a PC folder, one call per file with its place in the batch,
// as the dialog copies a selection. Only the calls are timed, not the listing before them.
int Batch(const Link& link, const std::string& pdc_dir, const std::string& pc_dir);

// Every file of a PDC directory to a PC folder (a host path) in one pdclink_get_files call.
// Only the call is timed.
int BatchCall(const Link& link, const std::string& pdc_dir, const std::string& pc_dir);

// The same PDC file to pc_dir/<i>.BIN over one link per port at once, a thread each; the time
// is from the moment every link is open until the last file is in.
int Links(const std::vector<std::string>& ports, int baud_code, const std::string& pdc_file,
          const std::string& pc_dir);

// Medians over repeats of: opening the link, asking whether a file exists, listing a directory.
int Latency(const Link& link, int repeats, const std::string& exists_path,
            const std::string& list_path);

// The same bytes through a bare pseudo-terminal pair: one process writes the file into the
// master, this one reads the slave into out.
int PtyCopy(const std::string& file, const std::string& out);

}  // namespace bench

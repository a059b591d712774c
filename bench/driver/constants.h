// The protocol's figures that bench/run computes its limits and arguments from, printed by
// `linkbench constants`, so that the script never keeps copies of them.
#pragma once

namespace bench {

// Prints one JSON line: frame_overhead, max_chunk and baud_codes (each rate's TX_OpenPort code).
int PrintConstants();

}  // namespace bench

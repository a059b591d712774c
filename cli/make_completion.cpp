// Writes caddis-cli's bash completion at build time: make_completion TEMPLATE OUTPUT.
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/completion.h"

int main(int argc, char** argv) {
    // Wrong usage ends with 2, a failed read, fill or write with 1, so a build step that runs this
    // stops on either.
    if (argc != 3) {
        std::cerr << "usage: make_completion TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream template_text;
    template_text << in.rdbuf();
    // A failed open sets the stream's fail bit and the copy through rdbuf() does not clear it, so
    // a missing template is caught here.
    if (!in) {
        std::cerr << "make_completion: cannot read " << argv[1] << "\n";
        return 1;
    }
    const auto completion = cli::FillCompletion(template_text.str());
    if (!completion) {
        std::cerr << "make_completion: " << argv[1] << ": " << completion.Error().why << "\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << *completion;
    // Flushing before the test brings out write errors that would otherwise surface only in the
    // destructor, unseen. A failed open ends here too.
    if (!out.flush()) {
        std::cerr << "make_completion: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}

// ports: the system's serial ports, or the terminals given, and which are cradles. No port is
// opened: what is shown is what the system says of each.
#include "cli/commands/commands.h"
#include "cli/ports.h"

namespace cli {

void RunPorts(const Args& args, Device&, Report& report) {
    std::vector<PortFacts> ports;
    if (args.operands.empty()) {
        auto listed = ListPorts();
        if (!listed) return report.Fail(listed.Error().code, "ports", listed.Error().why);
        ports = std::move(*listed);
    }
    for (const auto& path : args.operands) {
        auto described = DescribePort(path);
        if (described)
            ports.push_back(std::move(*described));
        else
            report.Fail(described.Error().code, path, described.Error().why);
    }
    report.Result() = PortsJson(ports);
    if (ports.empty() && args.operands.empty()) return report.Line("no serial ports found");
    if (!ports.empty())
        for (auto& line : PortTable(ports)) report.Line(std::move(line));
}

}  // namespace cli

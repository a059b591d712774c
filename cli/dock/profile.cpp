// The profile's text to a Profile: toml++ parses, then each key is checked where it stands, so
// that every message names the line the user has to change. Reading goes on past a fault and
// the earliest one in the file is told: the first a reader would meet.
#include "cli/dock/profile.h"

// toml++ compiled into this file alone, with exceptions off: text that does not parse is a
// result to read, never an exception through the command line. (Debian's libtomlplusplus.so is
// built with exceptions, hence the header-only form.)
#define TOML_HEADER_ONLY 1
// Has to be defined before the include. With it at 0, toml::parse returns a parse_result that is
// tested for success, as ParseProfile does.
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

#include <algorithm>

#include "cli/glob.h"
#include "cli/pdc_names.h"
#include "link_rt/pdclink.h"

namespace cli::dock {
namespace {

// Text for the "unknown key" messages only; the comparisons in Read, ReadDevices and ReadKey
// decide what is accepted, so a new key has to be added in both places. docking and device are in
// the top-level list alone, because a device's table may hold neither.
constexpr const char* kDeviceKeys = "into, remove_after_copy, set_clock, collect, push";
constexpr const char* kTopLevelKeys =
    "docking, into, remove_after_copy, set_clock, collect, push, device";
constexpr std::string_view kPlaceholder = "{serial}";

// Something wrong in the profile, with the line to name in the message. Faults are gathered in the
// order the reader meets them, which need not be the file's order.
struct Fault {
    int line = 0;
    std::string what;
};

int LineOf(const toml::source_region& source) { return static_cast<int>(source.begin.line); }

// For "into is a string, not an integer".
std::string TypeName(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::table: return "a table";
        case toml::node_type::array: return "a list";
        case toml::node_type::string: return "a string";
        case toml::node_type::integer: return "an integer";
        case toml::node_type::floating_point: return "a number";
        case toml::node_type::boolean: return "true or false";
        case toml::node_type::date: return "a date";
        case toml::node_type::time: return "a time";
        case toml::node_type::date_time: return "a date and time";
        case toml::node_type::none: break;
    }
    return "nothing";
}

// Whether a name before the last one holds a wildcard: "C:\*\A.DAT", "/srv/*/a.dat".
bool WildcardBeforeLast(std::string_view path, char separator) {
    // The part before the last separator is searched: "C:\*\A.DAT" is cut to "C:\*" and refused,
    // "C:\SCANS\*.DAT" to "C:\SCANS" and passes. A path without a separator has only a last name,
    // so the answer is false.
    const auto cut = path.rfind(separator);
    return cut != std::string_view::npos && HasWildcard(path.substr(0, cut));
}

// The reason a collect path is refused, "" when it is good. The wildcard rules come first, so
// their messages win over the general one for PDC paths.
std::string WhyNotCollectPath(std::string_view path, bool recursive) {
    if (WildcardBeforeLast(path, '\\')) return "a wildcard only in the last name";
    if (recursive && HasWildcard(path)) return "recursive takes a directory, not a wildcard";
    return WhyNotPdcPath(path, true);
}

std::string WhyNotPushDirectory(std::string_view path) {
    if (HasWildcard(path)) return "not a directory path: a wildcard names files";
    return WhyNotPdcPath(path, false);
}

// The first "{...}" in text that is not {serial}, "" when there is none.
std::string_view UnknownPlaceholder(std::string_view text) {
    // Each "{" is tried in turn: "/srv/{serial}/{model}" passes over "{serial}" and gives
    // "{model}". Without a closing brace the rest of the text is the placeholder, so
    // "/srv/{serial" gives "{serial".
    for (auto at = text.find('{'); at != std::string_view::npos; at = text.find('{', at + 1)) {
        const auto end = text.find('}', at);
        const auto placeholder =
            text.substr(at, end == std::string_view::npos ? end : end - at + 1);
        if (placeholder != kPlaceholder) return placeholder;
    }
    return {};
}

// Turns a parsed table into a Profile, noting faults instead of stopping at them. A profile read
// with faults is incomplete, with refused values left out or empty, so FirstFault has to be asked
// before it is used.
class ProfileReader {
public:
    explicit ProfileReader(const ProfileEnvironment& environment) : environment_(environment) {}

    Profile Read(const toml::table& root) {
        Profile profile;
        for (auto&& [key, node] : root) {
            if (key == "docking") {
                if (auto docking = Bool(node, "docking")) profile.docking = *docking;
            } else if (key != "device") {
                ReadKey(key, node, profile.every_device, kTopLevelKeys);
            }
        }
        // After every top-level key: a device's profile starts from them.
        if (const toml::node* devices = root.get("device")) ReadDevices(*devices, profile);
        return profile;
    }

    // The earliest fault in the file, if any.
    const Fault* FirstFault() const {
        // toml++ hands out a table's keys sorted by name, not in file order, and the device tables
        // are read last, so the first fault noted may stand far down the file. Of several on one
        // line, min_element gives the one noted first. The pointer leads into faults_ and is good
        // only while the reader lives.
        const auto first = std::min_element(
            faults_.begin(), faults_.end(),
            [](const Fault& a, const Fault& b) { return a.line < b.line; });
        return first == faults_.end() ? nullptr : &*first;
    }

private:
    void Wrong(const toml::source_region& at, std::string what) {
        faults_.push_back({LineOf(at), std::move(what)});
    }

    void Unknown(const toml::key& key, const char* known) {
        Wrong(key.source(),
              "unknown key " + std::string(key.str()) + " (known here: " + known + ")");
    }

    void ReadDevices(const toml::node& node, Profile& profile) {
        const toml::table* devices = node.as_table();
        if (devices == nullptr)
            return Wrong(node.source(), "device is a table of [device.\"<serial>\"] tables, not " +
                                            TypeName(node));
        for (auto&& [serial, table] : *devices) {
            const std::string name = "device.\"" + std::string(serial.str()) + "\"";
            // Noted without skipping the table: its keys are still read, since one of them may
            // hold an earlier fault.
            if (serial.str().empty()) Wrong(serial.source(), name + " names no serial number");
            const toml::table* keys = table.as_table();
            if (keys == nullptr) {
                Wrong(table.source(), name + " is a table, not " + TypeName(table));
                continue;
            }
            // A copy of the top-level settings, which the device's own keys then overwrite one by
            // one. With remove_after_copy = true at the top and only into in the device's table,
            // the device keeps the true.
            DeviceProfile merged = profile.every_device;
            for (auto&& [key, value] : *keys) {
                if (key == "docking")
                    Wrong(key.source(), "docking is top-level only, not per device");
                else
                    ReadKey(key, value, merged, kDeviceKeys);
            }
            profile.by_serial.emplace(serial.str(), std::move(merged));
        }
    }

    // One key of what a device gets, into device.
    void ReadKey(const toml::key& key, const toml::node& node, DeviceProfile& device,
                 const char* known) {
        // A value of the wrong type leaves the setting as it was; the fault noted by String or
        // Bool fails the profile anyway.
        if (key == "into") {
            if (auto into = String(node, "into")) device.into = Into(node.source(), *into);
        } else if (key == "remove_after_copy") {
            if (auto remove = Bool(node, "remove_after_copy")) device.remove_after_copy = *remove;
        } else if (key == "set_clock") {
            if (auto set_clock = Bool(node, "set_clock")) device.set_clock = *set_clock;
        } else if (key == "collect") {
            // Replaces the whole list: a device with its own [[collect]] gets none of the
            // top-level collect rules. push works the same way.
            device.collect = Collect(node);
        } else if (key == "push") {
            device.push = Push(node);
        } else {
            Unknown(key, known);
        }
    }

    std::vector<CollectRule> Collect(const toml::node& node) {
        std::vector<CollectRule> rules;
        for (const toml::table* entry : Entries(node, "collect")) {
            CollectRule rule;
            // Stays empty both when the key is absent and when its value is no string; contains()
            // below tells the two apart, so that a wrong type is not reported as a missing path
            // too.
            std::optional<std::string> path;
            for (auto&& [key, value] : *entry) {
                if (key == "path") {
                    path = String(value, "path");
                    rule.line = LineOf(value.source());
                } else if (key == "recursive") {
                    if (auto recursive = Bool(value, "recursive")) rule.recursive = *recursive;
                } else {
                    Unknown(key, "path, recursive");
                }
            }
            if (!entry->contains("path")) Wrong(entry->source(), "[[collect]] has no path");
            if (!path) continue;
            // Checked only after all the entry's keys are read, because the verdict depends on
            // recursive, which may come before or after path. The fault still names the path's
            // line, kept in rule.line.
            if (auto why = WhyNotCollectPath(*path, rule.recursive); !why.empty())
                faults_.push_back({rule.line, "collect path " + *path + ": " + why});
            rule.pdc_path = NormalPdcPath(*path);
            rules.push_back(std::move(rule));
        }
        return rules;
    }

    std::vector<PushRule> Push(const toml::node& node) {
        std::vector<PushRule> rules;
        for (const toml::table* entry : Entries(node, "push")) {
            PushRule rule;
            std::optional<std::string> path, to;
            for (auto&& [key, value] : *entry) {
                if (key == "path") {
                    path = String(value, "path");
                    rule.line = LineOf(value.source());
                    // Leaves this key only; the entry's other keys are still checked.
                    if (!path) continue;
                    // Here the separator is "/", as the path is on the PC; the device directory in
                    // "to" may hold no wildcard at all.
                    if (WildcardBeforeLast(*path, '/'))
                        Wrong(value.source(),
                              "push path " + *path + ": a wildcard only in the last name");
                    else
                        rule.pc_path = PcPath(value.source(), "push path", *path);
                } else if (key == "to") {
                    to = String(value, "to");
                    if (!to) continue;
                    if (auto why = WhyNotPushDirectory(*to); !why.empty())
                        Wrong(value.source(), "push to " + *to + ": " + why);
                    rule.pdc_dir = NormalPdcPath(*to);
                } else {
                    Unknown(key, "path, to");
                }
            }
            for (const char* needed : {"path", "to"})
                if (!entry->contains(needed))
                    Wrong(entry->source(), std::string("[[push]] has no ") + needed);
            // A rule needs both strings. One left out here already has its fault, either for a
            // missing key or for a value of the wrong type.
            if (path && to) rules.push_back(std::move(rule));
        }
        return rules;
    }

    std::string Into(const toml::source_region& at, const std::string& into) {
        // Checked before the path itself, so a misspelt placeholder is reported by name. {serial}
        // stays in the text: at this point no device is known.
        if (auto placeholder = UnknownPlaceholder(into); !placeholder.empty()) {
            Wrong(at, "into " + into + ": " + std::string(placeholder) +
                          " is no placeholder; {serial} is the only one");
            return {};
        }
        return PcPath(at, "into", into).string();
    }

    // A PC path as given, "~/" replaced by $HOME; it must then be absolute.
    std::filesystem::path PcPath(const toml::source_region& at, const std::string& what,
                                 const std::string& text) {
        // Notes the fault and gives the empty path that each refusal returns.
        const auto wrong = [&](const std::string& why) {
            Wrong(at, what + " " + text + ": " + why);
            return std::filesystem::path();
        };
        std::filesystem::path path(text);
        // Only the user's own home is known: with $HOME at /home/u, "~/scans" becomes
        // /home/u/scans, while "~other/scans" is left as it is and refused below as not absolute.
        if (text == "~" || text.starts_with("~/")) {
            if (environment_.home.empty()) return wrong("~/ stands for $HOME, which is not set");
            path = environment_.home;
            if (text != "~") path /= text.substr(2);
        }
        // Asked after the replacement, so a $HOME that is itself relative is refused too.
        if (!path.is_absolute()) return wrong("not absolute: a PC path begins with / or ~/");
        return path;
    }

    // The tables of a [[collect]] or [[push]] list.
    std::vector<const toml::table*> Entries(const toml::node& node, const std::string& key) {
        std::vector<const toml::table*> entries;
        // Begins both messages below: collect = "C:\SCANS" ends in "not a string", collect = [1]
        // in "not a list holding an integer".
        const std::string wanted = key + " is a list of tables ([[" + key + "]]), not ";
        const toml::array* list = node.as_array();
        if (list == nullptr) {
            Wrong(node.source(), wanted + TypeName(node));
            return entries;
        }
        // Elements that are no tables are noted and skipped, so the good entries beside them are
        // still checked.
        for (const toml::node& element : *list) {
            if (const toml::table* entry = element.as_table())
                entries.push_back(entry);
            else
                Wrong(element.source(), wanted + "a list holding " + TypeName(element));
        }
        return entries;
    }

    std::optional<bool> Bool(const toml::node& node, const std::string& key) {
        // value_exact converts nothing: docking = 1 is a fault, not true.
        if (auto value = node.value_exact<bool>()) return value;
        Wrong(node.source(), key + " is true or false, not " + TypeName(node));
        return std::nullopt;
    }

    std::optional<std::string> String(const toml::node& node, const std::string& key) {
        if (auto value = node.value_exact<std::string>()) return value;
        Wrong(node.source(), key + " is a string, not " + TypeName(node));
        return std::nullopt;
    }

    // Held by reference: the environment has to outlive the reader.
    const ProfileEnvironment& environment_;
    std::vector<Fault> faults_;
};

// The failure in the form "name:line: what", for example "dock.toml:7: into is a string, not an
// integer".
caddis::Failure At(const std::string& name, int line, std::string_view what) {
    std::string why = name + ":" + std::to_string(line) + ": ";
    // One line, whatever the parser said.
    for (char c : what) why += c == '\n' || c == '\r' ? ' ' : c;
    return {PDCLINK_BAD_ARGUMENT, why};
}

}  // namespace

const DeviceProfile& Profile::For(std::string_view serial_number) const {
    // Exact match of the serial number, with the top-level settings for a device that has no
    // table. A device without a serial number gets those too, since a table with an empty name is
    // a fault.
    const auto it = by_serial.find(serial_number);
    return it == by_serial.end() ? every_device : it->second;
}

caddis::Result<Profile> ParseProfile(std::string_view text, const std::string& name,
                                     const ProfileEnvironment& environment) {
    // Text that is not TOML fails here with the parser's own line and description; the keys are
    // looked at only once the whole text has parsed.
    const toml::parse_result parsed = toml::parse(text, name);
    if (!parsed) return At(name, LineOf(parsed.error().source()), parsed.error().description());
    ProfileReader reader(environment);
    Profile profile = reader.Read(parsed.table());
    // One fault is enough to refuse the whole profile, so the half-read values are not handed out.
    // At copies the fault's text before the reader is gone.
    if (const Fault* fault = reader.FirstFault()) return At(name, fault->line, fault->what);
    return profile;
}

caddis::Result<Profile> ParseProfile(std::string_view text, const std::string& name) {
    // The reader that refers to the environment ends inside this call, so a temporary one lives
    // long enough.
    return ParseProfile(text, name, ProfileEnvironment::OfProcess());
}

}  // namespace cli::dock

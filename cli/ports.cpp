// ports' facts as a person and a script read them; the cradles marked by their USB ids.
#include "cli/ports.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "cli/dock/cradle_ids.h"
#include "cli/printable.h"

namespace cli {
namespace {

// Pads to four lower-case digits, the usual way of writing USB ids: 0x403 becomes "0403".
std::string HexId(std::uint16_t id) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", id);
    return text;
}

// Code points, which is what a terminal's columns count for the text Printable leaves.
std::size_t Width(const std::string& text) {
    // Each step moves on by at least one byte, so the loop ends even if a decoded length is 0. A
    // two-byte letter such as "é" adds 2 to the position but 1 to the width.
    std::size_t width = 0;
    for (std::size_t at = 0; at < text.size(); ++width)
        at += std::max<std::size_t>(1, DecodeUtf8(text, at).length);
    return width;
}

// The facts use an empty string for unknown, which JSON shows as null so that a script need not
// treat "" specially.
json::Value TextOrNull(const std::string& text) {
    return text.empty() ? json::Value() : json::Value(text);
}

// RowOf fills its cells in this same order, and the row's size comes from this list. A new column
// needs a heading here and a cell at the same place there.
constexpr std::array kHeadings = {"PORT",         "TRANSPORT", "USB-ID", "DRIVER", "SERIAL",
                                  "MANUFACTURER", "PRODUCT",   "CRADLE", "BY-ID"};
using Row = std::array<std::string, kHeadings.size()>;

// Text read from the system goes through or_dash, so an empty cell never breaks the columns; the
// remaining cells are made up here and always have text.
Row RowOf(const PortFacts& port) {
    const auto or_dash = [](const std::string& text) {
        return text.empty() ? "-" : Printable(text);
    };
    return {or_dash(port.path),
            TransportName(port.transport),
            port.usb ? HexId(port.usb->vendor) + ":" + HexId(port.usb->product) : "-",
            or_dash(port.driver),
            or_dash(port.usb_serial),
            or_dash(port.usb_manufacturer),
            or_dash(port.usb_product),
            IsCradle(port) ? "cradle" : "-",
            or_dash(port.by_id)};
}

}  // namespace

// A port whose USB ids are not known is not looked up and counts as no cradle.
bool IsCradle(const PortFacts& port) {
    return port.usb && dock::FindCradle(port.usb->vendor, port.usb->product) != nullptr;
}

const char* TransportName(Transport transport) {
    switch (transport) {
        case Transport::kNative: return "native";
        case Transport::kUsb: return "usb";
        case Transport::kBluetooth: return "bluetooth";
        case Transport::kPseudoTerminal: return "pseudo-terminal";
    }
    // Reached only by a value outside the enumeration. With no default case in the switch, a
    // compiler can warn when a new transport is not handled.
    return "?";
}

std::vector<std::string> PortTable(const std::vector<PortFacts>& ports) {
    // The headings are row 0, so they count towards the column widths and are laid out by the same
    // loop as the ports. With no ports the table is the heading line alone.
    std::vector<Row> rows(1);
    std::copy(kHeadings.begin(), kHeadings.end(), rows.front().begin());
    for (const auto& port : ports) rows.push_back(RowOf(port));
    constexpr std::size_t columns = kHeadings.size();
    std::array<std::size_t, columns> widths{};
    for (const auto& row : rows)
        for (std::size_t c = 0; c < columns; ++c) widths[c] = std::max(widths[c], Width(row[c]));

    std::vector<std::string> lines;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < columns; ++c) {
            line += row[c];
            // Pads to the widest cell plus two spaces: beside "/dev/ttyACM0" (12 wide), "PORT" is
            // followed by 12 - 4 + 2 = 10. The last column gets no padding, so lines do not end in
            // blanks.
            if (c + 1 < columns) line += std::string(widths[c] - Width(row[c]) + 2, ' ');
        }
        lines.push_back(line);
    }
    return lines;
}

// Strings go in unaltered, without the Printable step the table uses, so a script sees the values
// as they were read. Both USB ids are null together when they are not known, while cradle is a
// plain true or false.
json::Value PortsJson(const std::vector<PortFacts>& ports) {
    auto array = json::Value::Array();
    for (const auto& port : ports)
        array.Push(
            json::Value::Object()
                .Set("path", port.path)
                .Set("by_id", TextOrNull(port.by_id))
                .Set("driver", TextOrNull(port.driver))
                .Set("transport", TransportName(port.transport))
                .Set("vendor_id", port.usb ? json::Value(HexId(port.usb->vendor)) : json::Value())
                .Set("product_id", port.usb ? json::Value(HexId(port.usb->product)) : json::Value())
                .Set("serial_number", TextOrNull(port.usb_serial))
                .Set("manufacturer", TextOrNull(port.usb_manufacturer))
                .Set("product", TextOrNull(port.usb_product))
                .Set("cradle", IsCradle(port)));
    return array;
}

}  // namespace cli

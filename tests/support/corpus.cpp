/*
 * Generates test content of several kinds, such as scan logs, price lists, prose and firmware-like
 * images, from a seed. MakeContent seeds one generator and passes it by reference to the chosen
 * maker, which appends whole lines, sentences or sections until it has at least the wanted size;
 * MakeContent then trims to the exact size, so the last item may be cut. Since each draw advances
 * the shared generator, adding, removing or reordering one changes all the content after it.
 */
#include "tests/support/corpus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace caddis_test {
namespace {

using Random = std::mt19937_64;

// Both ends are included, hence the "- 1" wherever a table's size is the upper end. The standard
// leaves the distribution's algorithm to the library, so the same seed may give other bytes with
// another standard library.
int Uniform(Random& r, int low, int high) { return std::uniform_int_distribution(low, high)(r); }

// An article number as a scanner reads it: a maker's 7-digit company prefix (country 400 to
// 440), the maker's 5-digit item reference, and the check digit.
std::string Ean13(const std::string& company, int item) {
    // The item wraps at 100000 to stay at five digits, which with the 7-digit company makes the 12
    // that the check digit covers.
    char reference[8];
    std::snprintf(reference, sizeof reference, "%05d", item % 100000);
    std::string digits = company + reference;
    int sum = 0;
    // Weights alternate 1 and 3 from the left. Company 4000000 and item 1 give 400000000001: 4 * 1
    // + 1 * 3 = 7, so the check digit is 3. The outer % 10 below turns the 10 of a sum that ends
    // in 0 into 0.
    for (int i = 0; i < 12; ++i)
        sum += (digits[static_cast<std::size_t>(i)] - '0') * (i % 2 ? 3 : 1);
    digits += static_cast<char>('0' + (10 - sum % 10) % 10);
    return digits;
}

// A shop's articles from a few dozen makers, each numbering its items from some start on.
std::vector<std::string> Catalogue(Random& r, std::size_t articles) {
    std::vector<std::string> companies;
    for (int i = 0; i < 60; ++i) companies.push_back(std::to_string(Uniform(r, 4000000, 4409999)));
    std::vector<std::string> eans;
    std::vector<int> next_item(companies.size());
    for (auto& item : next_item) item = Uniform(r, 0, 90000);
    for (std::size_t i = 0; i < articles; ++i) {
        const auto maker = static_cast<std::size_t>(Uniform(r, 0, 59));
        // Small steps from each maker's own start give numbers with long common prefixes, close
        // together once sorted.
        next_item[maker] += Uniform(r, 1, 30);
        eans.push_back(Ean13(companies[maker], next_item[maker]));
    }
    std::sort(eans.begin(), eans.end());
    // unique removes only neighbours, so it needs the sort before it. The result can hold fewer
    // articles than asked for.
    eans.erase(std::unique(eans.begin(), eans.end()), eans.end());
    return eans;
}

constexpr const char* kWords[] = {
    "the",   "device",  "file",    "scan",   "order",   "pallet", "shelf",  "store", "open",
    "close", "price",   "label",   "check",  "battery", "charge", "cradle", "drive", "folder",
    "data",  "count",   "stock",   "return", "deliver", "carton", "box",    "fresh", "frozen",
    "milk",  "water",   "paper",   "bag",    "white",   "green",  "large",  "small", "of",
    "and",   "to",      "with",    "for",    "on",      "is",     "a",      "in",    "each",
    "every", "morning", "evening", "update", "list",    "week",   "new",    "old",   "report",
};

std::string Word(Random& r) {
    return kWords[Uniform(r, 0, static_cast<int>(std::size(kWords)) - 1)];
}

void Append(std::vector<std::uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

std::vector<std::uint8_t> ScanLog(Random& r, std::size_t size) {
    const auto articles = Catalogue(r, 3000);
    std::vector<std::uint8_t> out;
    int seconds = 6 * 3600;
    int day = 1;
    while (out.size() < size) {
        seconds += Uniform(r, 1, 45);
        // Scans run from 06:00 until before 22:00, then the next day begins. Day 27 is followed by
        // 28, and 28 by 28 % 28 + 1 = 1, so the day stays in 1 to 28.
        if (seconds >= 22 * 3600) {
            seconds = 6 * 3600;
            day = day % 28 + 1;
        }
        // Some articles are scanned far more often than others.
        const double pick = std::pow(std::uniform_real_distribution(0.0, 1.0)(r), 3.0);
        const auto& ean = articles[static_cast<std::size_t>(pick * (articles.size() - 1))];
        // Three draws in four are not 0 and give a quantity of 1; the rest give 2 to 24.
        const int quantity = Uniform(r, 0, 3) ? 1 : Uniform(r, 2, 24);
        char line[96];
        std::snprintf(line, sizeof line, "2026-12-%02d;%02d:%02d:%02d;%s;%d;%c-%02d-%02d;OP%02d\n",
                      day, seconds / 3600, seconds / 60 % 60, seconds % 60, ean.c_str(), quantity,
                      "ABCDEF"[Uniform(r, 0, 5)], Uniform(r, 1, 30), Uniform(r, 1, 12),
                      Uniform(r, 1, 20));
        Append(out, line);
    }
    return out;
}

constexpr const char* kGoods[] = {"MILK",   "WATER",  "JUICE",   "COFFEE", "TEA",    "BREAD",
                                  "BUTTER", "CHEESE", "YOGURT",  "RICE",   "PASTA",  "SOAP",
                                  "PAPER",  "TISSUE", "BATTERY", "BULB",   "APPLES", "SUGAR"};
constexpr const char* kKinds[] = {"CLASSIC", "ORGANIC", "LIGHT", "WHOLE", "FINE", "EXTRA",
                                  "FAMILY",  "MINI",    "PLUS",  "FRESH", "DARK", "MILD"};
constexpr const char* kSizes[] = {"250G", "500G", "1KG",  "0.5L",  "1L",
                                  "1.5L", "6X1L", "4PCS", "10PCS", "200ML"};
constexpr const char* kCents[] = {"99", "49", "29", "79", "95", "00", "19", "59"};

// A price list as a shop sends it to its devices: one article a line, in number order, with
// descriptions and prices as shops write them.
std::vector<std::uint8_t> PriceList(Random& r, std::size_t size) {
    std::vector<std::uint8_t> out;
    while (out.size() < size) {
        // The size is tested only between catalogues, so the list overshoots by up to one
        // catalogue. Numbers ascend within a catalogue and start again with the next one.
        for (const auto& ean : Catalogue(r, 3000)) {
            const auto pick = [&r](const auto& table) {
                return table[Uniform(r, 0, static_cast<int>(std::size(table)) - 1)];
            };
            // 1 to 3 choose 99, 49 or 29 directly and 0 picks from the whole table, so these three
            // endings are far more common: 99 comes up in 1/4 + 1/4 * 1/8 = 9/32 of the lines.
            const int cents = Uniform(r, 0, 3);
            char line[160];
            std::snprintf(line, sizeof line, "%s;%s %s %s;%d.%s;EUR;%s;%d\n", ean.c_str(),
                          pick(kGoods), pick(kKinds), pick(kSizes),
                          Uniform(r, 0, 3) ? Uniform(r, 0, 9) : Uniform(r, 10, 49),
                          cents ? kCents[cents - 1] : pick(kCents), Uniform(r, 0, 5) ? "PCS" : "KG",
                          Uniform(r, 0, 3) ? 7 : 19);
            Append(out, line);
        }
    }
    return out;
}

std::vector<std::uint8_t> Text(Random& r, std::size_t size) {
    std::vector<std::uint8_t> out;
    while (out.size() < size) {
        std::string sentence = Word(r);
        // This arithmetic needs a lower-case ASCII letter, so each entry of kWords has to begin
        // with one.
        sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
        for (int words = Uniform(r, 4, 16); words > 0; --words) sentence += " " + Word(r);
        sentence += Uniform(r, 0, 5) ? ". " : ".\n\n";
        Append(out, sentence);
    }
    return out;
}

std::vector<std::uint8_t> Firmware(Random& r, std::size_t size) {
    std::vector<std::uint8_t> out;
    // Code: 32-bit words from a modest set of instructions with varying operands.
    std::vector<std::uint32_t> opcodes(64);
    // Keeps the top 12 bits and clears the low 20, leaving room for the operand that is or-ed into
    // the lowest 12.
    for (auto& op : opcodes) op = static_cast<std::uint32_t>(r()) & 0xFFF00000u;
    while (out.size() < size) {
        // Of ten equally likely values, 0 to 5 give code, 6 and 7 strings, 8 a run of 0xFF and 9
        // random bytes that hardly compress.
        const int section = Uniform(r, 0, 9);
        const std::size_t length = static_cast<std::size_t>(Uniform(r, 2048, 16384));
        if (section < 6) {
            for (std::size_t i = 0; i < length / 4; ++i) {
                // Fifteen times in sixteen the opcode comes from the first 16, otherwise from all
                // 64, so that a few instructions dominate.
                const std::uint32_t word =
                    opcodes[static_cast<std::size_t>(Uniform(r, 0, 15) ? Uniform(r, 0, 15)
                                                                       : Uniform(r, 0, 63))] |
                    static_cast<std::uint32_t>(Uniform(r, 0, 0xFFF));
                // Lowest byte first: 0x12300456 is stored as 56 04 30 12.
                for (int b = 0; b < 4; ++b)
                    out.push_back(static_cast<std::uint8_t>(word >> (8 * b)));
            }
        } else if (section < 8) {
            const auto strings = Text(r, length);
            // About one space in eight becomes a zero byte, which breaks the prose into
            // zero-terminated strings.
            for (auto c : strings) out.push_back(c == ' ' && !Uniform(r, 0, 7) ? 0 : c);
        } else if (section < 9) {
            out.insert(out.end(), length, 0xFF);  // erased flash between sections
        } else {
            for (std::size_t i = 0; i < length; ++i) out.push_back(static_cast<std::uint8_t>(r()));
        }
    }
    return out;
}

}  // namespace

std::string_view ContentName(Content content) {
    switch (content) {
        case Content::kScanLog: return "scan-log";
        case Content::kPriceList: return "price-list";
        case Content::kText: return "text";
        case Content::kFirmware: return "firmware";
        case Content::kRandom: return "random";
    }
    return "?";
}

std::vector<std::uint8_t> MakeContent(Content content, std::size_t size, std::uint64_t seed) {
    // The kind is mixed into the seed so that two kinds with the same seed do not share a random
    // sequence. Multiplying by 31 keeps neighbouring seeds apart as long as the enumerators stay
    // below 31.
    Random r(seed * 31 + static_cast<std::uint64_t>(content));
    std::vector<std::uint8_t> out;
    switch (content) {
        case Content::kScanLog: out = ScanLog(r, size); break;
        case Content::kPriceList: out = PriceList(r, size); break;
        case Content::kText: out = Text(r, size); break;
        case Content::kFirmware: out = Firmware(r, size); break;
        case Content::kRandom:
            out.resize(size);
            for (auto& b : out) b = static_cast<std::uint8_t>(r());
            break;
    }
    // Does the trimming for the makers that overshoot; random content already has the exact size.
    out.resize(size);
    return out;
}

}  // namespace caddis_test

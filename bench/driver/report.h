// One line of figures as a flat JSON object: keys in the order they were added.
#pragma once

#include <cstdio>
#include <string>

namespace bench {

// Collects figures as ready-made JSON text. The Add overloads turn each value into its JSON form,
// Field appends it, and Print wraps the whole in braces. Duplicate keys are not merged.
class Report {
public:
    explicit Report(const std::string& scenario) { Add("scenario", scenario); }

    void Add(const std::string& key, const std::string& text) {
        std::string quoted = "\"";
        for (const char c : text) {
            if (c == '"' || c == '\\') quoted += '\\';
            // Control characters are dropped, not escaped: a"b becomes a\"b, while a tab vanishes.
            if (static_cast<unsigned char>(c) >= 0x20) quoted += c;
        }
        Field(key, quoted + "\"");
    }
    void Add(const std::string& key, const char* text) { Add(key, std::string(text)); }
    void Add(const std::string& key, long long number) { Field(key, std::to_string(number)); }
    // Without this overload an int would fit long long and double equally well, and the call would
    // be ambiguous.
    void Add(const std::string& key, int number) { Add(key, static_cast<long long>(number)); }
    void Add(const std::string& key, double number) {
        char text[32];
        std::snprintf(text, sizeof text, "%.6f", number);
        Field(key, text);
    }

    void Print() const { std::printf("{%s}\n", body_.c_str()); }

private:
    void Field(const std::string& key, const std::string& value) {
        if (!body_.empty()) body_ += ", ";
        body_ += "\"" + key + "\": " + value;
    }
    std::string body_;
};

}  // namespace bench

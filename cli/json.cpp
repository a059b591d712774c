/*
 * Builds a JSON document as a tree of values and writes it out as one compact line. A value that
 * starts as null becomes an array at its first Push or an object at its first keyed access, so
 * callers can fill a tree without declaring its shape. Dump walks the tree recursively into a
 * single string, and keys and texts alike go through Quote.
 */
#include "cli/json.h"

#include <cstdio>

#include "cli/printable.h"

namespace cli::json {
namespace {

void AppendEscaped(std::string& out, unsigned value) {
    // Backslash, u, four hex digits and the closing null take 7 bytes.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", value);
    out += buffer;
}

}  // namespace

Value Value::Array() {
    Value v;
    v.kind_ = Kind::kArray;
    return v;
}

Value Value::Object() {
    Value v;
    v.kind_ = Kind::kObject;
    return v;
}

Value& Value::Push(Value value) {
    if (kind_ == Kind::kNull) kind_ = Kind::kArray;
    items_.push_back(std::move(value));
    return *this;
}

Value& Value::Set(const std::string& key, Value value) {
    (*this)[key] = std::move(value);
    return *this;
}

// A linear search keeps the members in the order they were first set, which is also the order they
// are written in. The reference points into a vector, so adding another key to the same object can
// leave it dangling.
Value& Value::operator[](const std::string& key) {
    if (kind_ == Kind::kNull) kind_ = Kind::kObject;
    for (auto& member : members_)
        if (member.first == key) return member.second;
    members_.emplace_back(key, Value());
    return members_.back().second;
}

std::string Value::Dump() const {
    std::string out;
    Write(out);
    return out;
}

void Value::Write(std::string& out) const {
    switch (kind_) {
        case Kind::kNull: out += "null"; break;
        case Kind::kBool: out += bool_ ? "true" : "false"; break;
        case Kind::kInteger: out += std::to_string(integer_); break;
        case Kind::kUnsigned: out += std::to_string(unsigned_); break;
        case Kind::kString: out += Quote(text_); break;
        case Kind::kArray:
            out += '[';
            for (std::size_t i = 0; i < items_.size(); ++i) {
                if (i) out += ',';
                items_[i].Write(out);
            }
            out += ']';
            break;
        case Kind::kObject:
            out += '{';
            for (std::size_t i = 0; i < members_.size(); ++i) {
                if (i) out += ',';
                out += Quote(members_[i].first);
                out += ':';
                members_[i].second.Write(out);
            }
            out += '}';
            break;
    }
}

std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Each continue here belongs to the for loop, not the switch: the byte is done and
        // decoding is skipped.
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\b': out += "\\b"; continue;
            case '\f': out += "\\f"; continue;
            default: break;
        }
        const Utf8Char u = DecodeUtf8(text, i);
        if (u.length == 0) {
            AppendEscaped(out, c);  // a stray byte: the code point of its value
        } else if (IsControl(u.point)) {
            AppendEscaped(out, u.point);  // controls, C1 ones too, never raw
            // The loop's own ++i adds the last step, so a two-byte character moves i by 2 in all.
            i += u.length - 1;
        } else {
            out.append(text, i, u.length);
            i += u.length - 1;
        }
    }
    out += '"';
    return out;
}

}  // namespace cli::json

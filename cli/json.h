// A small JSON value for --json: built up by the commands, written out once at the end. Texts
// are written as UTF-8 with every control character (C1 ones too) escaped, so a document on a
// terminal cannot steer it; a byte outside any valid UTF-8 sequence (a PC file name in another
// encoding) is written as the code point of the same value, so the document stays valid.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cli::json {

class Value {
public:
    Value() = default;  // null
    Value(bool b) : kind_(Kind::kBool), bool_(b) {}
    Value(int n) : kind_(Kind::kInteger), integer_(n) {}
    Value(std::int64_t n) : kind_(Kind::kInteger), integer_(n) {}
    Value(std::uint64_t n) : kind_(Kind::kUnsigned), unsigned_(n) {}
    Value(std::string text) : kind_(Kind::kString), text_(std::move(text)) {}
    Value(const char* text) : Value(std::string(text)) {}

    static Value Array();
    static Value Object();

    bool IsNull() const { return kind_ == Kind::kNull; }
    // Appends to an array.
    Value& Push(Value value);
    // Sets a member of an object (replacing one of the same key); returns the object.
    Value& Set(const std::string& key, Value value);
    // The member of that key, made null first if it is missing.
    Value& operator[](const std::string& key);

    std::string Dump() const;

private:
    enum class Kind { kNull, kBool, kInteger, kUnsigned, kString, kArray, kObject };
    void Write(std::string& out) const;

    Kind kind_ = Kind::kNull;
    bool bool_ = false;
    std::int64_t integer_ = 0;
    std::uint64_t unsigned_ = 0;
    std::string text_;
    std::vector<Value> items_;
    std::vector<std::pair<std::string, Value>> members_;
};

// The text as a JSON string literal, quotes included.
std::string Quote(const std::string& text);

}  // namespace cli::json

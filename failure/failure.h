// The one shape of an error inside the code: a Failure says what failed (the numeric code the
// device-link interfaces report for it, link_rt.h's and pdclink.h's, or a module's own where
// no caller of those sees it) and why, in words. A call that can fail returns a Result: its
// value, or the Failure; Result<> when there is no value to return. Header-only and
// dependency-free, so that every folder of the code may use it.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace caddis {

struct Failure {
    int code = 0;
    std::string why;

    bool operator==(const Failure&) const = default;
};

template <class T = void>
class [[nodiscard]] Result {
public:
    Result(T value) : held_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : held_(std::in_place_index<1>, std::move(failure)) {}

    bool Ok() const { return held_.index() == 0; }
    explicit operator bool() const { return Ok(); }

    // The value; only when Ok().
    T& operator*() & { return Value(); }
    const T& operator*() const& { return Value(); }
    T&& operator*() && { return std::move(Value()); }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }

    // Why it failed; only when not Ok().
    const Failure& Error() const& {
        assert(!Ok());
        return *std::get_if<1>(&held_);
    }
    Failure&& Error() && {
        assert(!Ok());
        return std::move(*std::get_if<1>(&held_));
    }

private:
    T& Value() {
        assert(Ok());
        return *std::get_if<0>(&held_);
    }
    const T& Value() const {
        assert(Ok());
        return *std::get_if<0>(&held_);
    }

    std::variant<T, Failure> held_;
};

// A call with nothing to return: default-constructed it succeeded.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : failure_(std::move(failure)) {}

    bool Ok() const { return !failure_; }
    explicit operator bool() const { return Ok(); }

    const Failure& Error() const& {
        assert(!Ok());
        return *failure_;
    }
    Failure&& Error() && {
        assert(!Ok());
        return std::move(*failure_);
    }

private:
    std::optional<Failure> failure_;
};

}  // namespace caddis

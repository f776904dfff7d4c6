// Outcome<T>: what an engine call gives back, either its value or the reason it has none.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace lldb_debug {

// What kind of failure a caller may need to tell apart from the rest. Most
// callers only read the reason; the Java edge answers null where a request
// named a thread that is not there, and an empty result for other failures.
enum class FailureKind {
    Failed,
    NoSuchThread,
};

// A failure on its way out of a call: converts to any Outcome<T>.
struct Failure {
    std::string reason;
    FailureKind kind = FailureKind::Failed;
};

inline Failure Fail(std::string reason, FailureKind kind = FailureKind::Failed) {
    return Failure{std::move(reason), kind};
}

// A value, or a failure with its reason. Reading the value of a failure is a
// caller's error: check ok() (or the bool) first.
template <typename T>
class [[nodiscard]] Outcome {
public:
    Outcome(T value) : value_(std::move(value)) {}
    Outcome(Failure failure) : failure_(std::move(failure)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }

    const T& operator*() const& { return *value_; }
    T& operator*() & { return *value_; }
    T&& operator*() && { return std::move(*value_); }
    const T* operator->() const { return &*value_; }
    T* operator->() { return &*value_; }

    // The value, or `fallback` when there is none.
    T ValueOr(T fallback) const& { return ok() ? *value_ : std::move(fallback); }
    T ValueOr(T fallback) && { return ok() ? std::move(*value_) : std::move(fallback); }

    // Empty when there is a value.
    const std::string& reason() const { return failure_.reason; }
    FailureKind kind() const { return failure_.kind; }
    // This failure, to hand on as another Outcome's.
    const Failure& failure() const { return failure_; }

private:
    std::optional<T> value_;
    Failure failure_;
};

// A call that either did what was asked or says why not.
template <>
class [[nodiscard]] Outcome<void> {
public:
    Outcome() = default;
    Outcome(Failure failure) : ok_(false), failure_(std::move(failure)) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& reason() const { return failure_.reason; }
    FailureKind kind() const { return failure_.kind; }
    const Failure& failure() const { return failure_; }

private:
    bool ok_ = true;
    Failure failure_;
};

}  // namespace lldb_debug

// One kind of failure for the whole domain. Every function a face calls reports a failure as an
// Error: what kind it is (the faces turn the kind into an exit status or an exception class, each
// from one table of its own), the words that explain it, and the library's result code where the
// library gave one. The words never name a command-line option or a Python argument: a face adds
// its own hint where the kind calls for one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace ombrix::inspection {

// Kept in step with cli/exit_status.h and python/ombrix/_errors.py, whose tables a test holds to
// this list (ErrorKindNames()).
enum class ErrorKind {
    Usage,           // the request itself is wrong: an unknown word, options that do not go together
    NoSuchGauge,     // no gauge attached, or none that matches
    CannotOpen,      // a gauge cannot be opened, or the gauge simulator not reached
    Busy,            // another download kept the gauges busy beyond the limit
    Stalled,         // the gauge stopped answering
    TimedOut,        // the transfer had not finished in time
    TransferFailed,  // the download failed, or what the gauge sent cannot be read
    InputFailed,     // a file cannot be read or is no download; an archive cannot be opened or read
    OutputFailed,    // an output could not be written (or archived); nothing was left half-made
    ArchiveFault,    // an archive's check found a fault
    Cancelled,       // the caller asked to stop
};

inline constexpr ErrorKind kErrorKinds[] = {
    ErrorKind::Usage,          ErrorKind::NoSuchGauge,  ErrorKind::CannotOpen,
    ErrorKind::Busy,           ErrorKind::Stalled,      ErrorKind::TimedOut,
    ErrorKind::TransferFailed, ErrorKind::InputFailed,  ErrorKind::OutputFailed,
    ErrorKind::ArchiveFault,   ErrorKind::Cancelled,
};

// "Usage", "NoSuchGauge", ...: the enumerator's own name, as the faces' tables spell it.
std::string_view ErrorKindName(ErrorKind kind);

struct Error {
    ErrorKind kind = ErrorKind::TransferFailed;
    std::string message;
    std::optional<int32_t> code;  // the library's result code (negative), where it gave one

    Error() = default;
    Error(ErrorKind k, std::string m, std::optional<int32_t> c = std::nullopt)
        : kind(k), message(std::move(m)), code(c) {}
};

// The cancelled error every function gives when its CancelToken says stop.
Error CancelledError();

// A value or the Error that kept it from being made.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    explicit operator bool() const noexcept { return state_.index() == 0; }
    bool ok() const noexcept { return state_.index() == 0; }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const& { return std::get<1>(state_); }
    Error&& error() && { return std::get<1>(std::move(state_)); }

private:
    std::variant<T, Error> state_;
};

// Success, or the Error that kept it from being done.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : error_(std::move(error)) {}

    explicit operator bool() const noexcept { return !error_; }
    bool ok() const noexcept { return !error_; }
    const Error& error() const& { return *error_; }
    Error&& error() && { return std::move(*error_); }

private:
    std::optional<Error> error_;
};

}  // namespace ombrix::inspection

// One form for every failure above the core: its exit status and the line
// that says it, carried up to the command's top (main's command line, the
// run, compare), which prints it through report_failure and ends with its
// status. Warnings that let the command go on are no failures: they are
// printed where they arise.
#pragma once

#include "driver/exit_status.h"

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace whetstone {

struct Failure {
    ExitStatus status;
    std::string message;  // the line on standard error, without its newline
};

// What an operation with no value of its own gives: nothing, or its failure.
using Fallible = std::optional<Failure>;

// A value, or the failure that stood in its way.
template <class T>
class Outcome {
public:
    Outcome(T value) : state_(std::move(value)) {}
    Outcome(Failure failure) : state_(std::move(failure)) {}

    explicit operator bool() const { return state_.index() == 0; }
    T& operator*() { return std::get<0>(state_); }
    const T& operator*() const { return std::get<0>(state_); }
    T* operator->() { return &std::get<0>(state_); }
    const T* operator->() const { return &std::get<0>(state_); }
    const Failure& failure() const { return std::get<1>(state_); }

private:
    std::variant<T, Failure> state_;
};

// A failure of a lower step said in the caller's words: `before` + the
// lower message.
inline Failure explained(const std::string& before, const Failure& reason)
{
    return Failure{reason.status, before + reason.message};
}

// The one place a failure is printed: its line on standard error. Returns its
// status.
inline int report_failure(const Failure& failure)
{
    std::fprintf(stderr, "%s\n", failure.message.c_str());
    return failure.status;
}

}  // namespace whetstone

#pragma once

#include <string>
#include <utility>

namespace platform {

// The outcome of an operation that can fail: empty on success, else a message
// for the user that says what failed and why.
class [[nodiscard]] Status {
public:
    Status() = default;
    static Status failure(std::string message) { return Status(std::move(message)); }

    bool ok() const { return m_error.empty(); }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return m_error; }

private:
    explicit Status(std::string message) : m_error(std::move(message)) {
        if (m_error.empty()) m_error = "unknown error";
    }
    std::string m_error;
};

}  // namespace platform

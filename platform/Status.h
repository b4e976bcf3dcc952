#pragma once

#include <string>
#include <string_view>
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
    // An empty message would read as success; the user still gets words.
    explicit Status(std::string message) : m_error(std::move(message)) {
        if (m_error.empty()) m_error = "原因のわからないエラーです。";
    }
    std::string m_error;
};

// A value, or the failure that says why there is none.
template <typename T>
class [[nodiscard]] Result {
public:
    // Implicit, so that a function returns either as it is.
    Result(T value) : m_value(std::move(value)) {}
    Result(Status failed) : m_status(std::move(failed)) {
        // A Status that says success carries no value: still a failure.
        if (m_status.ok()) m_status = Status::failure({});
    }

    bool ok() const { return m_status.ok(); }
    const Status& status() const { return m_status; }
    // The value; T's default when !ok().
    const T& value() const { return m_value; }
    const T& operator*() const { return m_value; }
    const T* operator->() const { return &m_value; }

private:
    T m_value{};
    Status m_status;
};

// A name (a file, a program, a directory) as the messages show it: in 「」.
inline std::string quoted(std::string_view name) { return "「" + std::string(name) + "」"; }

}  // namespace platform

#pragma once
// The per-call context: the host's services, reachable from anywhere during one macro call, and
// the panic that ends a call with a message.

#include <optional>
#include <string>
#include <string_view>

#include "proc_macro/token.hpp"

namespace kest::proc_macro {

// What the compiler side answers during a call. The Rust bridge implements it over callbacks;
// the unit-test host implements it over its own span table.
class Host {
 public:
  virtual ~Host() = default;
  // The compiler's debug rendering of a span, as `{:?}` prints it.
  virtual std::string debug_span(Span span) const = 0;
  // The compiler's debug rendering of a text, as `{:?}` prints a `str`: between double quotes,
  // with quotes, backslashes, control and non-printable characters escaped.
  virtual std::string debug_str(std::string_view text) const = 0;
  // An environment variable as raw bytes, or nothing when it is not set.
  virtual std::optional<std::string> env_var(std::string_view name) const = 0;
  // The compiler's debug rendering of the operating-system error `code` (an `errno` value), as
  // `{:?}` prints a `std::io::Error` made from it:
  // `Os { code: 2, kind: NotFound, message: "No such file or directory" }`.
  virtual std::string debug_os_error(int code) const = 0;
};

// Makes `host` the calling thread's host for the lifetime of the scope. Scopes nest.
class HostScope {
 public:
  explicit HostScope(const Host& host);
  ~HostScope();
  HostScope(const HostScope&) = delete;
  HostScope& operator=(const HostScope&) = delete;

 private:
  const Host* previous_;
};

// The calling thread's host. Throws a Panic when no call is in progress.
const Host& host();

// Ends the macro call: the bridge catches it and the compiler reports the expansion as failed
// with this message. Deliberately not a std::exception, so that nothing but the bridge catches it.
class Panic {
 public:
  explicit Panic(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

[[noreturn]] void panic(std::string message);

// The compiler's debug rendering of an identifier token:
// `Ident { ident: "name", span: <debug rendering of its span> }`.
std::string debug_ident(const Ident& ident);

// The host's `{:?}` rendering of a text.
std::string debug_str(std::string_view text);

}  // namespace kest::proc_macro

/*
 * Keeps the current host in a thread-local pointer, which a scope sets and restores and the debug
 * helpers read.
 */
#include "proc_macro/context.hpp"

namespace kest::proc_macro {

namespace {
thread_local const Host* current_host = nullptr;
}

HostScope::HostScope(const Host& host) : previous_(current_host) {
  current_host = &host;
}

// Restoring the earlier host, not null, is what lets scopes nest; they must end in reverse order
// of creation.
HostScope::~HostScope() {
  current_host = previous_;
}

const Host& host() {
  if (current_host == nullptr) panic("no macro call is in progress on this thread");
  return *current_host;
}

void panic(std::string message) {
  throw Panic(std::move(message));
}

std::string debug_str(std::string_view text) {
  return host().debug_str(text);
}

std::string debug_ident(const Ident& ident) {
  return "Ident { ident: " + debug_str(ident.to_string()) +
         ", span: " + host().debug_span(ident.span()) + " }";
}

}  // namespace kest::proc_macro
